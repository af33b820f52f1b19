#include "platform/path.h"
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

using namespace vpatcher;

TEST(WindowsPath, DirectoryPartEndsAtEitherSeparatorOrADrive) {
    struct Case {
        const char* mask;
        std::size_t length;
    };
    const Case cases[] = {
        {"*.dat", 0},           {"C:*.dat", 2},         {"c:\\velmora\\*.exe", 11},
        {"dir/sub\\*.dat", 8},  {"dir\\sub/*.dat", 8},  {"\\\\server\\share\\*.dll", 15},
        {"1:*.dat", 0},         {"C:", 2},              {"C:\\", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(directoryPartLength(c.mask), c.length) << c.mask;
}

TEST(WindowsPath, NativePathUsesBackslashes) {
    EXPECT_EQ(nativePath("C:/velmora\\bin/x.dat"), "C:\\velmora\\bin\\x.dat");
}

TEST(WindowsText, UsesUtf8WhereValidAndTheAnsiCodePageOtherwise) {
    struct Case {
        const char* bytes;
        windows::TextEncoding encoding;
    };
    const Case cases[] = {
        {"plain\\name.dat", windows::TextEncoding::Utf8},
        {"caf\xC3\xA9.dat", windows::TextEncoding::Utf8},
        {"caf\xE9.dat", windows::TextEncoding::Ansi},
        {"\xC3(", windows::TextEncoding::Ansi},
        {"\xE2\x82", windows::TextEncoding::Ansi},
    };
    for (const Case& c : cases) EXPECT_EQ(windows::encodingOf(c.bytes), c.encoding) << c.bytes;
    EXPECT_EQ(windows::widePath("caf\xC3\xA9"), L"caf\u00e9");
    std::string bytes;
    EXPECT_FALSE(windows::fromWide(std::wstring(1, wchar_t(0xD800)), windows::TextEncoding::Utf8, &bytes));
    EXPECT_TRUE(windows::fromWide(L"caf\u00e9", windows::TextEncoding::Utf8, &bytes));
    EXPECT_EQ(bytes, "caf\xC3\xA9");
}
