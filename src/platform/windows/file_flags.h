// The attributes of a Windows file that decide whether it is a target and
// whether it can be patched. Used by the tests, which give files real
// attributes and look at them afterwards.
#pragma once

#include <string>

namespace vpatcher {

namespace windows {

struct FileFlags {
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    bool archive = false;
    bool notContentIndexed = false;
};

bool readFileFlags(const std::string& path, FileFlags* flags);
// Sets exactly the given flags.
bool writeFileFlags(const std::string& path, const FileFlags& flags);

}  // namespace windows

}  // namespace vpatcher
