/*
 * Turns what IniReader tells its observer into items and hands them on one at a time, keeping
 * none. summarizeItems does the first reading and records, for each key, how often and where it
 * was set, plus a count and a digest of all items. visitItems reads the file again, needs that
 * summary to tell overridden values from standing ones, and compares count and digest to see
 * whether the file still reads the same. The item handed on is reused for the next, so a callback
 * must copy what it wants to keep.
 */
#include "analysis/reader_items.h"

#include "ini/ini_reader.h"
#include "words/ascii.h"

#include <memory>
#include <utility>

namespace vpatcher {

namespace {

// A key without its blanks, in upper case: "Title " and "TITLE" meet.
std::string looseForm(std::string_view key) {
    std::string form;
    for (char c : key)
        if (c != ' ' && c != '\t') form.push_back(asciiUpper(c));
    return form;
}

// FNV-1a over everything the reader tells, lengths included.
class Digest {
public:
    void add(std::string_view bytes) {
        // Without the length, "ab" followed by "c" would feed the same bytes as "a" followed by
        // "bc".
        number(bytes.size());
        for (char c : bytes) byte(static_cast<unsigned char>(c));
    }
    void number(std::uint64_t value) {
        // Takes eight bytes, lowest first, so the digest depends neither on the machine's byte
        // order nor on the width of the type passed in.
        for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(value >> (8 * i)));
    }
    std::uint64_t value() const { return value_; }

private:
    void byte(unsigned char c) {
        value_ ^= c;
        value_ *= 0x100000001b3u;
    }
    std::uint64_t value_ = 0xcbf29ce484222325u;
};

// Turns what the reader tells into items and hands each one on as soon as
// it is complete: an entry once the loader has said what became of it.
class ItemFeed : public IniObserver {
public:
    using Done = std::function<void(ReaderItem&)>;

    // The key names are held by reference and must outlive the feed. looseNames_ keeps their
    // order, so that an index into one fits the other.
    ItemFeed(const std::vector<std::string>& keyNames, Done done) : done_(std::move(done)), keyNames_(keyNames) {
        for (const std::string& name : keyNames) looseNames_.push_back(looseForm(name));
    }

    std::size_t count() const { return count_; }
    std::uint64_t digest() const { return digest_.value(); }

    // Does not finish the item: that is left to valueStored, keyUnknown or valueRejected,
    // whichever follows. Void entries and skipped lines get no such verdict and are finished at
    // once.
    void entryRead(std::size_t line, std::string_view key, std::string_view value, EntryEnd end) override {
        start(ReaderItem::Kind::Entry, line);
        item_.key = key;
        item_.value = value;
        item_.end = end;
        digest_.add(key);
        digest_.add(value);
        digest_.number(static_cast<std::uint64_t>(end));
    }

    void entryVoid(std::size_t line, VoidReason why, std::string_view text) override {
        start(ReaderItem::Kind::VoidEntry, line);
        item_.text = text;
        item_.voidReason = why;
        digest_.add(text);
        digest_.number(static_cast<std::uint64_t>(why));
        finish();
    }

    void lineSkipped(std::size_t line, std::string_view text) override {
        start(ReaderItem::Kind::SkippedLine, line);
        item_.text = text;
        digest_.add(text);
        finish();
    }

    // The loader speaks of the entry read last.
    void valueStored(std::size_t, std::int16_t key, const KeyValue& value) override {
        item_.fate = ReaderItem::Fate::Stored;
        item_.keyNumber = key;
        item_.stored = value;
        finishEntry();
    }

    void keyUnknown(std::size_t, std::string_view) override {
        item_.fate = ReaderItem::Fate::UnknownKey;
        std::string form = looseForm(item_.key);
        // A key of blanks alone has an empty form and is near to nothing. Otherwise " Title"
        // becomes "TITLE" and gets the key name as the list spells it.
        if (!form.empty())
            for (std::size_t n = 0; n < looseNames_.size(); ++n)
                if (looseNames_[n] == form) item_.nearestKey = keyNames_[n];
        finishEntry();
    }

    void valueRejected(std::size_t, std::int16_t key, ConversionFault why) override {
        item_.fate = ReaderItem::Fate::NotConverted;
        item_.keyNumber = key;
        item_.fault = why;
        finishEntry();
    }

private:
    // One item object serves them all, so that its buffers are kept.
    void start(ReaderItem::Kind kind, std::size_t line) {
        item_.kind = kind;
        item_.line = line;
        item_.key.clear();
        item_.value.clear();
        item_.end = EntryEnd::Bracket;
        item_.fate = ReaderItem::Fate::Stored;
        // Stays -1 for an entry whose key is unknown; summarizeItems tests for that before it uses
        // the number as an index.
        item_.keyNumber = -1;
        item_.stored = KeyValue{};
        item_.overriddenBy = 0;
        item_.outOfRange = item_.unused = false;
        item_.fault = ConversionFault::None;
        item_.nearestKey.clear();
        item_.text.clear();
        item_.voidReason = VoidReason::NoEquals;
        digest_.number(static_cast<std::uint64_t>(kind));
        digest_.number(line);
    }

    // The fate enters the digest before the callback runs. visitItems changes Stored to Overridden
    // in its callback, and if that were digested, the second reading could not match the first.
    void finishEntry() {
        digest_.number(static_cast<std::uint64_t>(item_.fate));
        digest_.number(static_cast<std::uint64_t>(item_.keyNumber));
        digest_.number(static_cast<std::uint64_t>(item_.fault));
        finish();
    }

    void finish() {
        ++count_;
        done_(item_);
    }

    Done done_;
    const std::vector<std::string>& keyNames_;
    std::vector<std::string> looseNames_;
    ReaderItem item_;
    std::size_t count_ = 0;
    Digest digest_;
};

// A reader of its own that runs ahead to the values stored for one key, so
// that an overridden value can name the entry that overrides it without any
// item being kept.
class StoreScout : public IniObserver {
public:
    StoreScout(const std::string& path, std::int16_t key) : store_(patchKeyTable), key_(key) {
        // Set before start, so that a value told of during start is counted as well.
        reader_.observer = this;
        more_ = reader_.start(store_, path) == 1;
    }

    // The line of the key's nth stored value, counted from 1 and asked for in
    // rising order; 0 when the file holds fewer.
    std::size_t lineOf(std::size_t nth) {
        while (seen_ < nth && more_) more_ = reader_.loadNext(store_) == 1;
        // Only the line of the latest store is kept, so asking for one already passed gives 0 as
        // well.
        return seen_ == nth ? line_ : 0;
    }

    void valueStored(std::size_t line, std::int16_t key, const KeyValue&) override {
        if (key != key_) return;
        ++seen_;
        line_ = line;
    }

private:
    KeyStore store_;
    IniReader reader_;
    std::int16_t key_;
    bool more_ = false;
    std::size_t seen_ = 0;
    std::size_t line_ = 0;
};

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = asciiUpper(c);
    return result;
}

}  // namespace

// When the load fails, items and digest stay at their defaults, while key details gathered up to
// then remain in the summary.
bool summarizeItems(KeyStore& store, const std::string& path, ReaderSummary& summary) {
    summary = ReaderSummary{};
    summary.keys.resize(store.keyNames.size());
    std::vector<std::string> openings;  // "[KEY", as a skipped line may hold it
    for (const std::string& name : store.keyNames) openings.push_back("[" + name);
    std::string upperText;

    ItemFeed feed(store.keyNames, [&](ReaderItem& item) {
        if (item.kind == ReaderItem::Kind::Entry) {
            // Holds for stored and for rejected values, so lastEntry may name an entry that set
            // nothing. Later entries overwrite earlier ones.
            if (item.keyNumber >= 0) {
                KeySummary& key = summary.keys[static_cast<std::size_t>(item.keyNumber)];
                key.lastEntry = item.line;
                if (item.fate == ReaderItem::Fate::Stored) ++key.stores;
                if (item.fate == ReaderItem::Fate::NotConverted) {
                    key.rejectedLine = item.line;
                    key.rejectedFault = item.fault;
                }
            } else if (!item.nearestKey.empty()) {
                KeySummary& key = summary.keys[static_cast<std::size_t>(store.findKey(item.nearestKey))];
                key.nearLine = item.line;
                key.nearKey = item.key;
            }
            return;
        }
        upperText = upperCase(item.text);
        // The search goes on after a hit, because one line can hold the openings of several keys
        // and is then noted for each.
        for (std::size_t n = 0; n < openings.size(); ++n) {
            if (upperText.find(openings[n]) == std::string::npos) continue;
            summary.keys[n].holdingLine = item.line;
            summary.keys[n].holdingKind = item.kind;
        }
    });
    IniReader reader;
    reader.observer = &feed;
    if (reader.load(store, path) != 1) return false;
    summary.items = feed.count();
    summary.digest = feed.digest();
    return true;
}

bool visitItems(const Report& report, const std::function<void(const ReaderItem&)>& visit) {
    const ReaderSummary& summary = report.reader;
    const MissingEntry& missing = report.patchSet.missing;
    // If the number of variants is itself the missing entry, the 0 put in its place below would
    // make every variant's key look unused.
    const bool countKnown = missing.key != keyNrFiles;
    const int variantCount = report.patchSet.variantCount.value_or(0);
    std::vector<std::size_t> stores(summary.keys.size(), 0);
    std::vector<std::unique_ptr<StoreScout>> scouts(summary.keys.size());
    bool alike = true;

    ItemFeed feed(report.keyNames, [&](ReaderItem& item) {
        if (item.kind == ReaderItem::Kind::Entry && item.fate == ReaderItem::Fate::Stored) {
            const std::size_t slot = static_cast<std::size_t>(item.keyNumber);
            const std::size_t nth = ++stores[slot];
            // With three stores in the summary, the first is overridden by the second and the
            // second by the third, while the third stands.
            if (nth < summary.keys[slot].stores) {
                item.fate = ReaderItem::Fate::Overridden;
                // Made only once a key has an overridden value, then kept: nth rises, so one pass
                // through the file serves all of that key's entries.
                if (!scouts[slot]) scouts[slot] = std::make_unique<StoreScout>(report.patchPath, item.keyNumber);
                item.overriddenBy = scouts[slot]->lineOf(nth + 1);
                // The summary promised a later store that is no longer found, so the file has
                // changed.
                if (item.overriddenBy == 0) alike = false;
            } else {
                const int key = item.keyNumber;
                const bool variantKey =
                    (key >= keyDesig(0) && key <= keyDesig(9)) || (key >= keyFile(0) && key <= keyFile(9));
                // Tells the two ranges apart by the file keys having the higher numbers. For other
                // keys the result means nothing, and variantKey keeps it from being used.
                const int variant = key >= keyFile(0) ? key - keyFile(0) : key - keyDesig(0);
                item.outOfRange = missing.outOfRange && key == missing.key;
                // With a count of 2, entries for variants 0 and 1 are used and those for 2 to 9
                // are not.
                item.unused = countKnown && variantKey && variant >= variantCount;
            }
        }
        visit(item);
    });
    KeyStore store(patchKeyTable);
    IniReader reader;
    reader.observer = &feed;
    // A file that no longer loads counts as changed for the caller, just like one that reads
    // differently.
    if (reader.load(store, report.patchPath) != 1) return false;
    return alike && feed.count() == summary.items && feed.digest() == summary.digest;
}

}  // namespace vpatcher
