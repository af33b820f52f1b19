// A small writer of one indented JSON document. Texts are byte strings:
// valid UTF-8 passes as it is, and any other byte is written as the code
// point of the same number (\u0080 to \u00ff), so the document stays valid
// whatever a patch file holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The name of the next member of the open object.
    void key(std::string_view name);

    void text(std::string_view value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();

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
};

// A text as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);
