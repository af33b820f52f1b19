#include "platform/file_attributes.h"

#include "platform/fault_injection.h"

#include <sys/stat.h>
#include <unistd.h>

bool makeWritable(const std::string& path) {
    struct stat info;
    bool changed = !faultAt(FaultPoint::MakeWritable) && ::stat(path.c_str(), &info) == 0 &&
                   ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
    // A file we may write anyway (group or other write bit, or root) needs
    // no change to be patched.
    return changed || ::access(path.c_str(), W_OK) == 0;
}
