// The search for target files.
#pragma once

#include <string>
#include <vector>

namespace vpatcher {

struct FileSearch {
    std::vector<std::string> names;
    // False when the directory exists but could not be opened or listed to
    // its end; names is then empty. A directory that does not exist is
    // listed: it holds no files.
    bool listed = true;
    // Why not, in the system's words, begun in lower case to fit in a
    // sentence.
    std::string reason;
};

// Bare names of the ordinary files that the mask names: wildcards act in the
// last component only (see wildcard.h), the directory part is taken
// literally, and directories, devices, FIFOs, sockets and hidden files are
// left out. The names come in the order of compareNames. No names when
// nothing matches.
FileSearch findFiles(const std::string& mask);

}  // namespace vpatcher
