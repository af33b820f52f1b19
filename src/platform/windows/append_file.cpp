#include "platform/append_file.h"

#include "platform/fault_injection.h"
#include "platform/windows/wide_text.h"

#include "platform/windows/file_handle.h"

#include <windows.h>

namespace vpatcher {

namespace {

using windows::handleOf;

}  // namespace

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path) {
    close();
    HANDLE file = CreateFileW(windows::widePath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool AppendFile::appendDurably(std::string_view text) {
    if (handle_ == -1 || faultAt(FaultPoint::LogWrite)) return false;
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(handle_), data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return FlushFileBuffers(handleOf(handle_)) != 0;
}

void AppendFile::close() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
    handle_ = -1;
}

}  // namespace vpatcher
