// Every value of each enum of the report has one row of words, and the
// stable codes of one enum never repeat: JSON and scripts tell them apart.
#include "analysis/enum_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vpatcher {
namespace {

// Each value from the first to `last` once, in order, with a code unless it
// is one of `withoutCode`.
template <class Enum>
void expectEveryValueOnce(Enum last, std::set<int> withoutCode = {}) {
    const auto words = enumWords(last);
    ASSERT_EQ(words.size(), static_cast<std::size_t>(last) + 1);
    std::set<std::string> codes;
    for (std::size_t n = 0; n < words.size(); ++n) {
        EXPECT_EQ(static_cast<std::size_t>(words[n].value), n);
        const std::string code = words[n].code;
        if (withoutCode.count(static_cast<int>(n))) {
            EXPECT_EQ(code, "");
            continue;
        }
        EXPECT_FALSE(code.empty()) << n;
        EXPECT_TRUE(codes.insert(code).second) << code;
    }
}

TEST(EnumWords, EveryValueHasItsRow) {
    expectEveryValueOnce(FindingCode::OneSample);
    expectEveryValueOnce(Severity::Error);
    expectEveryValueOnce(ConversionFault::TooManyItems, {0});
    expectEveryValueOnce(VoidReason::CutAtLimit);
    expectEveryValueOnce(ReaderItem::Fate::NotConverted);
    expectEveryValueOnce(EntryEnd::Cut);
    expectEveryValueOnce(RunOutcome::RunEnd::FileError);
    expectEveryValueOnce(OpenFailure::Other, {0});
}

TEST(EnumWords, TextsWithTheReadersLimits) {
    EXPECT_EQ(voidText(VoidReason::NoEquals), "no \"=\"");
    EXPECT_EQ(voidText(VoidReason::KeyTooLong), "the key is longer than 31 characters");
    EXPECT_EQ(voidText(VoidReason::CutAtLimit), "cut at the 2560-character entry limit");
    EXPECT_EQ(std::string(faultText(ConversionFault::None)), "does not convert");
    EXPECT_EQ(std::string(faultText(static_cast<ConversionFault>(99))), "does not convert");
    EXPECT_EQ(std::string(codeName(static_cast<FindingCode>(999))), "");
}

}  // namespace
}  // namespace vpatcher
