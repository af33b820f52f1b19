#include "patch/patch_set.h"
#include "patch/file_source.h"
#include "patch/instance_search.h"
#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "scan/chunk_scanner.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

// The result of an instance search that a failed read cut short.
constexpr std::int16_t readFailed = -2;

// searchTarget told as a variant: the confirmed variant with offset set to
// its block, or -1 with offset -1, or readFailed.
std::int16_t findInstance(const PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    const ScanResult result = searchTarget(set, stream, offset, ProgressMarks([&mark](std::int64_t count) {
                                               for (; count > 0; --count) mark();
                                           }));
    offset = result.status == ScanStatus::Found ? result.offset : -1;
    switch (result.status) {
    case ScanStatus::Found:
        return static_cast<std::int16_t>(result.variant);
    case ScanStatus::NotFound:
        return -1;
    case ScanStatus::ReadError:
        return readFailed;
    }
    return -1;
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text(const unsigned char* data, std::size_t size) { return std::string(data, data + size); }
std::string text(const Bytes& data) { return text(data.data(), data.size()); }

// A patch set of the given templates, all of one length; the mask has no
// variable positions unless given.
PatchSet patchSet(const std::vector<std::string>& patterns, std::string_view mask = {}) {
    PatchSet set;
    set.blockLength = static_cast<std::int16_t>(patterns.empty() ? mask.size() : patterns[0].size());
    set.variantCount = static_cast<std::int16_t>(patterns.size());
    for (const std::string& pattern : patterns) set.templates.push_back(bytes(pattern));
    set.mask = mask.empty() ? Bytes(static_cast<std::size_t>(set.blockLength), 0) : bytes(mask);
    return set;
}

class Scan : public testing::Test {
protected:
    struct Hit {
        std::int16_t variant;
        std::int64_t offset;
        bool confirmed;
        std::string block;  // the bytes found, as read
    };

    std::string target(std::string_view bytes) { return scratch.file("target.bin", bytes); }

    // Scans the file from start and verifies a hit, as one instance search
    // does; the variant and offset are the scan's, before verification.
    Hit search(const std::string& path, std::int64_t start) {
        InputFile stream;
        EXPECT_TRUE(stream.open(path));
        FileSource source(stream);
        marks = 0;
        const BlockPatterns patterns = blockPatterns(set);
        ScanResult scan = scanInChunks(
            patterns, source, start, [this](std::int64_t count) { marks += static_cast<int>(count); });
        if (scan.status != ScanStatus::Found) return {-1, -1, false, ""};
        ScanResult verified = verifyBlock(patterns, source, scan.variant, scan.offset);
        // The program's own call makes the same of it.
        InputFile again;
        EXPECT_TRUE(again.open(path));
        std::int64_t offset = start;
        const bool confirmed = verified.status == ScanStatus::Found;
        EXPECT_EQ(findInstance(set, again, offset, [] {}), confirmed ? scan.variant : -1);
        EXPECT_EQ(offset, confirmed ? scan.offset : -1);
        return {static_cast<std::int16_t>(scan.variant), scan.offset, confirmed, text(verified.block)};
    }

    ScratchDir scratch;
    // L is 4, template 0 WXYZ, template 1 ABCD, no variable positions.
    PatchSet set = patchSet({"WXYZ", "ABCD"});
    int marks = 0;
};

std::string filler(std::size_t count) { return std::string(count, '-'); }

TEST_F(Scan, WhichHitWins) {
    struct Case {
        const char* what;
        std::string target;
        std::int64_t start;
        std::int16_t variant;
        std::int64_t offset;
    };
    const Case cases[] = {
        {"template 0 alone", "WXYZ", 0, 0, 0},
        {"template 0 ending a 103-byte target", filler(99) + "WXYZ", 0, 0, 99},
        {"template 0 behind two bytes", "--WXYZ", 0, 0, 2},
        {"lower variant wins within a window", "ABCDWXYZ", 0, 0, 4},
        {"leftmost match of the variant", "-WXYZWXYZ", 0, 0, 1},
        {"earlier window wins", filler(13) + "ABCD" + filler(3) + "WXYZ--", 0, 1, 13},
        {"block across two windows", filler(5) + "WXYZ", 0, 0, 5},
        {"block at the position windows share", filler(4) + "WXYZ", 0, 0, 4},
        {"windows laid from offset 0", "--ABCDWXYZ", 0, 1, 2},
        {"windows laid from offset 1", "--ABCDWXYZ", 1, 1, 2},
        {"windows laid from offset 2", "--ABCDWXYZ", 2, 0, 6},
        {"blocks before the start are not seen", filler(10) + "WXYZ" + filler(46) + "WXYZ--", 14, 0, 60},
        {"next instance", "WXYZ--WXYZ", 4, 0, 6},
        {"next instance right behind", "WXYZWXYZ", 4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hit hit = search(target(c.target), c.start);
        EXPECT_EQ(hit.variant, c.variant);
        EXPECT_EQ(hit.offset, c.offset);
        EXPECT_TRUE(hit.confirmed);
        EXPECT_EQ(marks, 1);
        EXPECT_EQ(hit.block, text(set.templates[static_cast<std::size_t>(c.variant)]));
    }
}

TEST_F(Scan, NothingFound) {
    struct Case {
        const char* what;
        std::string target;
        std::int64_t start;
    };
    const Case cases[] = {
        {"empty target", "", 0},
        {"no template", filler(50), 0},
        {"block cut by the end of the file", "--WXY", 0},
        {"start at the end", "WXYZ", 4},
        {"start beyond the end", "WXYZ", 100},
        {"last instance passed", "WXYZ--WXYZ", 10},
        {"start inside the only block", "WXYZ", 1},
        // The last window holds the final chunk twice; only its first copy is searched.
        {"head of a block ending the last chunk", "----YZWX", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hit hit = search(target(c.target), c.start);
        EXPECT_EQ(hit.variant, -1);
        EXPECT_EQ(hit.offset, -1);
        EXPECT_EQ(marks, 1);
    }
}

TEST_F(Scan, LowerVariantAnywhereInTheWindowBeatsAnEarlierHigherOne) {
    set = patchSet({"BCDE", "ABCD"});
    Hit hit = search(target(filler(13) + "ABCDE---"), 0);
    EXPECT_EQ(hit.variant, 0);
    EXPECT_EQ(hit.offset, 14);
    EXPECT_TRUE(hit.confirmed);
}

TEST_F(Scan, VariablePositionsMatchAnyByteAndKeepTheTargetsBytes) {
    set = patchSet({"WXYZ", "ABCD"}, std::string("\0\1\1\0", 4));
    const std::string block = std::string("W\0\xFFZ", 4);
    Hit hit = search(target("---" + block + "--"), 0);
    EXPECT_EQ(hit.variant, 0);
    EXPECT_EQ(hit.offset, 3);
    EXPECT_TRUE(hit.confirmed);
    EXPECT_EQ(hit.block, block);  // the target's bytes at the variable positions
    // The templates are only read.
    EXPECT_EQ(text(set.templates[0]), "WXYZ");
    EXPECT_EQ(text(set.templates[1]), "ABCD");
}

TEST_F(Scan, MarksOncePerHundredWindows) {
    struct Case {
        std::size_t targetLength;
        int marks;
    };
    // max(1, N / 4) windows, a mark before windows 1, 101, 201, ...
    const Case cases[] = {{0, 1}, {3, 1}, {4, 1}, {7, 1}, {399, 1}, {400, 1}, {403, 1},
                          {404, 2}, {800, 2}, {803, 2}, {804, 3}, {1204, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("N = " + std::to_string(c.targetLength));
        Hit hit = search(target(filler(c.targetLength)), 0);
        EXPECT_EQ(hit.variant, -1);
        EXPECT_EQ(marks, c.marks);
    }
    // From a start offset only the bytes behind it count.
    Hit hit = search(target(filler(1000)), 196);
    EXPECT_EQ(hit.variant, -1);
    EXPECT_EQ(marks, 3);  // 804 bytes
}

TEST_F(Scan, MarksForBlocksOfOneByte) {
    set = patchSet({"W"});
    search(target(filler(100)), 0);
    EXPECT_EQ(marks, 1);
    search(target(filler(101)), 0);
    EXPECT_EQ(marks, 2);
}

TEST_F(Scan, NoVariantsReadsTheWholeTarget) {
    set = patchSet({}, std::string(4, '\0'));
    Hit hit = search(target(filler(400) + "WXYZ" + filler(400)), 0);
    EXPECT_EQ(hit.variant, -1);
    EXPECT_EQ(hit.offset, -1);
    EXPECT_EQ(marks, 3);
}

TEST_F(Scan, AllVariableTemplateFoundAtTheStart) {
    set = patchSet({"????"}, std::string(4, '\1'));
    const std::string path = target("abcdefg");
    for (std::int64_t start : {0, 2, 3}) {
        SCOPED_TRACE("start " + std::to_string(start));
        Hit hit = search(path, start);
        EXPECT_EQ(hit.variant, 0);
        EXPECT_EQ(hit.offset, start);
        EXPECT_TRUE(hit.confirmed);
        EXPECT_EQ(hit.block, std::string("abcdefg").substr(static_cast<std::size_t>(start), 4));
        EXPECT_EQ(text(set.templates[0]), "????");
    }
    // Fewer than L bytes behind the start: nothing is found, after the
    // first window's mark.
    for (std::int64_t start : {4, 7, 50}) {
        SCOPED_TRACE("start " + std::to_string(start));
        Hit hit = search(path, start);
        EXPECT_EQ(hit.variant, -1);
        EXPECT_FALSE(hit.confirmed);
        EXPECT_EQ(marks, 1);
    }
}

TEST_F(Scan, ShortTailIsNeverConfirmed) {
    // The head of a block in the tail, and nothing behind the start.
    const std::string path = target("----WX");
    for (std::int64_t start : {4, 6, 10}) {
        SCOPED_TRACE("start " + std::to_string(start));
        Hit hit = search(path, start);
        EXPECT_EQ(hit.variant, -1);
        EXPECT_EQ(hit.offset, -1);
        EXPECT_FALSE(hit.confirmed);
        EXPECT_EQ(marks, 1);
    }
}

TEST_F(Scan, BlockBeyondTheFirst64KiB) {
    const std::string path = target(filler(66770) + "ABCD" + filler(3000));
    Hit hit = search(path, 0);
    EXPECT_EQ(hit.variant, 1);
    EXPECT_EQ(hit.offset, 66770);
    EXPECT_TRUE(hit.confirmed);
    EXPECT_EQ(marks, 1 + (66770 / 4) / 100);
}

// Reads fail behind the first 64 KiB (a read across that point delivers the
// bytes before it, then fails): an instance search that has to read there is
// neither a hit nor a miss. One settled before it is not affected.
TEST_F(Scan, ReadFailureIsNotAMiss) {
    struct Case {
        const char* what;
        std::string target;
        std::int64_t start;
        std::int16_t variant;
        std::int64_t offset;
    };
    const Case cases[] = {
        {"block behind the failure", filler(66770) + "ABCD" + filler(3000), 0, readFailed, -1},
        {"start behind the failure", filler(66770) + "ABCD" + filler(3000), 65536, readFailed, -1},
        {"block across the failure", filler(65534) + "WXYZ" + filler(100), 0, readFailed, -1},
        // The block itself arrives, but its window goes on behind the failure.
        {"block ending at the failure", filler(65532) + "WXYZ" + filler(100), 65532, readFailed, -1},
        {"block found before the failure", filler(1000) + "WXYZ" + filler(70000), 0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = target(c.target);
        armFaults("input-read");
        InputFile stream;
        ASSERT_TRUE(stream.open(path));
        std::int64_t offset = c.start;
        std::int16_t variant = findInstance(set, stream, offset, [] {});
        armFaults("");
        EXPECT_EQ(variant, c.variant);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST_F(Scan, VerificationReadFailureLeavesTheStreamFailed) {
    // /proc/self/mem is a regular file whose first page fails with an I/O
    // error: the verification's re-read fails, which is no mismatch.
    InputFile stream;
    if (!stream.open("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to provoke a read failure";
    FileSource source(stream);
    EXPECT_EQ(verifyBlock(blockPatterns(set), source, 0, 0).status, ScanStatus::ReadError);
    EXPECT_TRUE(stream.failed());
    std::int64_t offset = 0;
    ASSERT_TRUE(stream.open("/proc/self/mem"));
    EXPECT_EQ(findInstance(set, stream, offset, [] {}), readFailed);
    EXPECT_EQ(offset, -1);
}

TEST_F(Scan, OffsetsBeyond4GiB) {
    const std::int64_t gib = std::int64_t{1} << 30;
    const std::string path = target("");
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(5 * gib + 16));  // sparse
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(5 * gib + 3));
        file.write("WXYZ", 4);
        ASSERT_TRUE(file.good());
    }
    Hit hit = search(path, 5 * gib);
    EXPECT_EQ(hit.variant, 0);
    EXPECT_EQ(hit.offset, 5 * gib + 3);
    EXPECT_TRUE(hit.confirmed);
    hit = search(path, 5 * gib + 7);
    EXPECT_EQ(hit.variant, -1);
}

TEST_F(Scan, VerifyChecksFixedPositionsOnly) {
    set = patchSet({"WXYZ"}, std::string("\1\0\0\1", 4));
    const std::string path = target("aXYb" "cXQd" "eX");
    InputFile stream;
    ASSERT_TRUE(stream.open(path));
    FileSource source(stream);
    const BlockPatterns patterns = blockPatterns(set);
    ScanResult verified = verifyBlock(patterns, source, 0, 0);
    EXPECT_EQ(verified.status, ScanStatus::Found);
    EXPECT_EQ(verified.offset, 0);
    EXPECT_EQ(text(verified.block), "aXYb");
    // A fixed position differs.
    EXPECT_EQ(verifyBlock(patterns, source, 0, 4).status, ScanStatus::NotFound);
    // Fewer than L bytes at the offset.
    EXPECT_EQ(verifyBlock(patterns, source, 0, 8).status, ScanStatus::NotFound);
    EXPECT_EQ(verifyBlock(patterns, source, 0, 100).status, ScanStatus::NotFound);
    // The stream is usable again after its end was reached.
    EXPECT_EQ(verifyBlock(patterns, source, 0, 0).status, ScanStatus::Found);
    EXPECT_EQ(text(set.templates[0]), "WXYZ");
}

// The file as a byte source: the end of the file is no failure, a failed
// read is one, and a read elsewhere starts afresh after either.
TEST_F(Scan, FileSourceTellsAFailureFromTheEnd) {
    const std::string path = target(filler(70000));
    InputFile stream;
    ASSERT_TRUE(stream.open(path));
    FileSource source(stream);
    unsigned char buffer[100];
    SourceRead got = source.readAt(69950, buffer, 100);
    EXPECT_EQ(got.count, 50u);
    EXPECT_FALSE(got.failed);
    got = source.readAt(80000, buffer, 100);
    EXPECT_EQ(got.count, 0u);
    EXPECT_FALSE(got.failed);
    armFaults("input-read");  // reads fail behind the first 64 KiB
    got = source.readAt(65536, buffer, 100);
    armFaults("");
    EXPECT_TRUE(got.failed);
    got = source.readAt(10, buffer, 100);
    EXPECT_EQ(got.count, 100u);
    EXPECT_FALSE(got.failed);
    EXPECT_TRUE(source.readAt(-1, buffer, 100).failed);
}

}  // namespace

// VPATCHER_THREADS caps the threads where it is a whole number above 0;
// anything else caps nothing.
TEST(ThreadCap, ValuesOfTheVariable) {
    const struct {
        const char* value;
        unsigned cap;
    } cases[] = {{"1", 1},  {"4", 4},   {"0012", 12}, {"0", 0},  {"", 0},    {"-2", 0},
                 {"3x", 0}, {" 3", 0}, {"2.5", 0},   {"+2", 0}, {"99999999999999999999", 1u << 16}};
    for (const auto& c : cases) EXPECT_EQ(threadCapOf(c.value), c.cap) << '"' << c.value << '"';
    EXPECT_EQ(scanThreadsUpTo(threadCapOf("1")).count, 1u);
    EXPECT_EQ(scanThreadsUpTo(threadCapOf("junk")).count, std::min(hardwareThreads(), mostScanThreads));
}
