// The loaded description of one patch and its working buffers.
#pragma once

#include "ini/key_store.h"
#include "patch/run_end.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vpatcher {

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

// The counts the run can use: DESIG0..9 and FILE0..9 exist, and a block
// must fit the signed 16-bit LENGTH.
inline constexpr std::int16_t maxVariantCount = 10;
inline constexpr std::int16_t maxBlockLength = 32767;

// The first key, in the order in which the run fetches them, without a
// usable value.
struct MissingEntry {
    std::int16_t key = -1;    // -1: every key the run needs is usable
    bool outOfRange = false;  // NR_FILES or LENGTH converted, but out of its range
};

// Fills the patch set from the store as buildPatchSet does, step by step,
// but returns at the first key without a usable value; the set then holds
// what was fetched before. Lack of memory comes out as std::bad_alloc.
MissingEntry fetchPatchSet(const KeyStore& store, PatchSet& set, TargetSelection& selection);

// Fills the patch set from the store, or stops naming the first key without
// a usable value (exit code 9). Lack of memory comes out as std::bad_alloc.
RunEnd buildPatchSet(const KeyStore& store, PatchSet& set, TargetSelection& selection);

// A complete patch set of these blocks, each as long as the mask, held in
// memory (RunOptions::filesInMemory): for a tool that searches with a patch
// before any of its files is written.
PatchSet patchSetInMemory(std::vector<Bytes> templates, Bytes mask, std::vector<std::string> designations);

// "PARSE ERROR: Could not find INI entry " and the key's name.
std::string missingEntryMessage(const KeyStore& store, std::int16_t key);
// "ERROR: Out of memory error", exit code 11.
RunEnd outOfMemoryStop();

}  // namespace vpatcher
