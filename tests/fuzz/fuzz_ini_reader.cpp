// Any bytes as a patch INI file: the reader must take them without a crash,
// and whatever it stores must be a value the file's syntax can produce, the
// same on a second load into the same store, and the same again when an
// observer listens, whose account of the file must add up.

#include "fuzz_check.h"
#include "ini/ini_observer.h"
#include "ini/ini_reader.h"
#include "ini/key_store.h"
#include "ini/key_table.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

namespace fs = std::filesystem;

// One scratch file per process, removed at exit.
struct ScratchFile {
    fs::path path;
    ScratchFile() {
        std::random_device random;
        path = fs::temp_directory_path() / ("vpatcher-fuzz-ini-" + std::to_string(random()) + ".ini");
    }
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

const fs::path& scratchPath() {
    static ScratchFile file;
    return file.path;
}

// What every getter gives for every key, in a form that can be compared.
struct Snapshot {
    std::vector<int> results;
    std::vector<std::string> texts;
    std::vector<std::uint16_t> numbers;
    bool operator==(const Snapshot&) const = default;
};

constexpr std::uint16_t untouched = 0xBEEF;
const std::string untouchedText = "\x01untouched";

Snapshot checkStore(const KeyStore& store) {
    Snapshot snapshot;
    FUZZ_CHECK(store.keyCount == 26);
    FUZZ_CHECK(store.loaded == 1);
    for (std::int16_t key = 0; key < store.keyCount; ++key) {
        const std::size_t slot = static_cast<std::size_t>(key);
        const ValueType type = store.keyTypes[slot];
        const std::string& name = store.keyNames[slot];

        std::string text = untouchedText;
        std::uint16_t integer = untouched, boolean = untouched;
        const int gotString = store.getString(key, text);
        const int gotInteger = store.getInteger(key, integer);
        const int gotBoolean = store.getBoolean(key, boolean);

        // A getter of another type never answers, and a failed one leaves
        // the destination alone.
        FUZZ_CHECK(gotString == 0 || gotString == 1);
        FUZZ_CHECK(gotInteger == 0 || gotInteger == 1);
        FUZZ_CHECK(gotBoolean == 0 || gotBoolean == 1);
        if (type != ValueType::String) FUZZ_CHECK(gotString == 0);
        if (type != ValueType::Integer) FUZZ_CHECK(gotInteger == 0);
        if (type != ValueType::Boolean) FUZZ_CHECK(gotBoolean == 0);
        if (!gotString) FUZZ_CHECK(text == untouchedText);
        if (!gotInteger) FUZZ_CHECK(integer == untouched);
        if (!gotBoolean) FUZZ_CHECK(boolean == untouched);
        FUZZ_CHECK(store.present[slot] == static_cast<std::uint16_t>(gotString + gotInteger + gotBoolean));

        if (gotString) {
            // A value lies inside one entry of at most 2560 characters, after
            // its "[", key and "=", and before its "]"; line breaks, carriage
            // returns, brackets, NUL and the end-of-file byte cannot be in it.
            FUZZ_CHECK(text.size() + name.size() <= entryLimit - 3);
            for (char c : text) {
                FUZZ_CHECK(c != '\n' && c != '\r' && c != '[' && c != ']' && c != '\0' && c != 26);
            }
        }
        if (gotBoolean) FUZZ_CHECK(boolean == 0 || boolean == 1);

        snapshot.results.push_back(gotString | gotInteger << 1 | gotBoolean << 2);
        snapshot.texts.push_back(text);
        snapshot.numbers.push_back(static_cast<std::uint16_t>(integer ^ boolean));
    }
    return snapshot;
}

// Records what the reader tells, and checks each report on its own.
struct RecordingObserver : IniObserver {
    std::size_t lastLine = 0;
    std::size_t lineLimit = 1;  // line breaks in the input, plus 1
    std::size_t entries = 0;
    std::size_t verdicts = 0;   // stored, unknown or rejected: one per entry
    std::vector<std::string> lastStored = std::vector<std::string>(26, untouchedText);

    void line(std::size_t number) {
        FUZZ_CHECK(number >= 1 && number <= lineLimit);
    }
    void entryRead(std::size_t number, std::string_view key, std::string_view value, EntryEnd) override {
        line(number);
        FUZZ_CHECK(number >= lastLine);  // read strictly forward
        lastLine = number;
        FUZZ_CHECK(key.size() <= keyLimit && key.find('=') == std::string_view::npos);
        FUZZ_CHECK(key.size() + value.size() <= entryLimit - 2);
        FUZZ_CHECK(verdicts == entries);  // the previous entry got its verdict
        ++entries;
    }
    void entryVoid(std::size_t number, VoidReason, std::string_view text) override {
        line(number);
        FUZZ_CHECK(!text.empty() && text[0] == '[' && text.size() <= entryLimit);
    }
    void lineSkipped(std::size_t number, std::string_view text) override {
        line(number);
        FUZZ_CHECK(text.find('[') != std::string_view::npos);
    }
    void valueStored(std::size_t number, std::int16_t key, const KeyValue& value) override {
        verdict(number, key);
        lastStored[static_cast<std::size_t>(key)] =
            value.tag == ValueType::String ? value.payload : std::to_string(value.number);
    }
    void keyUnknown(std::size_t number, std::string_view) override { verdict(number, 0); }
    void valueRejected(std::size_t number, std::int16_t key, ConversionFault fault) override {
        verdict(number, key);
        FUZZ_CHECK(fault != ConversionFault::None);
    }
    void verdict(std::size_t number, std::int16_t key) {
        FUZZ_CHECK(number == lastLine && key >= 0 && key < 26);
        ++verdicts;
        FUZZ_CHECK(verdicts == entries);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& path = scratchPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }

    KeyStore store(patchKeyTable);
    IniReader reader;
    FUZZ_CHECK(reader.load(store, path.string()) == 1);
    const Snapshot first = checkStore(store);

    // Loading again starts from an empty store and reads the same.
    FUZZ_CHECK(reader.load(store, path.string()) == 1);
    FUZZ_CHECK(checkStore(store) == first);

    // With an observer: the same store, and its last stored value of each
    // key is the one the store holds.
    RecordingObserver observer;
    observer.lineLimit = 1 + static_cast<std::size_t>(std::count(data, data + size, '\n'));
    IniReader observed;
    observed.observer = &observer;
    KeyStore observedStore(patchKeyTable);
    FUZZ_CHECK(observed.load(observedStore, path.string()) == 1);
    FUZZ_CHECK(checkStore(observedStore) == first);
    FUZZ_CHECK(observer.verdicts == observer.entries);
    for (std::int16_t key = 0; key < observedStore.keyCount; ++key) {
        const std::size_t slot = static_cast<std::size_t>(key);
        const std::string& recorded = observer.lastStored[slot];
        std::string text;
        std::uint16_t number = 0;
        if (observedStore.getString(key, text)) {
            FUZZ_CHECK(recorded == text);
        } else if (observedStore.getInteger(key, number) || observedStore.getBoolean(key, number)) {
            FUZZ_CHECK(recorded == std::to_string(number));
        } else {
            FUZZ_CHECK(recorded == untouchedText);
        }
    }

    store.clear();
    for (std::int16_t key = 0; key < store.keyCount; ++key) FUZZ_CHECK(store.present[static_cast<std::size_t>(key)] == 0);
    return 0;
}
