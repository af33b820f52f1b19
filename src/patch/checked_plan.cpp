/*
 * Writes a checked plan as text and reads it back strictly, and computes the digest that binds a
 * plan to its patch. encodePlan emits the head in a fixed order, then each target with its
 * instances, then a line that counts them. decodePlan walks the same order with a PlanPart as its
 * state: readHeadLine advances it through the head, and the body takes target and instance lines
 * until the end line. The first fault stops the reading, and the plan counts as usable when `read`
 * is set.
 */
#include "patch/checked_plan.h"

#include "patch/change_line.h"
#include "patch/sha256.h"
#include "platform/binary_file.h"
#include "words/hex.h"
#include "words/menu_letters.h"

#include <charconv>

namespace vpatcher {

namespace {

// Compared with the whole line in reading, so a change in the layout of the text needs a new
// number here.
constexpr std::string_view planHeader = "vpatcher plan 1";

// Returns at least one field, even for an empty line, so callers may use front() unchecked. The
// views point into the line.
std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// The number must fill the whole field: "12a" stops early and fails, and so does a value too large
// for the type. A minus sign passes for signed types, so callers check the range themselves.
template <typename Number>
bool planNumber(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end && !text.empty();
}

// NR_FILES is at most 10: variants a to j.
constexpr int planLetters = 10;

// A variant letter a to j; noVariant for anything else.
VariantIndex planVariant(std::string_view text) {
    const int variant = text.size() == 1 ? variantOfLetter(text[0]) : -1;
    return variant < 0 || variant >= planLetters ? noVariant : static_cast<VariantIndex>(variant);
}

// Digests are compared as text, so upper-case digits are refused: they would make an equal digest
// look different. The full length is 7 + 64 = 71 characters.
bool isPlanDigest(std::string_view text) {
    constexpr std::string_view prefix = "sha256:";
    if (text.size() != prefix.size() + 64 || text.substr(0, prefix.size()) != prefix) return false;
    for (char c : text.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string octalMode(std::uint32_t mode) {
    // A 32-bit value has at most 11 octal digits, so the conversion cannot run out of room and its
    // error needs no handling.
    char text[16];
    auto [end, error] = std::to_chars(text, text + sizeof text, mode, 8);
    static_cast<void>(error);
    // One zero is put in front whatever follows: 0644 gives "0644", 04755 gives "04755" and 0
    // gives "00". Reading in base 8 ignores it.
    std::string bits(1, '0');
    bits.append(text, end);
    return bits;
}

// `restore` is looked at first, because a revert's instance leaves `install` at noVariant and
// would otherwise be written as "x".
std::string actionWord(const PlannedInstance& instance) {
    if (instance.restore) return "restore";
    return instance.install == noVariant ? "x" : variantLetter(instance.install);
}

std::string encodePlan(const CheckedPlan& plan, std::string_view comment) {
    std::string text;
    // Each line of the comment gets its own "# ", so that no part of it can be read as a plan
    // line: "a\nb" gives "# a" and "# b". A line end at the very end adds no empty comment line.
    for (std::size_t start = 0; start < comment.size();) {
        const std::size_t end = comment.find('\n', start);
        const std::string_view line = comment.substr(start, end == std::string_view::npos ? end : end - start);
        text += "# " + std::string(line) + "\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    text += std::string(planHeader) + "\n";
    text += std::string("kind\t") + (plan.kind == PlanKind::Apply ? "apply" : "revert") + "\n";
    text += "patch\t" + escapeField(plan.patch) + "\n";
    text += "folder\t" + escapeField(plan.folder) + "\n";
    text += "digest\t" + plan.digest + "\n";
    if (plan.kind == PlanKind::Apply) text += "rules\t" + escapeField(plan.rules) + "\n";
    std::size_t instances = 0;
    for (const PlannedTarget& target : plan.targets) {
        // The path is repeated on each instance line, and readInstanceLine uses that to check that
        // the instance still follows its own target.
        const std::string path = escapeField(target.path);
        text += "target\t" + path + "\n";
        for (const PlannedInstance& instance : target.instances) {
            text += "instance\t" + path + "\t" + std::to_string(instance.offset) + "\t" + variantLetter(instance.found) +
                    "\t" + escapeField(instance.foundName) + "\t" + instance.block + "\t" + actionWord(instance);
            if (instance.restore) {
                text += '\t';
                text += hexText(instance.restoreBytes);
                text += '\t';
                text += octalMode(instance.restoreMode);
            }
            text += "\n";
            ++instances;
        }
    }
    // The counts let decodePlan notice a removed or added line: one target with two instances ends
    // in "end", 1 and 2.
    return text + "end\t" + std::to_string(plan.targets.size()) + "\t" + std::to_string(instances) + "\n";
}

namespace {

// What the next line has to be. The head parts follow one another in this order, Body covers the
// targets up to the end line, and in Done nothing but comments and empty lines may follow.
enum class PlanPart { Header, Kind, Patch, Folder, Digest, Rules, Body, Done };

// A line of the key `wanted` and one field, unescaped into `into` unless that is null.
bool oneField(const std::vector<std::string_view>& fields, std::string_view wanted, std::string* into) {
    // The key alone, without a tab, is one field and fails, while a key with an empty field
    // passes. Callers that need a value test for that.
    if (fields.front() != wanted || fields.size() != 2) return false;
    return into == nullptr || unescapeField(fields[1], *into);
}

// One line of the plan's head, which moves `next` on; the fault when it is
// not the line expected there.
std::optional<std::string> readHeadLine(PlanPart& next, std::string_view line,
                                        const std::vector<std::string_view>& fields, CheckedPlan& plan) {
    switch (next) {
    case PlanPart::Header:
        if (line != planHeader) return "not a vpatcher plan of version 1";
        next = PlanPart::Kind;
        break;
    case PlanPart::Kind:
        // The kind must be known before the digest line, because it decides there whether a rules
        // line follows.
        if (line == "kind\tapply")
            plan.kind = PlanKind::Apply;
        else if (line == "kind\trevert")
            plan.kind = PlanKind::Revert;
        else
            return "expected \"kind\" apply or revert";
        next = PlanPart::Patch;
        break;
    case PlanPart::Patch:
        if (!oneField(fields, "patch", &plan.patch) || plan.patch.empty()) return "expected \"patch\" and a path";
        next = PlanPart::Folder;
        break;
    case PlanPart::Folder:
        if (!oneField(fields, "folder", &plan.folder) || plan.folder.empty())
            return "expected \"folder\" and a path";
        next = PlanPart::Digest;
        break;
    case PlanPart::Digest:
        // The field is taken raw, without unescaping, since the digest check leaves no room for a
        // backslash.
        if (!oneField(fields, "digest", nullptr) || !isPlanDigest(fields[1])) return "expected \"digest\" sha256:...";
        plan.digest = std::string(fields[1]);
        next = plan.kind == PlanKind::Apply ? PlanPart::Rules : PlanPart::Body;
        break;
    case PlanPart::Rules:
        // Empty rules are allowed, so there is no test for it as there is with the paths.
        if (!oneField(fields, "rules", &plan.rules)) return "expected \"rules\"";
        next = PlanPart::Body;
        break;
    // decodePlan handles both of these itself and does not call here for them.
    case PlanPart::Body:
    case PlanPart::Done:
        break;
    }
    return std::nullopt;
}

// One instance line, added to the plan's last target; the fault when it is none.
std::optional<std::string> readInstanceLine(const std::vector<std::string_view>& fields, CheckedPlan& plan) {
    if (plan.targets.empty()) return "an instance before any target";
    // An instance has seven fields, or nine when the action is "restore", which brings the bytes
    // and the permission bits along.
    const bool restore = fields.size() == 9 && fields[6] == "restore";
    if (fields.size() != (restore ? 9u : 7u)) return "an instance line of the wrong shape";
    std::string path;
    PlannedInstance instance;
    // Compared after unescaping with the target read last. An instance moved under another target,
    // or whose target line has gone, is found out here.
    if (!unescapeField(fields[1], path) || path != plan.targets.back().path)
        return "an instance of another target than the one before it";
    if (!planNumber(fields[2], instance.offset) || instance.offset < 0)
        return "not an offset: " + std::string(fields[2]);
    instance.found = planVariant(fields[3]);
    if (instance.found == noVariant || !unescapeField(fields[4], instance.foundName)) return "not a variant found";
    if (!isPlanDigest(fields[5])) return "not a block digest";
    instance.block = std::string(fields[5]);
    // One plan does not mix the two kinds: a revert needs "restore" on each instance, and an apply
    // refuses it.
    if (restore != (plan.kind == PlanKind::Revert))
        return plan.kind == PlanKind::Revert ? "a revert plan only restores"
                                             : "an apply plan installs a variant or leaves it";
    if (restore) {
        std::optional<Bytes> bytes = bytesFromHex(fields[7]);
        if (!bytes || !planNumber(fields[8], instance.restoreMode, 8) || instance.restoreMode > 07777)
            return "not the bytes and the permission bits to restore";
        instance.restore = true;
        instance.restoreBytes = std::move(*bytes);
    } else if (fields[6] != "x") {
        // "x" needs no branch, as `install` already starts as noVariant. Any other word that is no
        // letter a to j is a fault, so a typing error is not taken for "leave it".
        instance.install = planVariant(fields[6]);
        if (instance.install == noVariant) return "not an action: " + std::string(fields[6]);
    }
    plan.targets.back().instances.push_back(std::move(instance));
    return std::nullopt;
}

}  // namespace

// Text cut off at any point is refused: inside a line the line end is missing, between lines the
// end line is. After a fault `plan` holds what was read so far and `read` stays false.
PlanReading decodePlan(std::string_view text) {
    PlanReading reading;
    CheckedPlan& plan = reading.plan;
    auto fail = [&](std::size_t line, std::string fault) {
        reading.line = line;
        reading.fault = std::move(fault);
        return reading;
    };
    PlanPart next = PlanPart::Header;
    std::size_t number = 0;
    std::size_t instances = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // `number` counts the finished lines, so the one that breaks off is the next.
        if (end == std::string_view::npos) return fail(number + 1, "the plan ends inside a line: it is cut short");
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Skipped in every state but still counted, so that the line given in a fault matches what
        // an editor shows.
        if (line.empty() || line.front() == '#') continue;
        if (next == PlanPart::Done) return fail(number, "text after the end line");
        const std::vector<std::string_view> fields = tabFields(line);
        const std::string_view key = fields.front();
        if (next != PlanPart::Body) {
            if (std::optional<std::string> fault = readHeadLine(next, line, fields, plan)) return fail(number, *fault);
            continue;
        }
        if (key == "target") {
            PlannedTarget target;
            if (!oneField(fields, "target", &target.path) || target.path.empty())
                return fail(number, "expected \"target\" and a path");
            plan.targets.push_back(std::move(target));
        } else if (key == "instance") {
            if (std::optional<std::string> fault = readInstanceLine(fields, plan)) return fail(number, *fault);
            ++instances;
        } else if (key == "end") {
            // Compared as text with the numbers encodePlan would write, so "02" does not stand for
            // 2.
            if (fields.size() != 3 || fields[1] != std::to_string(plan.targets.size()) ||
                fields[2] != std::to_string(instances))
                return fail(number, "the end line does not count the lines before it: the plan is not whole");
            next = PlanPart::Done;
        } else {
            return fail(number, "unknown line \"" + std::string(key) + "\"");
        }
    }
    if (next != PlanPart::Done) return fail(0, "no end line: the plan is cut short");
    reading.read = true;
    return reading;
}

// The order of the parts, INI file, templates, mask, belongs to the digest. Changing it would make
// existing plans fail the comparison.
bool patchDigest(const std::string& iniPath, const PatchSet& set, std::string& digest) {
    Sha256 sum;
    InputFile file;
    if (!file.open(iniPath)) return false;
    // Each part with its length first, so that no two sets of files give
    // the same stream.
    auto part = [&sum](const unsigned char* data, std::size_t size) {
        // The parts "ab" and "c" go in as "2\nab1\nc", while "a" and "bc" give "1\na2\nbc".
        // Without the lengths both would be "abc".
        const std::string length = std::to_string(size) + "\n";
        sum.add(length);
        sum.add(data, size);
    };
    Bytes ini;
    unsigned char buffer[65536];
    while (std::size_t got = file.read(buffer, sizeof buffer)) ini.insert(ini.end(), buffer, buffer + got);
    // The loop above ends on 0 bytes, which can mean the end or a failure. Without this test a
    // half-read INI file would get a digest.
    if (file.failed()) return false;
    part(ini.data(), ini.size());
    for (const Bytes& pattern : set.templates) part(pattern.data(), pattern.size());
    part(set.mask.data(), set.mask.size());
    digest = sum.finishText();
    return true;
}

}  // namespace vpatcher
