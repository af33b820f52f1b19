// Writing the patch's files into DIR, all or none.
#pragma once

#include <string>
#include <vector>

namespace vpatcher {

struct PatchFileData {
    std::string name;  // relative to DIR, as the patch INI file names it
    std::string bytes;
};

// A file named in the patch INI file, under dir: as messages show it and as
// the patch INI file would name it from where dir is (the name's separators
// as written), and as it is opened here (the name's in this system's form;
// dir is taken as given either way).
std::string pathInFolder(const std::string& dir, const std::string& name);
std::string nativePathInFolder(const std::string& dir, const std::string& name);

// Writes every file into dir, making dir and the folders the names need,
// or writes none. First it checks that nothing is in the way: a name that
// exists already (unless force; a folder always is), a folder's name taken
// by something else. Then each file is written whole under a temporary name
// beside its own, flushed to stable storage, and moved to its name; with
// force, a file it replaces is moved aside first and removed at the end.
// When any step fails, what was done is undone. Returns the message of the
// failure, empty when every file is in place.
std::string writeFiles(const std::string& dir, const std::vector<PatchFileData>& files, bool force);

}  // namespace vpatcher
