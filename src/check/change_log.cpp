#include "check/change_log.h"

#include "check/findings.h"
#include "check/plan.h"
#include "platform/binary_file.h"
#include "platform/console.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vpatcher {

namespace {

// No record line is longer: nine fields, two of them 32767 bytes in hex.
constexpr std::size_t lineLimit = std::size_t{1} << 20;

// One line of the record as read: its fields, or why it is not a record line.
struct LoggedChange {
    std::size_t line = 0;
    std::string fault;  // not empty: the line is malformed
    std::string path;   // as the run printed it
    std::int64_t offset = 0;
    VariantIndex found = noVariant;
    VariantIndex installed = noVariant;
    std::string foundName;
    std::string installedName;
    Bytes before;
    Bytes after;
};

enum class Status {
    Holds,       // holds what was installed: the plan reverts it
    NoChange,    // holds what was installed, which is what it held before
    Undone,      // holds what it held before the change again
    Changed,     // holds something else
    Superseded,  // a later line records a change of the same block
    Missing,
    Short,
    Unreadable,
    Malformed,
    OtherPatch,
    NotATarget,
    Ambiguous,
    Unreported,  // holds what was installed, but the run reports no instance there
};

const char* statusWord(Status status) {
    switch (status) {
    case Status::Holds: return "holds";
    case Status::NoChange: return "no-change";
    case Status::Undone: return "undone";
    case Status::Changed: return "changed";
    case Status::Superseded: return "superseded";
    case Status::Missing: return "missing";
    case Status::Short: return "short";
    case Status::Unreadable: return "unreadable";
    case Status::Malformed: return "malformed";
    case Status::OtherPatch: return "other-patch";
    case Status::NotATarget: return "not-a-target";
    case Status::Ambiguous: return "ambiguous";
    case Status::Unreported: return "unreported";
    }
    return "malformed";
}

struct LineStatus {
    Status status = Status::Malformed;
    std::string detail;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 2026-12-24T08:40:00Z, the year with four digits or more.
bool isUtcTime(const std::string& text) {
    std::size_t year = 0;
    while (year < text.size() && isDigit(text[year])) ++year;
    if (year < 4) return false;
    const std::string rest = text.substr(year);
    const char* shape = "-dd-ddTdd:dd:ddZ";
    if (rest.size() != 16) return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (shape[i] == 'd' ? !isDigit(rest[i]) : rest[i] != shape[i]) return false;
    return true;
}

std::optional<std::int64_t> decimal(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<Bytes> fromHex(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (isDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

VariantIndex letterOf(const std::string& text) {
    return text.size() == 1 && text[0] >= 'a' && text[0] <= 'z' && text[0] != 'x' ? text[0] - 'a' : noVariant;
}

LoggedChange readLine(std::size_t number, std::string text) {
    LoggedChange change;
    change.line = number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (text.empty()) {
        change.fault = "an empty line";
        return change;
    }
    if (fields.size() != 9) {
        change.fault = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                       " separated by tabs, not 9";
        return change;
    }
    std::optional<std::int64_t> offset = decimal(fields[2]);
    std::optional<Bytes> before = fromHex(fields[7]);
    std::optional<Bytes> after = fromHex(fields[8]);
    change.found = letterOf(fields[3]);
    change.installed = letterOf(fields[5]);
    if (!isUtcTime(fields[0]))
        change.fault = "the time " + quoted(fields[0]) + " is not a UTC time such as 2026-12-24T08:40:00Z";
    else if (fields[1].empty())
        change.fault = "no target path";
    else if (!offset)
        change.fault = "the offset " + quoted(fields[2]) + " is not a decimal number";
    else if (change.found == noVariant)
        change.fault = "the variant found, " + quoted(fields[3]) + ", is not a variant letter";
    else if (change.installed == noVariant)
        change.fault = "the variant installed, " + quoted(fields[5]) + ", is not a variant letter";
    else if (!before)
        change.fault = "the bytes before are not hexadecimal bytes";
    else if (!after)
        change.fault = "the bytes after are not hexadecimal bytes";
    else if (before->size() != after->size())
        change.fault = "the bytes before and after differ in length";
    if (!change.fault.empty()) return change;
    change.path = fields[1];
    change.offset = *offset;
    change.foundName = fields[4];
    change.installedName = fields[6];
    change.before = std::move(*before);
    change.after = std::move(*after);
    return change;
}

// Every line of the record; false when it cannot be read, with why.
bool readRecord(const std::string& path, std::vector<LoggedChange>& changes, std::string& fault) {
    InputFile file;
    if (!file.open(path)) {
        fault = "cannot open change record " + shown(path, 200, false) +
                causeAside({file.openFailure(), file.openFailureText()});
        return false;
    }
    std::vector<unsigned char> buffer(65536);
    std::string line;
    bool tooLong = false;
    auto finish = [&] {
        if (tooLong) {
            LoggedChange change;
            change.line = changes.size() + 1;
            change.fault = "longer than any line of a change record";
            changes.push_back(std::move(change));
        } else {
            changes.push_back(readLine(changes.size() + 1, std::move(line)));
        }
        line.clear();
        tooLong = false;
    };
    while (std::size_t got = file.read(buffer.data(), buffer.size())) {
        for (std::size_t i = 0; i < got; ++i) {
            const char c = static_cast<char>(buffer[i]);
            if (c == '\n') {
                finish();
            } else if (line.size() < lineLimit) {
                line.push_back(c);
            } else {
                tooLong = true;
            }
        }
    }
    if (file.failed()) {
        fault = "cannot read change record " + shown(path, 200, false);
        return false;
    }
    if (!line.empty() || tooLong) finish();
    return true;
}

std::string designationOf(const PatchSet& set, VariantIndex variant) {
    return shownName(set.designations[static_cast<std::size_t>(variant)]);
}

// Why a well-formed line cannot be of this patch; empty when it can.
std::string otherPatch(const PatchSet& set, const LoggedChange& change) {
    for (VariantIndex variant : {change.found, change.installed})
        if (variant >= set.variantCount)
            return "variant " + answerLetter(variant) + " is beyond NR_FILES " + std::to_string(set.variantCount);
    if (designationOf(set, change.found) != change.foundName)
        return "variant " + answerLetter(change.found) + " is " + quoted(designationOf(set, change.found)) +
               " here, not " + quoted(change.foundName);
    if (designationOf(set, change.installed) != change.installedName)
        return "variant " + answerLetter(change.installed) + " is " + quoted(designationOf(set, change.installed)) +
               " here, not " + quoted(change.installedName);
    if (change.after.size() != static_cast<std::size_t>(set.blockLength))
        return "its blocks hold " + std::to_string(change.after.size()) + " bytes, not LENGTH " +
               std::to_string(set.blockLength);
    return {};
}

std::string blockAt(const LoggedChange& change) {
    return change.path + " at offset " + std::to_string(change.offset);
}

}  // namespace

int writeRevertPlan(const std::string& logPath, const std::string& patchPath) {
    std::vector<LoggedChange> changes;
    std::string fault;
    if (!readRecord(logPath, changes, fault)) {
        console::writeError("vpatch-check: " + fault + "\n");
        return planUsage;
    }

    PlanRun run;
    if (Stop stop = run.prepare(patchPath); stop.stopped()) return noPlan(stop);
    if (Stop stop = run.run(); stop.stopped()) return noPlan(stop);
    const PatchSet& set = run.set();
    const std::vector<TargetReport>& targets = run.targets();

    // The answers in run order, and where each reported instance stands.
    std::vector<VariantIndex> answers;
    std::map<std::pair<std::size_t, std::int64_t>, std::size_t> menuAt;
    for (std::size_t n = 0; n < targets.size(); ++n)
        for (const InstanceReport& instance : targets[n].instances) {
            menuAt[{n, instance.offset}] = answers.size();
            answers.push_back(noVariant);
        }

    std::vector<LineStatus> statuses(changes.size());
    // The lines of each block of a target, in record order.
    std::map<std::pair<std::size_t, std::int64_t>, std::vector<std::size_t>> blocks;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const LoggedChange& change = changes[i];
        LineStatus& status = statuses[i];
        if (!change.fault.empty()) {
            status = {Status::Malformed, change.fault};
            continue;
        }
        if (std::string why = otherPatch(set, change); !why.empty()) {
            status = {Status::OtherPatch, blockAt(change) + ": recorded for another patch: " + why};
            continue;
        }
        std::vector<std::size_t> named;
        for (std::size_t n = 0; n < targets.size(); ++n)
            if (targets[n].shown == change.path) named.push_back(n);
        if (named.size() > 1) {
            status = {Status::Ambiguous, blockAt(change) + ": " + std::to_string(named.size()) +
                                             " targets are shown by that name: left"};
            continue;
        }
        if (named.empty()) {
            InputFile probe;
            if (!probe.open(givenTargetPath(change.path).native))
                status = {Status::Missing, blockAt(change) + ": the target cannot be opened" +
                                               causeAside({probe.openFailure(), probe.openFailureText()}) + ": left"};
            else
                status = {Status::NotATarget, blockAt(change) + ": not among the files that DEST_MASK " +
                                                  shownName(run.selection().destMask) + " matches now: left"};
            continue;
        }
        blocks[{named.front(), change.offset}].push_back(i);
    }

    for (const auto& [place, lines] : blocks) {
        // Earlier lines of a block: a later one changed it again.
        for (std::size_t k = 0; k + 1 < lines.size(); ++k)
            statuses[lines[k]] = {Status::Superseded, blockAt(changes[lines[k]]) + ": line " +
                                                          std::to_string(changes[lines[k + 1]].line) +
                                                          " changed the same block again"};
        // Where the block's changes began, as far as each one changed what
        // the one before it had installed.
        std::size_t first = lines.size() - 1;
        while (first > 0 && changes[lines[first - 1]].after == changes[lines[first]].before) --first;
        const LoggedChange& last = changes[lines.back()];
        LineStatus& status = statuses[lines.back()];

        InputFile file;
        if (!file.open(run.paths()[place.first].native)) {
            status = {Status::Missing, blockAt(last) + ": the target cannot be opened" +
                                           causeAside({file.openFailure(), file.openFailureText()}) + ": left"};
            continue;
        }
        Bytes now(last.after.size());
        const bool positioned = file.seek(last.offset);
        const std::size_t got = positioned ? file.read(now.data(), now.size()) : 0;
        if (file.failed() || !positioned) {
            status = {Status::Unreadable, blockAt(last) + ": the target cannot be read: left"};
            continue;
        }
        if (got < now.size()) {
            status = {Status::Short, blockAt(last) + ": the file ends before the block does (LENGTH " +
                                         std::to_string(set.blockLength) + "): left"};
            continue;
        }
        // The latest installation of the block that it still holds.
        std::optional<std::size_t> holding;
        for (std::size_t k = lines.size(); k-- > first;)
            if (now == changes[lines[k]].after) {
                holding = lines[k];
                break;
            }
        const bool alone = lines.size() - first == 1;  // one change, not a chain of them
        const std::string before = alone ? " before" : " before line " + std::to_string(changes[lines[first]].line);
        const VariantIndex earlier = changes[lines[first]].found;
        if (now == changes[lines[first]].before) {
            if (holding)
                status = {Status::NoChange, blockAt(last) + ": holds " + variantNamed(set, last.installed) +
                                                " as installed, the bytes it held" + before + ": nothing to revert"};
            else
                status = {Status::Undone, blockAt(last) + ": holds the bytes it held" + before +
                                              " again: nothing to revert"};
        } else if (!holding) {
            status = {Status::Changed, blockAt(last) +
                                           ": holds neither what was installed nor what it held before: left"};
        } else if (const auto menu = menuAt.find(place); menu == menuAt.end()) {
            status = {Status::Unreported, blockAt(last) + ": holds " +
                                              variantNamed(set, changes[*holding].installed) +
                                              " as installed, but the run reports no instance there: left"};
        } else {
            answers[menu->second] = earlier;
            const std::string installed = variantNamed(set, changes[*holding].installed);
            status = {Status::Holds,
                      blockAt(last) + ": holds " + installed +
                          (alone ? " as installed over " + variantNamed(set, earlier) + ": the plan puts " +
                                     answerLetter(earlier) + " back"
                                 : " as line " + std::to_string(changes[*holding].line) +
                                       " installed it: the plan puts " + variantNamed(set, earlier) + " back, found" +
                                       before)};
        }
    }

    std::string plan = "y\n";
    std::size_t installs = 0, targetsChanged = 0;
    std::size_t menu = 0;
    for (const TargetReport& target : targets) {
        bool changed = false;
        for (std::size_t k = 0; k < target.instances.size(); ++k, ++menu) {
            plan += answerLetter(answers[menu]) + "\n";
            if (answers[menu] != noVariant) {
                ++installs;
                changed = true;
            }
        }
        targetsChanged += changed;
    }
    std::string report;
    const std::string log = shown(logPath, 200, false);
    for (std::size_t i = 0; i < changes.size(); ++i)
        report += log + ":" + std::to_string(changes[i].line) + ": " + statusWord(statuses[i].status) + ": " +
                  statuses[i].detail + "\n";
    report += planSummary(answers.size(), installs, targetsChanged, targets.size());
    return writePlan(plan, report);
}

}  // namespace vpatcher
