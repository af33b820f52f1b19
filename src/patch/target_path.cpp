#include "patch/target_path.h"

#include "platform/path.h"

namespace vpatcher {

std::string shownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

TargetPath formTargetPath(const std::string& destMask, const std::string& name) {
    const std::string directory = destMask.substr(0, directoryPartLength(destMask));
    return {directory + name, directory + shownName(name), nativePath(directory) + name};
}

TargetPath givenTargetPath(const std::string& path) { return {path, path, path}; }

}  // namespace vpatcher
