/*
 * Checks the text side of Windows paths, mostly without touching a file: where the directory part
 * of a mask ends, how bytes become wide text, how a path gets its absolute "\\\\?\\" form, and how
 * a command line falls into words. The tests are tables of input and exact result. Just the
 * extended form depends on the surroundings, so its expected values are built from the current
 * directory.
 */
#include "platform/path.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"

#include <vector>
#include <windows.h>

#include <gtest/gtest.h>

using namespace vpatcher;

TEST(WindowsPath, DirectoryPartEndsAtEitherSeparatorOrADrive) {
    struct Case {
        const char* mask;
        std::size_t length;
    };
    // The length includes the last separator, of either kind: "c:\\velmora\\" is 3 + 7 + 1 = 11.
    // With no separator a drive prefix counts, so "C:*.dat" gives 2, but "1:" is no drive because
    // 1 is no letter.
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
    // Plain ASCII counts as UTF-8. The last three are broken as UTF-8: a lone 0xE9, a lead byte
    // followed by '(', and a three-byte letter cut after two.
    const Case cases[] = {
        {"plain\\name.dat", windows::TextEncoding::Utf8},
        {"caf\xC3\xA9.dat", windows::TextEncoding::Utf8},
        {"caf\xE9.dat", windows::TextEncoding::Ansi},
        {"\xC3(", windows::TextEncoding::Ansi},
        {"\xE2\x82", windows::TextEncoding::Ansi},
    };
    for (const Case& c : cases) EXPECT_EQ(windows::encodingOf(c.bytes), c.encoding) << c.bytes;
    EXPECT_EQ(windows::wideText("caf\xC3\xA9"), L"caf\u00e9");
    std::string bytes;
    EXPECT_FALSE(windows::fromWide(std::wstring(1, wchar_t(0xD800)), windows::TextEncoding::Utf8, &bytes));
    EXPECT_TRUE(windows::fromWide(L"caf\u00e9", windows::TextEncoding::Utf8, &bytes));
    EXPECT_EQ(bytes, "caf\xC3\xA9");
}

// Every path is opened absolute, in the "\\\\?\\" form, with each name as
// it is: trailing dots and blanks and device names stay, "." and ".." are
// resolved, "/" separates; a literal "\\\\?\\" or "\\\\.\\" path stays.
TEST(WindowsPath, ExtendedFormKeepsEveryName) {
    wchar_t current[1024];
    const DWORD length = GetCurrentDirectoryW(1024, current);
    ASSERT_GT(length, 2u);
    ASSERT_EQ(current[1], L':');
    std::wstring here = L"\\\\?\\" + std::wstring(current, length);
    // At the root of a drive the current directory already ends in a backslash, and the cases add
    // their own.
    if (here.back() == L'\\') here.pop_back();
    // Four characters of prefix and two of drive, as in "\\\\?\\C:", for the path that starts at
    // the root of the current drive.
    const std::wstring drive = here.substr(0, 6);
    struct Case {
        std::wstring path;
        std::wstring extended;
    };
    // ".." stops at the root: "C:\\x\\..\\..\\y." ends as "C:\\y.", and for a share the server and
    // share names stay. In a path that already has the literal prefix ".." is kept as a name,
    // while "//?/" first has its slashes turned. An empty path stays empty and does not become the
    // current directory.
    const Case cases[] = {
        {L"a.bin.", here + L"\\a.bin."},
        {L"d\\b.bin ", here + L"\\d\\b.bin "},
        {L"d/aux.bin", here + L"\\d\\aux.bin"},
        {L".\\d\\..\\e\\.\\f", here + L"\\e\\f"},
        {L"d\\\\e", here + L"\\d\\e"},
        {L"C:\\x\\..\\..\\y.", L"\\\\?\\C:\\y."},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"c:/v/w", L"\\\\?\\c:\\v\\w"},
        {L"\\\\server\\share\\..\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\?\\Z:\\a.\\..\\b", L"\\\\?\\Z:\\a.\\..\\b"},
        {L"//?/Z:/a", L"\\\\?\\Z:\\a"},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
        {L"\\x.bin", drive + L"\\x.bin"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windows::extendedPath(c.path), c.extended) << "case " << &c - cases;
    EXPECT_EQ(windows::widePath("d\\caf\xC3\xA9."), here + L"\\d\\caf\u00e9.");
}

// The words of a command line as the C runtime's argv holds them.
TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> words;
    };
    // Backslashes are special just before a quote: a pair gives one backslash, and an odd one left
    // over makes the quote a plain character. So two before "x y" give one and open the quoting,
    // and three before a quote give a backslash and a quote. Quotes may open inside a word, an
    // empty pair is an empty word, and blanks at the end add none.
    const Case cases[] = {
        {L"prog", {L"prog"}},
        {L"prog a  b\tc ", {L"prog", L"a", L"b", L"c"}},
        {L"\"C:\\Program Files\\v.exe\" x", {L"C:\\Program Files\\v.exe", L"x"}},
        {L"C:\\v\\prog.exe \"a b\" c", {L"C:\\v\\prog.exe", L"a b", L"c"}},
        {L"p a\\\\b \\\\\"x y\" ", {L"p", L"a\\\\b", L"\\x y"}},
        {L"p \\\"a \\\\\\\"b", {L"p", L"\"a", L"\\\"b"}},
        {L"p \"a\"\"b\" c", {L"p", L"a\"b c"}},
        {L"p \"\"", {L"p", L""}},
        {L"p \u041f\u0440\\p.ini", {L"p", L"\u041f\u0440\\p.ini"}},
        {L"p a\"b c\"d", {L"p", L"ab cd"}},
    };
    for (const Case& c : cases) EXPECT_EQ(windows::splitCommandLine(c.line), c.words) << &c - cases;
}
