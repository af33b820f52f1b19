/*
 * Carries five attribute bits between a file named by path and a plain struct of bools, one
 * function for each direction, both reporting failure as false.
 */
#include "platform/windows/file_flags.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace windows {

bool readFileFlags(const std::string& path, FileFlags* flags) {
    std::wstring wide = widePath(path);
    DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    // On failure, an empty wide path included, the caller's struct keeps its old values.
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    flags->readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    flags->hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    flags->system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    flags->archive = (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
    flags->notContentIndexed = (attributes & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) != 0;
    return true;
}

bool writeFileFlags(const std::string& path, const FileFlags& flags) {
    // Read-only plus archive gives 0x1 | 0x20 = 0x21; a settable attribute outside these five,
    // such as temporary, is cleared by the write.
    DWORD attributes = (flags.readOnly ? FILE_ATTRIBUTE_READONLY : 0) | (flags.hidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
                       (flags.system ? FILE_ATTRIBUTE_SYSTEM : 0) | (flags.archive ? FILE_ATTRIBUTE_ARCHIVE : 0) |
                       (flags.notContentIndexed ? FILE_ATTRIBUTE_NOT_CONTENT_INDEXED : 0);
    std::wstring wide = widePath(path);
    // With all flags false the sum is 0, and Windows spells "no attributes" as
    // FILE_ATTRIBUTE_NORMAL, valid only alone.
    return !wide.empty() && SetFileAttributesW(wide.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

}  // namespace windows

}  // namespace vpatcher
