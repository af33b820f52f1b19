// Opening regular files only, shared by the POSIX file classes.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace vpatcher {

namespace posix {

// Opens path with the given access flags, refusing anything that is not a
// regular file. The open does not block on FIFOs. -1 on failure. Fills
// info, when given, with the open file's status.
int openRegular(const std::string& path, int accessFlags, struct ::stat* info = nullptr);

void closeQuietly(int fd);

// The descriptor that a handle of the platform layer holds.
inline int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace posix

}  // namespace vpatcher
