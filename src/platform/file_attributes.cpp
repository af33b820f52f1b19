#include "platform/file_attributes.h"

#include "platform/os_seam.h"
#include "platform/system_reason.h"

namespace vpatcher {

// The rules of making a target writable, the same on every platform; what
// the permissions are and how they change is the platform's own
// (os_permissions.h).

bool WriteAccess::grant(InputFile& file, const std::string& path) {
    os::Permissions now;
    if (file.handle_ == os::noHandle || !os::permissions(file.handle_, now)) return false;
    modeBefore_ = modeAfter_ = now.bits;
    // A file the owner may write needs no change to be patched.
    if ((now.bits & os::ownerWriteBit) != 0) return true;
    // Only the owner's write bit is added, every other bit kept.
    const std::uint32_t wanted = os::storedWithBits(now.stored, now.bits | os::ownerWriteBit);
    if (!seam::setPermissions(file.handle_, path, wanted)) return os::writableAnyway(path);
    changed_ = true;
    before_ = now.stored;
    modeAfter_ = os::bitsOf(wanted);
    return true;
}

bool mayBeMadeWritable(InputFile& file, const std::string& path, std::string& why) {
    os::Permissions now;
    if (file.handle_ == os::noHandle || !os::permissions(file.handle_, now)) {
        why = os::unreadablePermissions();
        return false;
    }
    std::string text;
    switch (seam::mayMakeWritable(file.handle_, path, now, text)) {
    case os::WriteRight::Given:
        return true;
    case os::WriteRight::Denied:
        why = "permission denied";
        return false;
    case os::WriteRight::ReadOnlyFileSystem:
        why = "read-only file system";
        return false;
    case os::WriteRight::Other:
        break;
    }
    why = inSentence(text);
    return false;
}

bool restorePermissionBits(InputFile& file, const std::string& path, std::uint32_t bits) {
    os::Permissions now;
    if (file.handle_ == os::noHandle || !os::permissions(file.handle_, now)) return false;
    const std::uint32_t wanted = os::storedWithBits(now.stored, bits);
    return wanted == now.stored || os::setPermissions(file.handle_, path, wanted);
}

void WriteAccess::revoke(InputFile& file, const std::string& path) {
    if (changed_ && file.handle_ != os::noHandle) static_cast<void>(os::setPermissions(file.handle_, path, before_));
    changed_ = false;
}

}  // namespace vpatcher
