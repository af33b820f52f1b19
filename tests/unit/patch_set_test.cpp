/*
 * Checks how buildPatchSet turns a loaded KeyStore into a PatchSet and a TargetSelection, and
 * which key it names when it cannot. Each BuildPatchSet test joins INI entries into a text, which
 * goes through a scratch file and IniReader into the store and from there into the build. A
 * finished build is seen as code -1 with no error text, a refused one as code 9 with the key in
 * the message. An entry with an unusable value is reported just like a missing one, and the first
 * failure ends the build.
 */
#include "patch/patch_set.h"
#include "ini/ini_reader.h"
#include "ini/key_store.h"
#include "ini/key_table.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vpatcher;

namespace {

// The entries of a patch with two variants that buildPatchSet accepts.
const std::string nrFiles = "[NR_FILES=2]\n";
// The entries are separate pieces so that a test can leave out or replace a single one and keep
// the rest valid.
const std::string length = "[LENGTH=4]\n";
const std::string destMask = "[DEST_MASK=target\\*.bin]\n";
const std::string multiInst = "[MULTI_INST=yes]\n";
const std::string variant0 = "[DESIG0=first]\n[FILE0=v0.bin]\n";
const std::string variant1 = "[DESIG1=second]\n[FILE1=v1.bin]\n";
const std::string rfile = "[RFILE=mask.bin]\n";

// Holds the store and the results of the latest build. The table tests call build many times on
// one fixture, so each load has to drop the entries of the file before; a leftover key would hide
// the missing one a case is about.
class BuildPatchSet : public testing::Test {
protected:
    // Loads the text as the patch INI file and builds the patch set from it.
    EndSeen build(const std::string& ini) {
        IniReader reader;
        EXPECT_EQ(reader.load(store, scratch.file("patch.ini", ini)), 1);
        // Fresh results for each build, so that no check can be met by what an earlier case left
        // behind.
        set = PatchSet{};
        selection = TargetSelection{};
        return endOf(buildPatchSet(store, set, selection));
    }

    ScratchDir scratch;
    KeyStore store{patchKeyTable};
    PatchSet set;
    TargetSelection selection;
};

TEST_F(BuildPatchSet, FillsEverything) {
    EndSeen stop = build(nrFiles + length + destMask + multiInst + variant0 + variant1 + rfile);
    ASSERT_EQ(stop.code, -1) << stop.error;
    EXPECT_EQ(stop.error, "");
    EXPECT_EQ(set.variantCount, 2);
    EXPECT_EQ(set.blockLength, 4);
    // The window holds two blocks, 2 * 4 bytes. Only the sizes of the buffers are checked: the
    // test writes no v0.bin, v1.bin or mask.bin, so the build has to succeed without reading them.
    EXPECT_EQ(set.window.size(), 8u);
    ASSERT_EQ(set.templates.size(), 2u);
    EXPECT_EQ(set.templates[0].size(), 4u);
    EXPECT_EQ(set.templates[1].size(), 4u);
    EXPECT_EQ(set.mask.size(), 4u);
    EXPECT_EQ(set.designations, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(set.templateFileNames, (std::vector<std::string>{"v0.bin", "v1.bin"}));
    EXPECT_EQ(set.maskFileName, "mask.bin");
    EXPECT_EQ(selection.destMask, "target\\*.bin");  // as the file wrote it
    EXPECT_TRUE(selection.multiInstance);
}

// When several keys are unusable, the one fetched first is named: NR_FILES before LENGTH, LENGTH
// before the others, a variant's DESIG before its FILE, and RFILE after the variants. The order is
// part of what users see, so reordering the fetches changes the messages.
TEST_F(BuildPatchSet, FirstKeyWithoutAUsableValueIsNamed) {
    struct Case {
        const char* what;
        std::string ini;
        const char* key;  // nullptr: built
    };
    const std::string all = nrFiles + length + destMask + multiInst + variant0 + variant1 + rfile;
    const std::string head = nrFiles + length + destMask + multiInst;
    // Some cases add a second NR_FILES after the one in all; the later entry counts, so the build
    // asks for a third variant. The count also limits which variant keys matter: those beyond it
    // are not looked at, but RFILE is needed even with no variants.
    const Case cases[] = {
        {"empty file", "", "NR_FILES"},
        {"everything but NR_FILES", length + destMask + multiInst + variant0 + variant1 + rfile, "NR_FILES"},
        {"LENGTH missing", nrFiles + destMask + multiInst + variant0 + variant1 + rfile, "LENGTH"},
        {"DEST_MASK missing", nrFiles + length + multiInst + variant0 + variant1 + rfile, "DEST_MASK"},
        {"MULTI_INST missing", nrFiles + length + destMask + variant0 + variant1 + rfile, "MULTI_INST"},
        {"DESIG0 missing", head + "[FILE0=v0.bin]" + variant1 + rfile, "DESIG0"},
        {"FILE0 missing", head + "[DESIG0=first]" + variant1 + rfile, "FILE0"},
        {"DESIG1 missing", head + variant0 + "[FILE1=v1.bin]" + rfile, "DESIG1"},
        {"FILE1 missing", head + variant0 + "[DESIG1=second]" + rfile, "FILE1"},
        {"RFILE missing", head + variant0 + variant1, "RFILE"},
        {"RFILE and DESIG1 missing", head + variant0, "DESIG1"},
        {"all but NR_FILES missing", nrFiles, "LENGTH"},
        {"LENGTH and RFILE missing", nrFiles + destMask + multiInst + variant0 + variant1, "LENGTH"},
        {"NR_FILES 3 without FILE2", all + "[NR_FILES=3][DESIG2=third]", "FILE2"},
        {"NR_FILES 3 without DESIG2 and FILE2", all + "[NR_FILES=3]", "DESIG2"},
        {"NR_FILES 0 still needs RFILE", "[NR_FILES=0]" + length + destMask + multiInst, "RFILE"},
        {"NR_FILES 0 without any variant", "[NR_FILES=0]" + length + destMask + multiInst + rfile, nullptr},
        {"NR_FILES 3 ignores DESIG4", all + "[NR_FILES=3][DESIG2=c][FILE2=c.bin][FILE4=x]", nullptr},
        {"LENGTH out of range, NR_FILES missing", "[LENGTH=0]" + destMask + multiInst + variant0 + rfile, "NR_FILES"},
        {"variant keys beyond the count are ignored", "[NR_FILES=1]" + length + destMask + multiInst + variant0 + rfile,
         nullptr},
        {"empty texts are usable", "[NR_FILES=1][LENGTH=4][DEST_MASK=][MULTI_INST=no][DESIG0=][FILE0=][RFILE=]",
         nullptr},
        {"MULTI_INST not a boolean word", nrFiles + length + destMask + "[MULTI_INST=1]" + variant0 + variant1 + rfile,
         "MULTI_INST"},
        {"MULTI_INST with a blank", nrFiles + length + destMask + "[MULTI_INST=yes ]" + variant0 + variant1 + rfile,
         "MULTI_INST"},
        {"NR_FILES not a number", "[NR_FILES=two]" + length + destMask + multiInst + variant0 + variant1 + rfile,
         "NR_FILES"},
        {"LENGTH not a number", nrFiles + "[LENGTH=0x10]" + destMask + multiInst + variant0 + variant1 + rfile,
         "LENGTH"},
        {"LENGTH beyond 32 bits", nrFiles + "[LENGTH=4294967300]" + destMask + multiInst + variant0 + variant1 + rfile,
         "LENGTH"},
        {"key in the wrong case", "[nr_files=2]" + length + destMask + multiInst + variant0 + variant1 + rfile,
         "NR_FILES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndSeen stop = build(c.ini);
        if (c.key) {
            // Code 9 stands for every kind of unusable entry; only the key in the text tells them
            // apart.
            EXPECT_EQ(stop.code, 9);
            EXPECT_EQ(stop.error, std::string("PARSE ERROR: Could not find INI entry ") + c.key + "\n");
        } else {
            EXPECT_EQ(stop.code, -1);
            EXPECT_EQ(stop.error, "");
        }
    }
}

TEST_F(BuildPatchSet, CountAndLengthWithinTheirRanges) {
    // The numbers are read as signed 16-bit: NR_FILES 0..10, LENGTH 1..32767.
    struct Case {
        std::string nrFiles;
        std::string length;
        const char* key;  // nullptr: built
    };
    // Only the low 16 bits count, read as signed. 65546 is 65536 + 10 and passes as 10, 65547
    // becomes 11 and is refused, 32768 becomes -32768, and -65536 becomes 0. For LENGTH, 65537
    // passes as 1 while 65536 becomes 0 and is refused.
    const Case cases[] = {
        {"0", "4", nullptr},        {"10", "4", nullptr},       {"11", "4", "NR_FILES"},
        {"-1", "4", "NR_FILES"},     {"65535", "4", "NR_FILES"}, {"32768", "4", "NR_FILES"},
        {"65536", "4", nullptr},     {"65546", "4", nullptr},    {"65547", "4", "NR_FILES"},
        {"-65536", "4", nullptr},    {"2", "1", nullptr},        {"2", "32767", nullptr},
        {"2", "0", "LENGTH"},        {"2", "-1", "LENGTH"},      {"2", "32768", "LENGTH"},
        {"2", "65535", "LENGTH"},    {"2", "65536", "LENGTH"},   {"2", "65537", nullptr},
        {"2", "-32767", "LENGTH"},   {"2", "4294967295", "LENGTH"},
        {"11", "0", "NR_FILES"},    // checked at the step that fetches it
        {"11", "", "NR_FILES"},
    };
    // All ten variants are defined, so an accepted count finds its keys and a refusal can only
    // come from the range.
    std::string variants;
    for (int n = 0; n < 10; ++n)
        variants += "[DESIG" + std::to_string(n) + "=d" + std::to_string(n) + "][FILE" + std::to_string(n) + "=f" +
                    std::to_string(n) + "]\n";
    for (const Case& c : cases) {
        SCOPED_TRACE("NR_FILES " + c.nrFiles + ", LENGTH " + c.length);
        EndSeen stop = build("[NR_FILES=" + c.nrFiles + "][LENGTH=" + c.length + "]" + destMask + multiInst + variants +
                          rfile);
        if (c.key) {
            EXPECT_EQ(stop.code, 9);
            EXPECT_EQ(stop.error, std::string("PARSE ERROR: Could not find INI entry ") + c.key + "\n");
        } else {
            ASSERT_EQ(stop.code, -1) << stop.error;
            // The sizes are compared with the count and length in the set, not with the written
            // numbers, because the two differ where a number wraps: "65546" builds 10 variants.
            EXPECT_GE(set.variantCount, 0);
            EXPECT_LE(set.variantCount, 10);
            EXPECT_EQ(set.templates.size(), static_cast<std::size_t>(set.variantCount));
            EXPECT_EQ(set.designations.size(), static_cast<std::size_t>(set.variantCount));
            EXPECT_EQ(set.templateFileNames.size(), static_cast<std::size_t>(set.variantCount));
            EXPECT_EQ(set.window.size(), 2 * static_cast<std::size_t>(set.blockLength));
            EXPECT_EQ(set.mask.size(), static_cast<std::size_t>(set.blockLength));
        }
    }
}

TEST_F(BuildPatchSet, LongestBlock) {
    EndSeen stop = build(nrFiles + "[LENGTH=32767]" + destMask + multiInst + variant0 + variant1 + rfile);
    ASSERT_EQ(stop.code, -1) << stop.error;
    // Twice the longest block, 2 * 32767, no longer fits a signed 16-bit number, so the window's
    // size has to be worked out in a wider type.
    EXPECT_EQ(set.window.size(), 65534u);
    EXPECT_EQ(set.templates[1].size(), 32767u);
}

// The last variant is checked because its keys, DESIG9 and FILE9, are the last of their runs in
// the key table. The upper-case FALSE shows that the case of a boolean word does not matter here,
// unlike that of a key.
TEST_F(BuildPatchSet, TenVariantsInOrder) {
    std::string variants;
    for (int n = 0; n < 10; ++n)
        variants += "[DESIG" + std::to_string(n) + "=d" + std::to_string(n) + "][FILE" + std::to_string(n) + "=f" +
                    std::to_string(n) + "]\n";
    EndSeen stop = build("[NR_FILES=10]" + length + destMask + "[MULTI_INST=FALSE]" + variants + rfile);
    ASSERT_EQ(stop.code, -1) << stop.error;
    ASSERT_EQ(set.designations.size(), 10u);
    EXPECT_EQ(set.designations[9], "d9");
    EXPECT_EQ(set.templateFileNames[9], "f9");
    EXPECT_FALSE(selection.multiInstance);
}

// The texts run to 200 characters and more, and the mask to 154, so a fixed buffer or a cut at a
// shorter length would show.
TEST_F(BuildPatchSet, LongTextsAreKeptWhole) {
    const std::string longName(200, 'd');
    const std::string longMask = std::string(150, 'm') + "\\*.*";
    EndSeen stop = build("[NR_FILES=1]" + length + "[DEST_MASK=" + longMask + "]" + multiInst + "[DESIG0=" + longName +
                      "][FILE0=" + longName + ".bin][RFILE=" + longName + "]");
    ASSERT_EQ(stop.code, -1) << stop.error;
    EXPECT_EQ(selection.destMask, longMask);
    EXPECT_EQ(set.designations[0], longName);
    EXPECT_EQ(set.templateFileNames[0], longName + ".bin");
    EXPECT_EQ(set.maskFileName, longName);
}

TEST(PatchSetReports, MissingEntryAndOutOfMemory) {
    KeyStore store(patchKeyTable);
    // The message itself has no line end; the newline in the errors checked above is added when
    // the build stops.
    EXPECT_EQ(missingEntryMessage(store, keyFile(9)), "PARSE ERROR: Could not find INI entry FILE9");
    EndSeen stop = endOf(outOfMemoryStop());
    // Running out of memory here ends with code 11 and a blank line after the text, unlike the key
    // store's own report, which has code 3 and a single newline.
    EXPECT_EQ(stop.code, 11);
    EXPECT_EQ(stop.error, "ERROR: Out of memory error\n\n");
}

}  // namespace
