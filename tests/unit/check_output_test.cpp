// vpatch-check's texts that the end-to-end cases cannot reach cheaply.
#include "analysis/preview.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vpatcher {
namespace {

// The offset beside each --show-bytes row: 8 hex digits, as xxd shows it,
// and more for a block that reaches beyond 4 GiB, the same for every row.
TEST(TargetOffsetText, DigitsGrowWithTheBlocksEnd) {
    struct Row {
        std::int64_t offset;
        std::size_t length, position;
        const char* text;
    } rows[] = {
        {0, 4, 0, "00000000"},
        {2, 40, 16, "00000012"},
        {0xFFFFFFF0, 16, 0, "fffffff0"},         // ends at 4 GiB exactly
        {0xFFFFFFF0, 17, 0, "0fffffff0"},        // one byte beyond
        {0xFFFFFFF0, 32, 16, "100000000"},
        {(std::int64_t{4} << 30) + 12345, 32767, 32752, "10000b029"},
        {std::int64_t{1} << 40, 1, 0, "10000000000"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(targetOffsetText(row.offset, row.length, row.position), row.text)
            << row.offset << "+" << row.position << " of " << row.length;
}

}  // namespace
}  // namespace vpatcher
