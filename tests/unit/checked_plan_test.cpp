/*
 * Tests the digest and the plan text that rests on it. Sha256 is checked against known digests and
 * for input added in pieces. A CheckedPlan is then written by encodePlan and read back by
 * decodePlan, both for applying and for reverting, and expectSame compares the two field by field.
 * The remaining tests edit a good text in one place and expect it to be refused with the number of
 * the line at fault, so they depend on the exact layout that applyPlan() gives.
 */
#include "patch/checked_plan.h"
#include "patch/sha256.h"

#include <gtest/gtest.h>

#include <string>

using namespace vpatcher;

namespace {

// Digests from the published SHA-256 examples, and lengths around the
// 56-byte padding edge where a second block is needed.
TEST(Sha256, KnownDigests) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "sha256:248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "sha256:cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The length is printed instead of the text, as one case is a million characters long.
    for (const auto& c : cases) EXPECT_EQ(sha256Text(c.text.data(), c.text.size()), c.digest) << c.text.size();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string text;
    // As 7 is odd, the low byte of i * 7 repeats only after 256 steps. The 64-byte blocks
    // therefore differ from each other, and one that is lost or swapped changes the digest.
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7));
    const std::string whole = sha256Text(text.data(), text.size());
    // The cuts lie on both sides of the padding edge at 56 bytes and of the block edge at 64. A
    // cut at 0 adds an empty piece first, which must change nothing.
    for (std::size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
        Sha256 sum;
        sum.add(text.substr(0, cut));
        sum.add(text.substr(cut));
        EXPECT_EQ(sum.finishText(), whole) << cut;
    }
}

const std::string digestA = "sha256:" + std::string(64, 'a');
// Well formed like digestA, with 64 hex digits, but different, so a mix-up between the patch's
// digest and the first block's is noticed.
const std::string digestB = "sha256:" + std::string(63, '0') + "1";

// The damage tests count lines in the text of this plan and search it for its values, so a change
// here means going through their search texts and line numbers as well.
CheckedPlan applyPlan() {
    CheckedPlan plan;
    plan.patch = "/srv/patches/p.ini";
    plan.folder = "/opt/velmora";
    plan.digest = digestA;
    plan.rules = "a=b,*=x";
    PlannedTarget first{"/opt/velmora/bin/a.bin", {}};
    // Variant 0 was found and variant 1 is to be installed, which the text shows as the letters a
    // and b. The tab in the name must be escaped, or the line would gain a field.
    first.instances.push_back({5000, 0, "Alpha\tedition", digestB, 1, false, {}, 0});
    first.instances.push_back({7000, 2, "Gamma", digestA, noVariant, false, {}, 0});
    plan.targets.push_back(first);
    plan.targets.push_back({"/opt/velmora/odd\nname\\\x01.bin", {}});  // no instance
    return plan;
}

void expectSame(const CheckedPlan& a, const CheckedPlan& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.patch, b.patch);
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_EQ(a.rules, b.rules);
    // The sizes are asserted before the loops index both plans. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(a.targets.size(), b.targets.size());
    for (std::size_t t = 0; t < a.targets.size(); ++t) {
        EXPECT_EQ(a.targets[t].path, b.targets[t].path);
        ASSERT_EQ(a.targets[t].instances.size(), b.targets[t].instances.size());
        for (std::size_t i = 0; i < a.targets[t].instances.size(); ++i) {
            const PlannedInstance& x = a.targets[t].instances[i];
            const PlannedInstance& y = b.targets[t].instances[i];
            EXPECT_EQ(x.offset, y.offset);
            EXPECT_EQ(x.found, y.found);
            EXPECT_EQ(x.foundName, y.foundName);
            EXPECT_EQ(x.block, y.block);
            EXPECT_EQ(x.install, y.install);
            EXPECT_EQ(x.restore, y.restore);
            EXPECT_EQ(x.restoreBytes, y.restoreBytes);
            EXPECT_EQ(x.restoreMode, y.restoreMode);
        }
    }
}

TEST(CheckedPlan, ApplyAndRevertPlansReadBackExactly) {
    const CheckedPlan apply = applyPlan();
    const std::string text = encodePlan(apply, "made by a test\nsecond line");
    // A note of two lines gets a "# " before each, or the second would be read as a line of the
    // plan.
    EXPECT_EQ(text.substr(0, 30), "# made by a test\n# second line");
    const PlanReading read = decodePlan(text);
    ASSERT_TRUE(read.read) << read.line << ": " << read.fault;
    expectSame(read.plan, apply);

    CheckedPlan revert = apply;
    revert.kind = PlanKind::Revert;
    revert.rules.clear();
    revert.targets.pop_back();
    // In a revert plan an instance installs no variant and carries the bytes and mode to put back.
    // The newline among the bytes does no harm, as they are written in hex, as 000aff.
    for (PlannedInstance& instance : revert.targets[0].instances) {
        instance.install = noVariant;
        instance.restore = true;
        instance.restoreBytes = {0x00, 0x0a, 0xff};
        instance.restoreMode = 0444;
    }
    const PlanReading back = decodePlan(encodePlan(revert));
    ASSERT_TRUE(back.read) << back.line << ": " << back.fault;
    expectSame(back.plan, revert);
}

TEST(CheckedPlan, CarriageReturnsAndCommentsAreRead) {
    std::string text = encodePlan(applyPlan());
    std::string crlf;
    for (char c : text) {
        // Puts a carriage return before each newline, as an editor on Windows may do when it saves
        // the plan.
        if (c == '\n') crlf += "\r";
        crlf += c;
    }
    EXPECT_TRUE(decodePlan("# note\n\n" + crlf).read);
}

// Every way a plan can be damaged, cut short or edited wrongly is refused
// with the line it happened on.
TEST(CheckedPlan, DamagedPlansAreRefused) {
    const std::string good = encodePlan(applyPlan());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
    } cases[] = {
        {"empty", "", 0},
        {"other version", replaced("vpatcher plan 1", "vpatcher plan 2"), 1},
        {"cut inside a line", good.substr(0, good.size() - 3), 11},
        {"no end line", good.substr(0, good.find("end\t")), 0},
        {"end miscounts", replaced("end\t2\t2", "end\t2\t1"), 11},
        {"end miscounts the targets", replaced("end\t2\t2", "end\t3\t2"), 11},
        {"text after the end", good + "target\t/x\n", 12},
        {"unknown kind", replaced("kind\tapply", "kind\tmerge"), 2},
        {"bad digest", replaced(digestA + "\n", "sha256:12\n"), 5},
        {"bad action", replaced("\tb\n", "\tk\n"), 8},
        {"letter beyond j", replaced("\ta\tAlpha", "\tm\tAlpha"), 8},
        {"negative offset", replaced("\t5000\t", "\t-5\t"), 8},
        {"restore in an apply plan", replaced("\tb\n", "\trestore\t00\t0644\n"), 8},
        {"instance of another target", replaced("instance\t/opt/velmora/bin/a.bin\t5000", "instance\t/x\t5000"), 8},
        {"raw control byte in a path", replaced("patch\t/srv", "patch\t\x01/srv"), 3},
        {"unknown line", replaced("end\t", "extra\tline\nend\t"), 11},
    };
    for (const auto& c : cases) {
        const PlanReading read = decodePlan(c.text);
        EXPECT_FALSE(read.read) << c.name;
        EXPECT_EQ(read.line, c.line) << c.name << ": " << read.fault;
        // The wording is left open here, but a refusal without a reason would be a failure.
        EXPECT_FALSE(read.fault.empty()) << c.name;
    }
}

TEST(CheckedPlan, DamagedRestoresAreRefused) {
    CheckedPlan revert = applyPlan();
    revert.kind = PlanKind::Revert;
    for (PlannedTarget& target : revert.targets)
        for (PlannedInstance& instance : target.instances) {
            instance.install = noVariant;
            instance.restore = true;
            instance.restoreBytes = {0x00, 0x0a, 0xff};
            instance.restoreMode = 0644;
        }
    const std::string good = encodePlan(revert);
    // Makes sure the undamaged text is read, so that the refusals below are caused by the edits.
    ASSERT_TRUE(decodePlan(good).read);
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } cases[] = {
        {"mode beyond the permission bits", "\t000aff\t0644\n", "\t000aff\t010000\n"},
        {"mode not octal", "\t000aff\t0644\n", "\t000aff\t0648\n"},
        {"bytes not hex", "\t000aff\t0644\n", "\t000afg\t0644\n"},
        {"bytes of odd length", "\t000aff\t0644\n", "\t000af\t0644\n"},
        {"an action in a revert plan", "\trestore\t000aff\t0644\n", "\tb\n"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, std::string(c.from).size(), c.to);
        const PlanReading read = decodePlan(text);
        EXPECT_FALSE(read.read) << c.name;
        EXPECT_EQ(read.line, 7u) << c.name << ": " << read.fault;
    }
    // The upper edge itself, with the set-user, set-group and sticky bits, is still accepted.
    revert.targets[0].instances[0].restoreMode = 07777;
    EXPECT_TRUE(decodePlan(encodePlan(revert)).read);
}

}  // namespace
