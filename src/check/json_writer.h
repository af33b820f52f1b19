// A small writer of one indented JSON document. Texts are byte strings:
// valid UTF-8 passes as it is, and any other byte is written as the code
// point of the same number (\u0080 to \u00ff), so the document stays valid
// whatever a patch file holds. Since that reading cannot be told from a
// text that really held those characters, a member whose text is not valid
// UTF-8 is followed by one more, its name with "Hex" added, that holds the
// text's bytes in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vpatcher {

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The name of the next member of the open object.
    void key(std::string_view name);

    // As a member's value, followed by the "Hex" member when the text is not
    // valid UTF-8; in an array, the text alone.
    void text(std::string_view value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();

    // A member of the open object: its name and its value, as above.
    void textMember(std::string_view name, std::string_view value) {
        key(name);
        text(value);
    }
    void numberMember(std::string_view name, std::int64_t value) {
        key(name);
        number(value);
    }
    void booleanMember(std::string_view name, bool value) {
        key(name);
        boolean(value);
    }
    // A member whose value is an array or an object, opened.
    void beginArrayMember(std::string_view name) {
        key(name);
        beginArray();
    }
    void beginObjectMember(std::string_view name) {
        key(name);
        beginObject();
    }

    // The text written and not yet taken: the caller may write it out and
    // empty it at any time, so that a long document goes out in pieces.
    // finish() ends the document with a line break.
    std::string& pending() { return out_; }
    void finish() { out_.push_back('\n'); }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newLine();

    std::string out_;
    std::vector<bool> hasItems_;  // per open container
    bool afterKey_ = false;
    std::string key_;  // the name of the member being written
};

// A text as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

// Whether the bytes are valid UTF-8 throughout.
bool isUtf8(std::string_view text);
// The bytes in lower-case hexadecimal, two digits each.
std::string hexBytes(std::string_view bytes);

}  // namespace vpatcher
