// One stored value of the patch INI file, typed by its key.
#pragma once

#include "ini/value_type.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vpatcher {

struct KeyValue {
    // String: the text. ByteList: the count byte, then the bytes.
    std::string payload;
    // Boolean (1 or 0) and Integer.
    std::uint16_t number = 0;
    ValueType tag = ValueType::String;

    // String: source is the text. ByteList: source starts with the count
    // byte, and count + 1 bytes are taken.
    static KeyValue fromText(ValueType tag, std::string_view source);
    static KeyValue fromNumber(ValueType tag, std::uint16_t number);

    // 1 and the text (or count byte and bytes) when the tag is the requested
    // String or ByteList; 0 and the buffer untouched otherwise.
    int copyText(ValueType requested, std::string& buffer) const;
    // 1 and the number when the tag is the requested Boolean or Integer.
    int copyNumber(ValueType requested, std::uint16_t& variable) const;
};

}  // namespace vpatcher
