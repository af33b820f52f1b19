// Opening regular files only, shared by the Windows file classes.
#pragma once

#include <cstdint>
#include <string>

namespace windows {

// Opens an existing file with the given access rights (GENERIC_READ,
// GENERIC_WRITE), refusing directories, devices, pipes and consoles. Never
// creates or truncates. -1 on failure, otherwise the HANDLE.
std::intptr_t openRegular(const std::string& path, unsigned long access);

void closeQuietly(std::intptr_t handle);

// The system's description of an error code, without its closing period and
// line break; empty when it has none.
std::string systemText(unsigned long error);

}  // namespace windows
