#include "patch/kept_patch_files.h"
#include "patch/patch_files.h"
#include "platform/file_status.h"
#include "platform/path.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

constexpr std::int64_t second = 1'000'000'000;
constexpr std::int64_t window = KeptPatchFiles::racyWindow;

FileStatus statusAt(std::int64_t modified, std::int64_t changed) {
    FileStatus status;
    status.known = true;
    status.volume = 3;
    status.file = 77;
    status.kind = 0100644;
    status.size = 4;
    status.modified = modified;
    status.changed = changed;
    return status;
}

const Bytes block{'W', 'X', 'Y', 'Z'};

TEST(KeptPatchFiles, CopyServesOnlyWhileTheStatusIsTheSame) {
    const FileStatus kept = statusAt(100 * second, 100 * second);
    struct Case {
        const char* what;
        void (*change)(FileStatus&);
    };
    const Case changes[] = {
        {"volume", [](FileStatus& s) { ++s.volume; }},
        {"file number", [](FileStatus& s) { ++s.file; }},
        {"mode", [](FileStatus& s) { s.kind ^= 0400; }},
        {"size", [](FileStatus& s) { ++s.size; }},
        {"modification time", [](FileStatus& s) { ++s.modified; }},
        {"change time", [](FileStatus& s) { ++s.changed; }},
        {"name no longer looked at", [](FileStatus& s) { s = FileStatus{}; }},
    };
    KeptPatchFiles files;
    files.keep("t0.tpl", kept, 200 * second, block);
    ASSERT_NE(files.unchanged("t0.tpl", kept), nullptr);
    EXPECT_EQ(*files.unchanged("t0.tpl", kept), block);
    EXPECT_EQ(files.unchanged("t1.tpl", kept), nullptr);
    for (const Case& c : changes) {
        FileStatus now = kept;
        c.change(now);
        EXPECT_EQ(files.unchanged("t0.tpl", now), nullptr) << c.what;
    }
    files.forget("t0.tpl");
    EXPECT_EQ(files.unchanged("t0.tpl", kept), nullptr);
}

// A copy read within the clock's granularity of the file's last change may
// hold bytes that a change with the same stamp has since replaced.
TEST(KeptPatchFiles, RacyCopiesAreReadAgain) {
    const std::int64_t read = 1000 * second;
    struct Case {
        std::int64_t modified, changed;
        bool trusted;
    };
    const Case cases[] = {
        {read - window, read - window, true},
        {read - window + 1, read - window, false},
        {read - window, read - window + 1, false},
        {read - 10 * window, read - 1, false},
        {read, read, false},
        {read + second, read - 10 * window, false},  // stamped after the read began
    };
    for (const Case& c : cases) {
        KeptPatchFiles files;
        const FileStatus status = statusAt(c.modified, c.changed);
        files.keep("m.msk", status, read, block);
        EXPECT_EQ(files.unchanged("m.msk", status) != nullptr, c.trusted)
            << "modified " << read - c.modified << " ns and changed " << read - c.changed << " ns before the read";
    }
}

TEST(KeptPatchFiles, KeepingAgainReplacesTheCopy) {
    KeptPatchFiles files;
    const FileStatus first = statusAt(1 * second, 1 * second);
    const FileStatus second_ = statusAt(2 * second, 2 * second);
    files.keep("t0.tpl", first, 100 * second, block);
    files.keep("t0.tpl", second_, 100 * second, Bytes{'A', 'B', 'C', 'D'});
    EXPECT_EQ(files.unchanged("t0.tpl", first), nullptr);
    ASSERT_NE(files.unchanged("t0.tpl", second_), nullptr);
    EXPECT_EQ(*files.unchanged("t0.tpl", second_), (Bytes{'A', 'B', 'C', 'D'}));
}

// Copies are looked up from the one after the last found; a look in any
// other order, or for a name kept again or forgotten, still finds each
// copy, and only its own.
TEST(KeptPatchFiles, EveryCopyIsFoundInAnyOrder) {
    const FileStatus status = statusAt(1 * second, 1 * second);
    const std::vector<std::string> names{"t0.tpl", "t1.tpl", "t2.tpl", "m.msk"};
    const auto bytesOf = [](const std::string& name) { return Bytes(name.begin(), name.begin() + 2); };
    KeptPatchFiles files;
    for (const std::string& name : names) files.keep(name, status, 100 * second, bytesOf(name));
    const std::size_t orders[][6] = {{0, 1, 2, 3, 0, 1}, {3, 2, 1, 0, 3, 0}, {2, 2, 0, 3, 1, 1}};
    for (const auto& order : orders)
        for (std::size_t index : order) {
            const Bytes* copy = files.unchanged(names[index], status);
            ASSERT_NE(copy, nullptr) << names[index];
            EXPECT_EQ(*copy, bytesOf(names[index])) << names[index];
        }
    files.keep("t1.tpl", status, 100 * second, Bytes{'n', 'w'});
    files.forget("t2.tpl");
    EXPECT_EQ(files.unchanged("t2.tpl", status), nullptr);
    for (const std::string name : {"m.msk", "t0.tpl", "t1.tpl"}) {
        const Bytes* copy = files.unchanged(name, status);
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_EQ(*copy, name == "t1.tpl" ? (Bytes{'n', 'w'}) : bytesOf(name)) << name;
    }
}

// The loads through kept copies agree with plain loads over a generated
// sequence of changes to the files: rewrites with the size and times kept,
// other sizes, removals, files made old.
class KeptLoads : public testing::Test {
protected:
    PatchSet setOf(int variants) {
        PatchSet set;
        set.variantCount = static_cast<std::int16_t>(variants);
        set.blockLength = 4;
        set.templates.assign(static_cast<std::size_t>(variants), Bytes(4));
        set.mask.assign(4, 0);
        for (int n = 0; n < variants; ++n) {
            std::string name = "t";  // appended, not "t" + ...: a false -Wrestrict in MinGW's release builds
            name += std::to_string(n);
            set.templateFileNames.push_back(scratch.path(name));
        }
        set.maskFileName = scratch.path("m.msk");
        return set;
    }
    ScratchDir scratch;
};

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Rewritten in place with the same size and modification time, within a
// millisecond of the load: the file's change time is then most likely the
// same clock tick as before, and only the racy-timestamp rule sees the new
// bytes. (Where the tick has passed, the change time tells as well.)
TEST_F(KeptLoads, RewriteWithinAMillisecondIsSeen) {
    namespace fs = std::filesystem;
    PatchSet set = setOf(1);
    KeptPatchFiles copies;
    write(set.templateFileNames[0], "abcd");
    write(set.maskFileName, std::string(4, '\0'));
    for (int round = 0; round < 20; ++round) {
        const std::string bytes = round % 2 ? "abcd" : "wxyz";
        ASSERT_EQ(endOf(loadPatchFiles(set, copies)).code, -1);
        const auto before = fs::last_write_time(set.templateFileNames[0]);
        write(set.templateFileNames[0], bytes);
        fs::last_write_time(set.templateFileNames[0], before);
        ASSERT_EQ(endOf(loadPatchFiles(set, copies)).code, -1);
        EXPECT_EQ(set.templates[0], Bytes(bytes.begin(), bytes.end())) << "round " << round;
    }
}

// The copies serve: once the files' last change is the racy window behind
// a load, that load keeps trusted copies, which the next loads take instead
// of reading; a file changed since is read and kept racy again. The clock
// is the test's, moved on instead of waited for.
TEST_F(KeptLoads, CopiesServeOnceTheFilesHaveSettled) {
    PatchSet set = setOf(2);
    std::vector<std::string> names = set.templateFileNames;
    names.push_back(set.maskFileName);
    for (const std::string& name : names) write(name, "abcd");
    std::int64_t now = fileClockNow();
    KeptPatchFiles copies([&now] { return now; });
    const auto served = [&copies](const std::string& name) {
        return copies.unchanged(nativePath(name), fileStatus(nativePath(name))) != nullptr;
    };

    ASSERT_EQ(endOf(loadPatchFiles(set, copies)).code, -1);
    for (const std::string& name : names) EXPECT_FALSE(served(name)) << name << ": read just after its change";
    now += window;
    ASSERT_EQ(endOf(loadPatchFiles(set, copies)).code, -1);
    for (const std::string& name : names) EXPECT_TRUE(served(name)) << name << ": settled";

    write(names[1], "wxyz");
    now = fileClockNow();  // the real time again: the change is only just behind it
    ASSERT_EQ(endOf(loadPatchFiles(set, copies)).code, -1);
    EXPECT_EQ(set.templates[1], (Bytes{'w', 'x', 'y', 'z'}));
    EXPECT_FALSE(served(names[1]));
    EXPECT_TRUE(served(names[0]));
    EXPECT_TRUE(served(names[2]));
}

TEST_F(KeptLoads, AgreeWithPlainLoads) {
    namespace fs = std::filesystem;
    std::mt19937 random(26);
    PatchSet kept = setOf(3);
    PatchSet plain = setOf(3);
    KeptPatchFiles copies;
    std::vector<std::string> names = plain.templateFileNames;
    names.push_back(plain.maskFileName);
    for (const std::string& name : names) write(name, "abcd");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int step = 0; step < 300; ++step) {
        const std::string& name = names[random() % names.size()];
        std::string bytes(4, 'a');
        for (char& c : bytes) c = static_cast<char>('a' + random() % 3);
        std::error_code ignored;
        switch (random() % 8) {
        case 0:
            write(name, bytes.substr(0, random() % 4));
            break;
        case 1:
            fs::remove(name, ignored);
            break;
        case 2:
            fs::last_write_time(name, old, ignored);
            break;
        default: {  // in place, same size, the same modification time
            const auto before = fs::last_write_time(name, ignored);
            write(name, bytes);
            if (!ignored) fs::last_write_time(name, before, ignored);
            break;
        }
        }
        const EndSeen expected = endOf(loadPatchFiles(plain));
        const EndSeen got = endOf(loadPatchFiles(kept, copies));
        ASSERT_EQ(got.code, expected.code) << "step " << step;
        ASSERT_EQ(got.error, expected.error) << "step " << step;
        if (expected.code == -1) {
            ASSERT_EQ(kept.templates, plain.templates) << "step " << step;
            ASSERT_EQ(kept.mask, plain.mask) << "step " << step;
        }
        if (expected.code != -1)  // a stop ends a run: the next step starts from whole files
            for (const std::string& each : names) write(each, "abcd");
    }
}

}  // namespace
