// SHA-256, for the digests that tie a checked plan to the patch files and
// the blocks it was made over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vpatcher {

class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    void add(std::string_view text) { add(text.data(), text.size()); }
    // The digest of everything added; the object is spent after it.
    std::array<unsigned char, 32> finish();
    // "sha256:" and 64 lower-case hexadecimal digits.
    std::string finishText();

private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;  // bytes added
};

// "sha256:..." of the bytes.
std::string sha256Text(const void* data, std::size_t size);

}  // namespace vpatcher
