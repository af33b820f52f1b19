// The search for target files.
#pragma once

#include <string>
#include <vector>

namespace vpatcher {

// Bare names of the ordinary files that the mask names: wildcards act in the
// last component only (see wildcard.h), the directory part is taken
// literally, and directories, devices, FIFOs, sockets and hidden files are
// left out. The names come in the order of compareNames. An empty list when
// nothing matches or the directory cannot be read.
std::vector<std::string> findFiles(const std::string& mask);

}  // namespace vpatcher
