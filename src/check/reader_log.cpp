/*
 * Turns the INI reader's events into records: an entry, a void entry or a skipped line appends
 * one, and the loader's later verdict on an entry is written into the last record. That verdict
 * must therefore arrive before the next append.
 */
#include "check/reader_log.h"

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

}  // namespace

void ReaderLog::entryRead(std::size_t line, std::string_view key, std::string_view value, EntryEnd end) {
    ReaderRecord record;
    record.kind = ReaderRecord::Kind::Entry;
    record.line = line;
    record.key = key;
    record.value = value;
    record.end = end;
    records_.push_back(std::move(record));
}

void ReaderLog::entryVoid(std::size_t line, VoidReason why, std::string_view text) {
    ReaderRecord record;
    record.kind = ReaderRecord::Kind::VoidEntry;
    record.line = line;
    record.text = text;
    record.voidReason = why;
    records_.push_back(std::move(record));
}

void ReaderLog::lineSkipped(std::size_t line, std::string_view text) {
    ReaderRecord record;
    record.kind = ReaderRecord::Kind::SkippedLine;
    record.line = line;
    record.text = text;
    records_.push_back(std::move(record));
}

// The loader speaks of the entry read last, which is the last record.
void ReaderLog::valueStored(std::size_t, std::int16_t key, const KeyValue& value) {
    ReaderRecord& record = records_.back();
    record.fate = ReaderRecord::Fate::Stored;
    record.keyNumber = key;
    record.stored = value;
    std::size_t slot = static_cast<std::size_t>(key);
    // The key number is the index, so it must not be negative. A first key of 5 grows the table to
    // 6 slots, all none.
    if (lastStored_.size() <= slot) lastStored_.resize(slot + 1, none);
    if (lastStored_[slot] != none) {
        ReaderRecord& earlier = records_[lastStored_[slot]];
        earlier.fate = ReaderRecord::Fate::Overridden;
        earlier.overriddenBy = record.line;
    }
    lastStored_[slot] = records_.size() - 1;
}

void ReaderLog::keyUnknown(std::size_t, std::string_view) {
    records_.back().fate = ReaderRecord::Fate::UnknownKey;
}

void ReaderLog::valueRejected(std::size_t, std::int16_t key, ConversionFault why) {
    ReaderRecord& record = records_.back();
    record.fate = ReaderRecord::Fate::NotConverted;
    record.keyNumber = key;
    record.fault = why;
}
