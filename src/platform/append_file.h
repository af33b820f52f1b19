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
    // Writes all of text at the end of the file and forces it to stable
    // storage.
    bool appendDurably(std::string_view text);
    void close();

private:
    std::intptr_t handle_ = -1;
};

}  // namespace vpatcher
