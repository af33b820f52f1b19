/*
 * Fills scratch folders and compares the names findFiles returns for a mask with the exact list
 * expected, order included. The tests go from the attributes that exclude a file, through matching
 * and sorting, to the directory part, drive prefixes and the encoding of names. Several of them
 * then open a found name through InputFile, since a name is of use just when the folder part and
 * the name together lead back to the file. The names come back without their directory, so the
 * tests put it in front again.
 */
#include "platform/binary_file.h"
#include "platform/dir_search.h"
#include "platform/windows/wide_text.h"
#include "scratch_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

using namespace vpatcher;

using Names = std::vector<std::string>;

namespace {

windows::FileFlags readOnly() {
    windows::FileFlags flags;
    flags.readOnly = true;
    return flags;
}

}  // namespace

TEST(WindowsDirSearch, TakesOrdinaryFilesByTheirAttributes) {
    ScratchFolder scratch;
    // readOnlyArchive starts out read-only and gains the archive flag below, which gives a file
    // with both.
    windows::FileFlags archive, hidden, system, readOnlyArchive = readOnly();
    archive.archive = readOnlyArchive.archive = true;
    hidden.hidden = true;
    system.system = true;
    scratch.file("plain.dat");
    scratch.file("readonly.dat", "data", readOnly());
    scratch.file("archive.dat", "data", archive);
    scratch.file("both.dat", "data", readOnlyArchive);
    scratch.file("hidden.dat", "data", hidden);
    scratch.file("system.dat", "data", system);
    // Its name fits the mask, so just its being a folder keeps it out.
    scratch.folder("folder.dat");
    // Without these the exclusions below would prove nothing.
    ASSERT_TRUE(scratch.flags("hidden.dat").hidden);
    ASSERT_TRUE(scratch.flags("system.dat").system);
    ASSERT_TRUE(scratch.flags("both.dat").readOnly);

    // Read-only and archive files are taken, alone or combined; hidden files, system files and
    // folders are not.
    EXPECT_EQ(findFiles(scratch.path("*.dat")).names, (Names{"archive.dat", "both.dat", "plain.dat", "readonly.dat"}));
}

TEST(WindowsDirSearch, MatchesAndOrdersNamesByTheSharedRules) {
    ScratchFolder scratch;
    // Created out of order and in mixed case, so that the sorted result cannot come from the order
    // of creation.
    for (const char* name : {"B.dat", "a.dat", "c.DAT", "_x.dat", "Z1.dat", "noext", "two.dots.dat", "x.dat.bak"})
        scratch.file(name);
    struct Case {
        const char* pattern;
        Names names;
    };
    // Matching ignores case, yet names come back as they are spelled on disk. Sorting ignores case
    // too, by lower case: '_' (0x5F) comes before 'a' (0x61), whereas by upper case it would
    // follow 'Z'. "*.*" and "noext.*" also take a name without a dot, and "*.dat" does not take
    // "x.dat.bak".
    const Case cases[] = {
        {"*.dat", {"_x.dat", "a.dat", "B.dat", "c.DAT", "two.dots.dat", "Z1.dat"}},
        {"?.DAT", {"a.dat", "B.dat", "c.DAT"}},
        {"*.*", {"_x.dat", "a.dat", "B.dat", "c.DAT", "noext", "two.dots.dat", "x.dat.bak", "Z1.dat"}},
        {"noext.*", {"noext"}},
        {"*.bak", {"x.dat.bak"}},
        {"B.DAT", {"B.dat"}},
        {"*.exe", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(findFiles(scratch.path(c.pattern)).names, c.names) << c.pattern;
}

TEST(WindowsDirSearch, TakesTheDirectoryPartLiterally) {
    ScratchFolder scratch;
    scratch.folder("sub");
    scratch.file("sub\\in.dat");
    EXPECT_EQ(findFiles(scratch.path("sub\\*.dat")).names, Names{"in.dat"});
    EXPECT_EQ(findFiles(scratch.path("sub/*.dat")).names, Names{"in.dat"});
    // A wildcard in the directory part is not expanded, though "s*" would fit "sub". A missing
    // directory and an empty name part give an empty list, not an error.
    EXPECT_EQ(findFiles(scratch.path("s*\\*.dat")).names, Names{});
    EXPECT_EQ(findFiles(scratch.path("missing\\*.dat")).names, Names{});
    EXPECT_EQ(findFiles(scratch.path("sub\\")).names, Names{});
}

TEST(WindowsDirSearch, ReadsADrivePrefixAsTheDrivesCurrentDirectory) {
    ScratchFolder scratch;
    scratch.file("here.dat", "here");
    // The current directory belongs to the whole process. The results are therefore collected
    // first and checked after it has been put back, which also lets the scratch folder be removed:
    // Windows does not delete a directory that is in use as the current one.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(scratch.root()));
    // The first two characters, such as "C:", so the temporary folder has to lie on a drive
    // letter. With no separator after the colon, the mask means the current directory of that
    // drive.
    std::string drive = scratch.root().substr(0, 2);
    Names found = findFiles(drive + "*.dat").names;
    InputFile file;
    bool opened = file.open(drive + "here.dat");
    file.close();
    std::filesystem::current_path(previous);
    EXPECT_EQ(found, Names{"here.dat"});
    EXPECT_TRUE(opened);
}

// A UTF-8 mask finds and names files in UTF-8, as on POSIX: "?" stands for
// one byte, so a two-byte letter needs two.
TEST(WindowsDirSearch, FindsUtf8NamesInUtf8) {
    ScratchFolder scratch;
    scratch.file("caf\xC3\xA9.dat", "utf8");
    scratch.file("cafe.dat");
    // "cafe" comes first because 'e' is 0x65 and the accented letter begins with 0xC3.
    EXPECT_EQ(findFiles(scratch.path("caf*.dat")).names, (Names{"cafe.dat", "caf\xC3\xA9.dat"}));
    // "?" is one character, of one byte or of several.
    EXPECT_EQ(findFiles(scratch.path("caf?.dat")).names, (Names{"cafe.dat", "caf\xC3\xA9.dat"}));
    // Both names have a single character between "caf" and the dot, so two question marks match
    // neither.
    EXPECT_EQ(findFiles(scratch.path("caf??.dat")).names, Names{});
    // The ASCII letters match in either case; the bytes of the accented letter are the same in
    // mask and name.
    EXPECT_EQ(findFiles(scratch.path("CAF\xC3\xA9.DAT")).names, Names{"caf\xC3\xA9.dat"});

    InputFile file;
    ASSERT_TRUE(file.open(scratch.path("caf\xC3\xA9.dat")));
    unsigned char bytes[8];
    EXPECT_EQ(file.read(bytes, sizeof bytes), 4u);
}

// A mask that is not UTF-8 is read in the ANSI code page, and the names come
// back in it, so that the found path opens.
TEST(WindowsDirSearch, FindsAnsiNamesInTheAnsiCodePage) {
    std::string ansiName;
    // The conversion fails where the code page lacks the letter. Where it succeeds but the bytes
    // are valid UTF-8, the mask would be read as UTF-8 and the test would show nothing.
    if (!windows::fromWide(L"caf\u00e9.dat", windows::TextEncoding::Ansi, &ansiName) ||
        windows::encodingOf(ansiName) != windows::TextEncoding::Ansi)
        GTEST_SKIP() << "the ANSI code page has no single-byte e acute";
    ScratchFolder scratch;
    scratch.file("caf\xC3\xA9.dat", "ansi");
    // The first four bytes are "caf" and one byte of the accented letter. The file itself was made
    // under its UTF-8 name, so finding it needs the conversion from the code page.
    std::string mask = scratch.path(ansiName.substr(0, 4) + "*");
    ASSERT_EQ(windows::encodingOf(mask), windows::TextEncoding::Ansi);
    Names found = findFiles(mask).names;
    // Stops the test on a mismatch, because found[0] is read next.
    ASSERT_EQ(found, Names{ansiName});
    InputFile file;
    EXPECT_TRUE(file.open(scratch.path(found[0])));
}

// A mask in the "\\\\?\\" form names its folder literally: the "?" of the
// prefix is no wildcard, and the names found open through it, also in a
// folder whose path is longer than MAX_PATH.
TEST(WindowsDirSearch, KeepsALiteralPrefix) {
    ScratchFolder scratch;
    scratch.file("a.dat");
    scratch.file("b.txt");
    const std::string prefixed = "\\\\?\\" + scratch.root();
    EXPECT_EQ(findFiles(prefixed + "*.dat").names, Names{"a.dat"});
    EXPECT_EQ(findFiles(prefixed + "?.txt").names, Names{"b.txt"});
    InputFile file;
    EXPECT_TRUE(file.open(prefixed + "a.dat"));
    file.close();

    // Three folders of 100 characters, made and removed by the wide API.
    std::string deep = prefixed;
    // Kept in order of creation, so that the clean-up can go backwards: RemoveDirectoryW takes
    // just empty folders, and the innermost must go first.
    std::vector<std::wstring> made;
    // Each pass adds 100 letters and a separator, 303 characters in all, beyond the 260 of
    // MAX_PATH, while each single name stays within the file system's limit.
    for (char letter : {'x', 'y', 'z'}) {
        deep += std::string(100, letter) + "\\";
        made.push_back(windows::toWide(deep, windows::TextEncoding::Utf8));
        ASSERT_TRUE(CreateDirectoryW(made.back().c_str(), nullptr));
    }
    const std::wstring target = windows::toWide(deep + "t.dat", windows::TextEncoding::Utf8);
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The handle shares nothing, so the file could not be opened below while it is held.
    CloseHandle(handle);
    EXPECT_GT(deep.size(), 300u);
    EXPECT_EQ(findFiles(deep + "*.dat").names, Names{"t.dat"});
    EXPECT_TRUE(file.open(deep + "t.dat"));
    // Closed before the deletion, as an open file could keep its folder from being empty.
    file.close();
    DeleteFileW(target.c_str());
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) RemoveDirectoryW(folder->c_str());
}
