/*
 * Builds indented JSON text from a sequence of calls and escapes strings so that arbitrary bytes
 * still give valid JSON. Each value or key first passes through beforeValue, which settles commas
 * and line breaks from two pieces of state: a stack with one flag per open container, set once it
 * has an item, and a mark that a key awaits its value. Callers must therefore pair each opening
 * with its close and follow each key with one value. A member whose text is not UTF-8 gets a
 * second member with its bytes in hex.
 */
#include "check/json_writer.h"

#include "words/hex.h"
#include "words/shown_text.h"

namespace vpatcher {

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8Length(std::string_view text) {
    // Byte 0 is read without a check, so the text must not be empty; later bytes are tested
    // against the length.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i, unsigned char lowest, unsigned char highest) {
        return i < text.size() && byte(i) >= lowest && byte(i) <= highest;
    };
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // C0 and C1 are refused because they could only begin overlong forms. C3 A9 gives 2; C3 alone
    // gives 0.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // From 90 after F0 there are no overlong forms, and up to 8F after F4 nothing lies beyond
        // U+10FFFF.
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) && continuation(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Has room for two hex digits only, so the value must be below 0x100; higher bits would be lost in
// the cast.
void appendCodePoint(std::string& out, unsigned value) {
    out += "\\u00";
    appendHexByte(out, static_cast<unsigned char>(value));
}

// Printable ASCII that stands in a JSON string as it is.
bool plain(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

}  // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8Length(text.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string hexBytes(std::string_view bytes) { return hexText(bytes); }

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        // Most texts are plain: their runs go in at once.
        std::size_t run = i;
        while (run < text.size() && plain(text[run])) ++run;
        out.append(text.substr(i, run - i));
        i = run;
        if (i == text.size()) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = utf8Length(text.substr(i));
        // A byte outside valid UTF-8 is written as the code point of the same number, FF as
        // U+00FF. Once decoded it looks like a real U+00FF, which is why text also writes the raw
        // bytes. Only one byte is skipped, so a valid sequence right after it is still found.
        if (length == 0) {
            appendCodePoint(out, c);
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // What gets here is 0x7F or a control byte without a short escape above.
            if (isControlByte(c))
                appendCodePoint(out, c);
            else
                out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    return out + "\"";
}

// Two spaces for each open container; close pops its level first, so the bracket lines up with the
// line that opened it.
void JsonWriter::newLine() {
    out_.push_back('\n');
    out_.append(2 * hasItems_.size(), ' ');
}

void JsonWriter::beforeValue() {
    // A value after its key stays on that line and takes no comma, as the key has already placed
    // it.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItems_.empty()) return;  // the document itself
    if (hasItems_.back()) out_.push_back(',');
    hasItems_.back() = true;
    newLine();
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_.push_back(bracket);
    hasItems_.push_back(false);
}

// Needs an open container. One without items closes on the same line, as {} or [].
void JsonWriter::close(char bracket) {
    bool items = hasItems_.back();
    hasItems_.pop_back();
    if (items) newLine();
    out_.push_back(bracket);
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += jsonString(name) + ": ";
    afterKey_ = true;
    key_ = name;
}

void JsonWriter::text(std::string_view value) {
    // Must be read before beforeValue clears the mark. Inside an array there is no name to extend,
    // so no hex is added there.
    const bool member = afterKey_;
    beforeValue();
    out_ += jsonString(value);
    if (member && !isUtf8(value)) {
        const std::string name = key_ + "Hex";
        key(name);
        // Clears the mark that key has just set; otherwise the next member would go without its
        // comma.
        beforeValue();
        out_ += jsonString(hexBytes(value));
    }
}

void JsonWriter::number(std::int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

}  // namespace vpatcher
