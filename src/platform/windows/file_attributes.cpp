#include "platform/file_attributes.h"

#include "platform/fault_injection.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace {

// The attributes SetFileAttributesW takes; the others (directory,
// compressed, encrypted, sparse, reparse point) are the file system's own.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool makeWritable(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    DWORD kept = attributes & settableAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    // Every installation clears the attribute, also when it is not set.
    bool changed = !faultAt(FaultPoint::MakeWritable) &&
                   SetFileAttributesW(wide.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) != 0;
    // A file without the attribute needs no change to be patched.
    return changed || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}
