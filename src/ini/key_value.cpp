/*
 * Builds values under a tag and gives them out only to a request for that same tag, so a number is
 * not read as text, nor a Boolean as an Integer.
 */
#include "ini/key_value.h"

namespace vpatcher {

KeyValue KeyValue::fromText(ValueType tag, std::string_view source) {
    KeyValue value;
    value.tag = tag;
    if (tag == ValueType::ByteList) {
        // The count byte is read as unsigned, so 200 stays 200; a count of 2 takes three bytes. An
        // empty source becomes a single zero byte, the empty list.
        std::size_t count = source.empty() ? 0 : static_cast<unsigned char>(source[0]);
        value.payload.assign(source.substr(0, count + 1));
        if (value.payload.empty()) value.payload.push_back('\0');
    } else {
        value.payload.assign(source);
    }
    return value;
}

KeyValue KeyValue::fromNumber(ValueType tag, std::uint16_t number) {
    KeyValue value;
    value.tag = tag;
    value.number = number;
    return value;
}

int KeyValue::copyText(ValueType requested, std::string& buffer) const {
    if (tag != requested || (requested != ValueType::String && requested != ValueType::ByteList))
        return 0;
    buffer = payload;
    return 1;
}

int KeyValue::copyNumber(ValueType requested, std::uint16_t& variable) const {
    if (tag != requested || (requested != ValueType::Boolean && requested != ValueType::Integer))
        return 0;
    variable = number;
    return 1;
}

}  // namespace vpatcher
