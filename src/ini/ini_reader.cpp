/*
 * Reads a patch INI file as "[key=value]" entries and stores their converted values. load calls
 * start once and then loadNext until it returns 0; each loadNext takes one entry from readEntry,
 * finds its key in the store and converts the value by that key's type. Void entries, unknown keys
 * and unusable values do not end the loading, and an observer, when set, is told of them.
 * entryLine_, set at the "[", serves the later reports on the same entry.
 */
#include "ini/ini_reader.h"

#include "ini/converters.h"

#include <new>

namespace vpatcher {

namespace {

// A void entry's key never reached its "=": any "=" before a NUL byte then
// stands beyond the key's limit.
VoidReason keyFault(std::string_view text) {
    // Without a NUL byte find returns npos, and substr keeps the whole text.
    std::string_view scanned = text.substr(0, text.find('\0'));
    return scanned.find('=') == std::string_view::npos ? VoidReason::NoEquals : VoidReason::KeyTooLong;
}

}  // namespace

bool IniReader::collectEntry(std::string& key, std::string& value) {
    char text[entryLimit];
    std::size_t length = 0;
    text[length++] = '[';
    bool closed = false;
    while (length < entryLimit && !closed) {
        int c = stream.get();
        if (c == TextFile::endOfInput) {
            // End of input closes an entry as "]" does, so a last entry without its bracket still
            // counts.
            closed = true;
        } else if (c == '\n') {
            // Entries may span lines; the breaks are not part of them.
        } else if (c == '[') {
            // readEntry must meet this "[" again; otherwise the next entry would be skipped as an
            // ordinary line.
            stream.unget();  // it starts the next entry
            closed = true;
        } else {
            text[length++] = static_cast<char>(c);
            closed = c == ']';
        }
    }
    // A "]" in the buffer's last place has set closed, so only an entry still open when the buffer
    // is full is cut.
    bool cut = !closed;

    // The key runs to the first "=" within its 31 characters.
    std::size_t equals = 0;
    // Index 0 holds the "[", so 0 can stand for "not found". An "=" at index 1 gives an empty key,
    // and one at keyLimit + 1 ends the longest key allowed.
    for (std::size_t i = 1; i < length && i <= keyLimit + 1 && text[i] != '\0'; ++i) {
        if (text[i] == '=') {
            equals = i;
            break;
        }
    }
    if (equals == 0) {
        if (observer) observer->entryVoid(entryLine_, keyFault({text, length}), {text, length});
        return false;
    }

    std::size_t end = equals + 1;
    while (end < length && text[end] != ']' && text[end] != '\0') ++end;
    // The value also reaches the end of the text when input ended or a "[" followed. Those entries
    // are whole, so cut must be tested too.
    if (end == length && cut) {  // the value ran into the entry limit
        if (observer) observer->entryVoid(entryLine_, VoidReason::CutAtLimit, {text, length});
        return false;
    }

    key.assign(text + 1, equals - 1);
    value.assign(text + equals + 1, end - equals - 1);
    if (observer) {
        EntryEnd how = cut                                  ? EntryEnd::Cut
                       : text[length - 1] == ']'            ? EntryEnd::Bracket
                       : stream.ended() || stream.failed() ? EntryEnd::EndOfInput
                                                            : EntryEnd::NextEntry;
        observer->entryRead(entryLine_, key, value, how);
    }
    return true;
}

void IniReader::skipLine(int first) {
    // Not an entry: the line is dropped in pieces of this size, each piece's
    // end read as if a line began there.
    if (!observer) {
        stream.ignoreLine(entryLimit - 1);
        return;
    }
    // Taken before the rest is dropped, as the stream may stand on another line afterwards.
    std::size_t line = stream.line();
    // readEntry has already taken this character from the stream, so the observer's text starts
    // with it.
    std::string dropped(1, static_cast<char>(first));
    stream.ignoreLine(entryLimit - 1, &dropped);
    if (dropped.find('[') != std::string::npos) observer->lineSkipped(line, dropped);
}

int IniReader::readEntry(std::string& key, std::string& value) {
    for (;;) {
        int c = stream.get();
        if (c == '[') {
            entryLine_ = stream.line();
            // Reading resumes right behind the entry. "[A=1][B=2]" gives two entries, but in
            // "[A=1] [B=2]" the blank makes the rest a skipped line.
            if (collectEntry(key, value)) return 1;
        } else if (c != '\n' && c != TextFile::endOfInput) {
            skipLine(c);
        }
        // Tested after the entry was handed over, so one that ends with the input is still
        // delivered and the next call returns 0.
        if (stream.ended() || stream.failed()) return 0;
    }
}

namespace {

// The value converted by the key's type; false when it does not convert.
bool convertValue(ValueType type, const std::string& text, KeyValue& converted) {
    std::string buffer;
    std::uint16_t number = 0;
    switch (type) {
    case ValueType::String:
        if (!convertString(text, buffer)) return false;
        converted = KeyValue::fromText(type, buffer);
        return true;
    case ValueType::ByteList:
        if (!convertByteList(text, buffer)) return false;
        converted = KeyValue::fromText(type, buffer);
        return true;
    case ValueType::Boolean:
        if (!convertBoolean(text, number)) return false;
        break;
    case ValueType::Integer:
        if (!convertInteger(text, number)) return false;
        break;
    }
    // Only Boolean and Integer get here; the text types have returned already.
    converted = KeyValue::fromNumber(type, number);
    return true;
}

}  // namespace

int IniReader::start(KeyStore& store, const std::string& path) {
    // Discarding first means that a path that cannot be opened leaves no values of an earlier load
    // behind.
    store.discardValues();
    return stream.open(path) ? 1 : 0;
}

int IniReader::loadNext(KeyStore& store) {
    if (!readEntry(key_, value_)) {
        stream.close();
        store.loaded = 1;
        return 0;
    }
    std::int16_t number = store.findKey(key_);
    if (number < 0) {
        if (observer) observer->keyUnknown(entryLine_, key_);
        // 1 means that reading goes on, not that a value was stored.
        return 1;
    }
    const ValueType type = store.keyTypes[static_cast<std::size_t>(number)];
    KeyValue converted;
    if (convertValue(type, value_, converted)) {
        // The observer is told first, because the move below gives the value away.
        if (observer) observer->valueStored(entryLine_, number, converted);
        store.storeValue(number, std::move(converted));
    } else if (observer) {
        // The text is converted a second time, only to learn the reason.
        observer->valueRejected(entryLine_, number, conversionFault(type, value_));
    }
    return 1;
}

int IniReader::load(KeyStore& store, const std::string& path) {
    if (!start(store, path)) return 0;
    while (loadNext(store)) {
    }
    return 1;
}

}  // namespace vpatcher
