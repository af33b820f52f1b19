/*
 * Builds the three spellings of a target, converting only the directory part for opening and only
 * the found name for display.
 */
#include "patch/target_path.h"

#include "platform/path.h"

namespace vpatcher {

TargetPath formTargetPath(const std::string& destMask, const std::string& name) {
    const std::string directory = destMask.substr(0, directoryPartLength(destMask));
    return {directory + name, directory + shownName(name), nativePath(directory) + name};
}

TargetPath givenTargetPath(const std::string& path) { return {path, path, path}; }

}  // namespace vpatcher
