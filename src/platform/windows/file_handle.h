// Opening regular files only, shared by the Windows file classes.
#pragma once

#include "platform/windows/wide_text.h"  // systemText, for the users of this header

#include <cstdint>
#include <string>

namespace vpatcher {

namespace windows {

// Opens an existing file with the given access rights (GENERIC_READ,
// GENERIC_WRITE), refusing directories, devices, pipes and consoles. Never
// creates or truncates. -1 on failure, otherwise the HANDLE.
std::intptr_t openRegular(const std::string& path, unsigned long access);

void closeQuietly(std::intptr_t handle);

// The HANDLE that a handle of the platform layer holds.
inline void* handleOf(std::intptr_t handle) { return reinterpret_cast<void*>(handle); }

}  // namespace windows

}  // namespace vpatcher
