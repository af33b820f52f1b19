/*
 * Defines the INI keys as two constant arrays paired by position. The key numbers in key_table.h
 * are these positions, so a key put in or moved here shifts the numbers after it and has to be
 * matched there.
 */
#include "ini/key_table.h"

namespace vpatcher {

namespace {

constexpr const char* keyNames[] = {
    "TITLE",  "NR_FILES", "LENGTH", "DEST_MASK", "MULTI_INST", "DESIG0", "DESIG1",
    "DESIG2", "DESIG3",   "DESIG4", "DESIG5",    "DESIG6",     "DESIG7", "DESIG8",
    "DESIG9", "FILE0",    "FILE1",  "FILE2",     "FILE3",      "FILE4",  "FILE5",
    "FILE6",  "FILE7",    "FILE8",  "FILE9",     "RFILE",      nullptr,
};

constexpr ValueType S = ValueType::String;
constexpr ValueType keyTypes[] = {
    S, ValueType::Integer, ValueType::Integer, S, ValueType::Boolean,
    S, S, S, S, S, S, S, S, S, S,  // DESIG0..9
    S, S, S, S, S, S, S, S, S, S,  // FILE0..9
    S,                             // RFILE
};

// The names have one entry more, the closing nullptr: 27 against 26.
static_assert(sizeof keyNames / sizeof keyNames[0] == sizeof keyTypes / sizeof keyTypes[0] + 1);

}  // namespace

const KeyTable patchKeyTable = {keyNames, keyTypes};

}  // namespace vpatcher
