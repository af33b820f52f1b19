// Opening regular files only, shared by the POSIX file classes.
#pragma once

#include <string>

namespace posix {

// Opens path with the given access flags, refusing anything that is not a
// regular file. The open does not block on FIFOs. -1 on failure.
int openRegular(const std::string& path, int accessFlags);

void closeQuietly(int fd);

}  // namespace posix
