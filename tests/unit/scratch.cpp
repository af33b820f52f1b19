/*
 * Makes a randomly named folder under the system's temporary directory on construction, places a
 * test's files in it, and removes the whole tree on destruction.
 */
#include "scratch.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace vpatcher {

ScratchDir::ScratchDir() {
    // Tests run in parallel processes, so every folder gets a random name.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / ("vpatcher-unit-" + std::to_string(random()));
        // False means the folder already exists, so another name is tried; other errors throw at
        // once.
        if (std::filesystem::create_directory(candidate)) {
            root_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch folder could be made");
}

ScratchDir::~ScratchDir() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDir::file(const std::string& name, std::string_view bytes) const {
    const std::string full = path(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string ScratchDir::path(const std::string& name) const { return (root_ / name).string(); }

}  // namespace vpatcher
