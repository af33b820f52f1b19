// What the reader met in a patch INI file, told as it reads, for tools that
// show a patch author how the file was understood. The program itself runs
// without one: the reader passes over what it cannot use in silence.
#pragma once

#include "ini/converters.h"
#include "ini/key_value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vpatcher {

// How a well-formed entry ended.
enum class EntryEnd {
    Bracket,     // its "]"
    NextEntry,   // a "[", which starts the next entry
    EndOfInput,
    Cut,         // the entry limit, the value having stopped at a NUL byte
};

// Why an entry was void.
enum class VoidReason {
    NoEquals,    // no "=" (or a NUL byte before it)
    KeyTooLong,  // the "=" stands beyond the key's 31 characters
    CutAtLimit,  // the value ran into the entry limit
};

// Lines are counted from 1; an entry's line is that of its "[".
struct IniObserver {
    virtual ~IniObserver() = default;

    // From reading: a well-formed entry, a void one with its collected text
    // (from its "[" on), and a skipped line (or piece of a long one) that
    // holds a "[", which therefore started no entry.
    virtual void entryRead(std::size_t, std::string_view /*key*/, std::string_view /*value*/, EntryEnd) {}
    virtual void entryVoid(std::size_t, VoidReason, std::string_view /*text*/) {}
    virtual void lineSkipped(std::size_t, std::string_view /*text*/) {}

    // From loading, for the entry read last: its value stored for the key,
    // its key unknown, or its value not convertible to the key's type.
    virtual void valueStored(std::size_t, std::int16_t /*key*/, const KeyValue&) {}
    virtual void keyUnknown(std::size_t, std::string_view /*key*/) {}
    virtual void valueRejected(std::size_t, std::int16_t /*key*/, ConversionFault) {}
};

}  // namespace vpatcher
