// Why an input file did not open, told apart after the failed attempt.
#include "platform/binary_file.h"

#include "platform/os_file.h"

namespace vpatcher {

void InputFile::noteOpenFailure(const std::string& path) {
    const os::ErrorCode error = os::lastError();  // of the attempt, before anything else can change it
    openFailureText_.clear();
    if (handle_ != os::noHandle) {
        openFailure_ = OpenFailure::None;
        return;
    }
    // What the name stands for now tells most; a regular file that is there
    // failed for the reason the open gave.
    os::ErrorCode cause = error;
    const os::NameProbe probe = os::probeName(path);
    if (!probe.seen) {
        cause = probe.error;
    } else if (probe.directory) {
        openFailure_ = OpenFailure::IsDirectory;
        return;
    } else if (!probe.regular) {
        openFailure_ = OpenFailure::NotRegular;
        return;
    }
    openFailure_ = os::openFailureOf(cause);
    if (openFailure_ == OpenFailure::Other && cause != 0) openFailureText_ = os::errorText(cause);
}

}  // namespace vpatcher
