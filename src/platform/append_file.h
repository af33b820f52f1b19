// A file that records grow at the end of: created when missing, never
// truncated, each record flushed to stable storage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vpatcher {

class AppendFile {
public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Opens path for appending, creating an empty regular file when there is
    // none; refuses anything but a regular file.
    bool open(const std::string& path);
    // Appends line, which ends with an end of line, in one write and forces
    // it to stable storage; an end of line goes first when the file's last
    // byte is not one. A write that fails or is short is cut back to the
    // file's former length, and that made durable: false then, and the file
    // holds what it held.
    bool appendLine(std::string_view line);
    void close();

private:
    std::intptr_t handle_ = -1;
};

}  // namespace vpatcher
