// A scratch folder of files with real Windows attributes, removed with all
// it holds when the test ends. Names are UTF-8, as the tests write them.
#pragma once

#include "platform/windows/file_flags.h"

#include <string>
#include <string_view>

namespace vpatcher {

class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // The folder with a trailing "\", as a mask's directory part.
    const std::string& root() const { return root_; }
    std::string path(std::string_view name) const { return root_ + std::string(name); }

    void file(std::string_view name, std::string_view content = "data",
              const windows::FileFlags& flags = windows::FileFlags());
    void folder(std::string_view name);
    std::string content(std::string_view name) const;
    windows::FileFlags flags(std::string_view name) const;

private:
    std::string root_;
};

}  // namespace vpatcher
