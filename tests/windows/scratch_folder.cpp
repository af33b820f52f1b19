/*
 * Makes a randomly named folder under the system's temporary directory, fills it on request and
 * deletes it in the destructor. Names arrive as UTF-8, are put behind root_ and are turned into
 * wide paths just before use. Set-up that fails throws, so a test does not go on with a wrong
 * file.
 */
#include "scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vpatcher {

namespace fs = std::filesystem;

namespace {

fs::path fromUtf8(std::string_view text) {
    // By way of char8_t, because on Windows a path made from plain chars is read in the ANSI code
    // page.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ScratchFolder::ScratchFolder() {
    std::random_device random;
    fs::path folder = fs::temp_directory_path() / ("vpatcher-" + std::to_string(random()));
    fs::create_directories(folder);
    // The trailing backslash lets path() simply append a name.
    root_ = toUtf8(folder) + "\\";
}

ScratchFolder::~ScratchFolder() {
    // Read-only files would stay behind.
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fromUtf8(root_), ignored))
        windows::writeFileFlags(toUtf8(entry.path()), windows::FileFlags());
    fs::remove_all(fromUtf8(root_), ignored);
}

void ScratchFolder::file(std::string_view name, std::string_view content, const windows::FileFlags& flags) {
    {
        // The stream lives in its own block and is closed before the flags are set; a read-only
        // file could not be opened for writing.
        std::ofstream out(fromUtf8(path(name)), std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("cannot write " + path(name));
    }
    if (!windows::writeFileFlags(path(name), flags)) throw std::runtime_error("cannot set flags of " + path(name));
}

void ScratchFolder::folder(std::string_view name) { fs::create_directory(fromUtf8(path(name))); }

std::string ScratchFolder::content(std::string_view name) const {
    // Binary, so that line ends and Ctrl-Z come back as they are on disk.
    std::ifstream in(fromUtf8(path(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

windows::FileFlags ScratchFolder::flags(std::string_view name) const {
    windows::FileFlags flags;
    if (!windows::readFileFlags(path(name), &flags)) throw std::runtime_error("no flags for " + path(name));
    return flags;
}

}  // namespace vpatcher
