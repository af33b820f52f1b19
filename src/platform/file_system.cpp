/*
 * Makes, moves and removes files and folders by name, leaving the system calls to the os functions
 * and adding the failure text and the building of a whole folder chain. No state is kept between
 * calls. A reason is written only on failure, so it means something only after false or
 * MoveResult::Failed.
 */
#include "platform/file_system.h"

#include "platform/os_folder.h"
#include "platform/os_path.h"

namespace vpatcher {

// The rules of making and removing names, the same on every platform; the
// calls underneath are the platform's own.

namespace {

// Has to run straight after the failed call, as another system call in between could replace the
// last error.
bool failed(std::string& reason) {
    reason = os::errorText(os::lastError());
    return false;
}

}  // namespace

PathKind pathKind(const std::string& path) { return os::pathKind(path); }

bool isDirectory(const std::string& path) { return os::isDirectory(path); }

bool mayCreateIn(const std::string& folder) { return os::mayCreateIn(folder); }

bool makeDirectory(const std::string& path, std::string& reason) {
    return os::makeFolder(path, false) || failed(reason);
}

bool makeDirectories(const std::string& path, std::string& reason) {
    const std::string_view separators = os::pathSeparators();
    // For "usr/lib/x" the prefixes are "usr", "usr/lib" and, once no separator is left, the whole
    // path.
    for (std::size_t at = path.find_first_of(separators, os::firstMakeableSeparator());;
         at = path.find_first_of(separators, at + 1)) {
        const std::string folder = path.substr(0, at);
        // Another program may make the folder between the check and the call, so an error saying
        // it exists does not end the walk.
        if (!folder.empty() && !os::isDirectory(folder) && !os::makeFolder(folder, true) &&
            !os::existsAlready(os::lastError()))
            return failed(reason);
        if (at == std::string::npos) return os::isDirectory(path) || failed(reason);
    }
}

bool removeFile(const std::string& path, std::string& reason) { return os::removeFile(path) || failed(reason); }

bool removeDirectory(const std::string& path, std::string& reason) {
    return os::removeFolder(path) || failed(reason);
}

bool syncFolder(const std::string& path) { return os::syncFolder(path); }

MoveResult moveFile(const std::string& from, const std::string& to, bool replace, std::string& reason) {
    const MoveResult result = os::moveFile(from, to, replace);
    if (result == MoveResult::Failed) failed(reason);
    return result;
}

}  // namespace vpatcher
