// The check of a hit read again: every fixed position of the block counts,
// the first and the last among them, and no variable one does.
#include "scan/block_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vpatcher {
namespace {

std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(VerifyBlock, EveryFixedPositionCounts) {
    const std::vector<std::vector<unsigned char>> templates = {bytes("WXYZ"), bytes("ABCD")};
    struct Case { const char* mask; const char* data; std::int64_t offset; VariantIndex variant; bool found; };
    const Case cases[] = {
        {"\0\0\0\0", "..WXYZ", 2, 0, true},
        {"\0\0\0\0", "..qXYZ", 2, 0, false},   // the first byte
        {"\0\0\0\0", "..WXqZ", 2, 0, false},
        {"\0\0\0\0", "..WXYq", 2, 0, false},   // the last byte
        {"\0\0\0\1", "..WXYq", 2, 0, true},    // a variable last byte
        {"\1\0\0\0", "..qXYZ", 2, 0, true},
        {"\0\0\0\0", "..ABCD", 2, 1, true},
        {"\0\0\0\0", "..ABCD", 2, 0, false},   // another variant's block
        {"\0\0\0\0", "..WXY", 2, 0, false},    // cut short
    };
    for (const Case& c : cases) {
        const std::string mask(c.mask, 4);
        const std::vector<unsigned char> data = bytes(c.data);
        const BlockPatterns patterns{templates, std::span(reinterpret_cast<const unsigned char*>(mask.data()), 4), 4};
        MemorySource source(data);
        const ScanResult result = verifyBlock(patterns, source, c.variant, c.offset);
        EXPECT_EQ(result.status == ScanStatus::Found, c.found) << c.data << " variant " << c.variant;
        if (c.found) {
            EXPECT_EQ(result.block, std::vector<unsigned char>(data.begin() + 2, data.end()));
        }
    }
}

}  // namespace
}  // namespace vpatcher
