/*
 * Turns a RollbackRecord into checksummed text and back, and keeps that text on disk so that a
 * block's old bytes outlast a crash. RollbackFile::store encodes the record and writes it beside
 * the target or, failing that, in the user's state folder under the target's volume and file
 * number. find looks in the same places in the same order, read fetches the text, and
 * decodeRollback decides whether it is whole. RunMarker keeps its file in the state folder too.
 * Both classes remember the path between calls, so remove acts on what an earlier store, find or
 * create left there.
 */
#include "patch/rollback_record.h"

#include "patch/change_line.h"
#include "platform/environment.h"
#include "platform/fault_injection.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "words/hex.h"

#include <charconv>
#include <chrono>
#include <random>

namespace vpatcher {

namespace {

constexpr std::string_view suffix = ".vpatcher-rollback";
// Must stay as long as groupHeader: decodeRollback skips header.size() characters whichever of the
// two it met.
constexpr std::string_view header = "vpatcher rollback 1\n";
// The same with the run marker of a run of several blocks.
constexpr std::string_view groupHeader = "vpatcher rollback 2\n";
constexpr std::string_view markerSuffix = ".vpatcher-run";
// The largest text a record of a 32767-byte block can have, with room.
constexpr std::size_t largestRecord = 1u << 18;

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned, so that a byte above 127 is not sign-extended into the upper bits of the hash. The
    // multiplication wraps modulo 2^64, as FNV-1a intends.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool bytesOf(std::string_view text, Bytes& bytes) {
    std::optional<Bytes> read = bytesFromHex(text);
    if (!read) return false;
    bytes = std::move(*read);
    return true;
}

// The number must fill the text: "12x", " 12" and an empty text are refused, because from_chars
// has to stop exactly at the end. A value too large for Number is refused as well.
template <typename Number>
bool numberOf(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end && !text.empty();
}

// Takes the line "key value" off the front of text.
bool field(std::string_view& text, std::string_view key, std::string_view& value) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    // The key must be followed by a space, so "size" does not match a line "sizes 4". On a
    // mismatch text stays as it was; an empty value after the space is accepted.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
    value = line.substr(key.size() + 1);
    text.remove_prefix(end + 1);
    return true;
}

std::optional<std::string> stateFolder() {
    std::optional<std::string> base = userStateFolder();
    if (!base) return std::nullopt;
    return *base + nativePath("/vpatcher/rollback");
}

// The record of a group's further blocks in one target (slot 1, 2, ...)
// carries its number.
std::string slotText(int slot) {
    if (slot == 0) return {};
    std::string text = ".";  // appended to: g++ 12 takes "." + string for an overlapping copy
    text += std::to_string(slot);
    return text;
}

std::string besideName(const TargetPath& target, int slot) {
    return target.native + std::string(suffix) + slotText(slot);
}

// The slot comes before the suffix here but after it in besideName: volume 5, file 77, slot 1
// gives 5-77.1.vpatcher-rollback. isRollbackName accepts both forms.
std::string stateName(const FileIdentity& identity, int slot) {
    return nativePath("/") + std::to_string(identity.volume) + "-" + std::to_string(identity.file) +
           slotText(slot) + std::string(suffix);
}

// Writes the text as a new file at path and makes it and its name durable.
bool writeDurably(const std::string& path, const std::string& folder, const std::string& text) {
    NewFile file;
    if (!file.create(path)) return false;
    std::string reason;
    // The file is finished before its folder is synced: the folder holds the name, and without
    // that sync a power loss could leave durable contents that no name leads to. If a step fails
    // the file is removed, so that a partial one is not found later as a record.
    if (!file.write(reinterpret_cast<const unsigned char*>(text.data()), text.size()) || !file.finish() ||
        !syncFolder(folder)) {
        removeFile(path, reason);
        return false;
    }
    return true;
}

}  // namespace

std::string encodeRollback(const RollbackRecord& record) {
    // The fields follow in the order decodeRollback takes them; a change here needs the same
    // change there.
    std::string text(record.group.empty() ? header : groupHeader);
    text += "identity " + std::to_string(record.identity.volume) + " " + std::to_string(record.identity.file) + "\n";
    text += "offset " + std::to_string(record.offset) + "\n";
    text += "size " + std::to_string(record.size) + "\n";
    char mode[16];
    // Octal, so 420 is written as 644. The largest 32-bit value has 11 octal digits, so the buffer
    // of 16 cannot be too small and the error can be ignored.
    auto [end, error] = std::to_chars(mode, mode + sizeof mode, record.mode, 8);
    static_cast<void>(error);
    text += "mode " + std::string(mode, end) + "\n";
    text += "found " + std::to_string(record.found) + "\n";
    text += "chosen " + std::to_string(record.chosen) + "\n";
    text += "before " + hexText(record.before) + "\n";
    text += "after " + hexText(record.after) + "\n";
    // Escaped because a field ends at its line break; decodeRollback reverses it.
    if (!record.group.empty()) text += "group " + escapeField(record.group) + "\n";
    char sum[17];
    const std::uint64_t hash = fnv1a(text);
    // Highest digit first: the shift runs from 60 for i = 0 down to 0 for i = 15, which gives the
    // 16 digits decodeRollback insists on.
    for (int i = 0; i < 16; ++i) sum[i] = hexDigit(static_cast<unsigned>(hash >> (60 - 4 * i)));
    sum[16] = '\0';
    return text + "checksum " + sum + "\n";
}

std::optional<RollbackRecord> decodeRollback(std::string_view text) {
    // The last occurrence, since a group's path could contain the same word. The hash covers what
    // stands before it, and nothing may follow its line, so a text cut short anywhere fails.
    const std::size_t sumAt = text.rfind("checksum ");
    const bool grouped = text.substr(0, groupHeader.size()) == groupHeader;
    if ((!grouped && text.substr(0, header.size()) != header) || sumAt == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(sumAt);
    std::string_view value;
    std::uint64_t sum = 0;
    if (!field(rest, "checksum", value) || !rest.empty() || value.size() != 16 || !numberOf(value, sum, 16) ||
        sum != fnv1a(text.substr(0, sumAt)))
        return std::nullopt;

    RollbackRecord record;
    rest = text.substr(header.size(), sumAt - header.size());
    std::string_view identity, offset, size, mode, found, chosen, before, after;
    if (!field(rest, "identity", identity) || !field(rest, "offset", offset) || !field(rest, "size", size) ||
        !field(rest, "mode", mode) || !field(rest, "found", found) || !field(rest, "chosen", chosen) ||
        !field(rest, "before", before) || !field(rest, "after", after))
        return std::nullopt;
    std::string_view group;
    if (grouped && (!field(rest, "group", group) || !unescapeField(group, record.group) || record.group.empty()))
        return std::nullopt;
    if (!rest.empty()) return std::nullopt;
    const std::size_t space = identity.find(' ');
    // Not stored in the text: a record that names a volume and file number has a known identity.
    record.identity.known = true;
    // Beyond the syntax, the values must fit together: both blocks equally long and not empty, and
    // the block inside the file. Offset 100 with 16 bytes needs a size of at least 116.
    if (space == std::string_view::npos || !numberOf(identity.substr(0, space), record.identity.volume) ||
        !numberOf(identity.substr(space + 1), record.identity.file) || !numberOf(offset, record.offset) ||
        !numberOf(size, record.size) || !numberOf(mode, record.mode, 8) || !numberOf(found, record.found) ||
        !numberOf(chosen, record.chosen) || !bytesOf(before, record.before) || !bytesOf(after, record.after) ||
        record.before.size() != record.after.size() || record.before.empty() || record.offset < 0 ||
        record.offset + static_cast<std::int64_t>(record.before.size()) > record.size)
        return std::nullopt;
    return record;
}

bool isRollbackName(std::string_view name) {
    // NAME.vpatcher-rollback, or NAME.vpatcher-rollback.N for a further block.
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    // The number counts only behind a dot: "a.vpatcher-rollback.12" is cut to
    // "a.vpatcher-rollback" and accepted, "a.2" is cut to "a" and refused, and "file7" is refused
    // at once.
    if (end < name.size()) {
        if (end == 0 || name[end - 1] != '.') return false;
        name = name.substr(0, end - 1);
    }
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool RollbackFile::store(const TargetPath& target, const RollbackRecord& record, int slot) {
    const std::string text = encodeRollback(record);
    path_ = besideName(target, slot);
    folder_ = folderOf(target.native);
    if (writeDurably(path_, folder_, text)) {
        traceStep("rollback stored");
        return true;
    }
    // A folder the user may not write: the state folder keeps it.
    std::string reason;
    std::optional<std::string> state = stateFolder();
    if (state && makeDirectories(*state, reason)) {
        path_ = *state + stateName(record.identity, slot);
        folder_ = *state;
        if (writeDurably(path_, folder_, text)) {
            traceStep("rollback stored");
            return true;
        }
    }
    // With no path kept, a later remove has nothing to do and succeeds.
    path_.clear();
    return false;
}

bool RollbackFile::remove() {
    if (path_.empty()) return true;
    std::string reason;
    // The folder is synced so that the removal itself outlasts a power loss; otherwise the record
    // could reappear after the installation was complete. On failure path_ is kept.
    if (!removeFile(path_, reason) || !syncFolder(folder_)) return false;
    traceStep("rollback removed");
    path_.clear();
    return true;
}

bool RollbackFile::canStore(const TargetPath& target) {
    // The two places store tries, in its order; the second is the state folder, which RunMarker
    // shares.
    return mayCreateIn(folderOf(target.native)) || RunMarker::canCreate();
}

bool RunMarker::canCreate() {
    std::string reason;
    std::optional<std::string> state = stateFolder();
    // Makes the state folder where needed, so the answer concerns the folder create will write in.
    return state && makeDirectories(*state, reason) && mayCreateIn(*state);
}

bool RunMarker::create() {
    std::string reason;
    std::optional<std::string> state = stateFolder();
    if (!state || !makeDirectories(*state, reason)) return false;
    // A name no other run has: the time to the nanosecond and a random number.
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The time is taken once before the loop; a fresh random number sets the attempts apart.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string name = nativePath("/run-") +
                                 std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
                                 "-" + std::to_string(random()) + std::string(markerSuffix);
        if (writeDurably(*state + name, *state, "vpatcher run\n")) {
            // Set only after the marker is durable, so remove after a failed create does nothing.
            path_ = *state + name;
            folder_ = *state;
            return true;
        }
    }
    return false;
}

bool RunMarker::remove() {
    if (path_.empty()) return true;
    std::string reason;
    if (!removeFile(path_, reason) || !syncFolder(folder_)) return false;
    traceStep("run marker removed");
    path_.clear();
    return true;
}

bool RollbackFile::find(const TargetPath& target, InputFile& file, int slot) {
    path_ = besideName(target, slot);
    folder_ = folderOf(target.native);
    if (pathKind(path_) == PathKind::File) return true;
    std::optional<std::string> state = stateFolder();
    if (state && isDirectory(*state)) {
        // Where the name's status tells the file's volume and number, it
        // costs less than an open; the caller opens the file if it needs it.
        const FileStatus status = fileStatus(target.native);
        FileIdentity identity;
        // A zero volume or file number counts as not told, and the target is opened to ask for its
        // identity instead.
        if (status.known && status.volume != 0 && status.file != 0)
            identity = FileIdentity{true, status.volume, status.file};
        else if (file.openToMakeWritable(target.native))
            identity = file.identity();
        if (identity.known) {
            path_ = *state + stateName(identity, slot);
            folder_ = *state;
            if (pathKind(path_) == PathKind::File) return true;
        }
    }
    path_.clear();
    return false;
}

bool RollbackFile::read(std::string& text) const {
    InputFile file;
    if (path_.empty() || !file.open(path_)) return false;
    // Room for the largest record first, then cut to what was read. The contents are not judged
    // here; that is left to decodeRollback.
    text.assign(largestRecord, '\0');
    const std::size_t got = file.read(reinterpret_cast<unsigned char*>(text.data()), text.size());
    text.resize(got);
    return !file.failed();
}

}  // namespace vpatcher
