// The loaded description of one patch and its working buffers.
#pragma once

#include "ini/key_store.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct PatchSet {
    std::int16_t variantCount = 0;  // NR_FILES, 0..10
    std::int16_t blockLength = 0;   // LENGTH, 1..32767
    Bytes window;                   // 2 x blockLength bytes of working space
    std::vector<Bytes> templates;   // one block per variant, loaded for every target
    Bytes mask;                     // non-zero bytes mark variable positions
    std::string maskFileName;
    std::vector<std::string> templateFileNames;
    std::vector<std::string> designations;
};

// The values the target search needs besides the patch set.
struct TargetSelection {
    std::string destMask;
    bool multiInstance = false;
};

// Fills the patch set from the store, or ends the run naming the first key
// without a usable value (exit code 9), or on lack of memory (exit code 11).
void buildPatchSet(const KeyStore& store, PatchSet& set, TargetSelection& selection);

// "PARSE ERROR: Could not find INI entry " and the key's name, exit code 9.
[[noreturn]] void reportMissingEntry(const KeyStore& store, std::int16_t key);
// "ERROR: Out of memory error", exit code 11.
[[noreturn]] void reportOutOfMemory();
