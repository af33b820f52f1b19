/*
 * Turns loaded INI values into a PatchSet with its buffers sized. The variant count and block
 * length are read first, because the buffers and the loop over the variants depend on them. The
 * require helpers return only with a usable value, as the report functions end the process, so
 * buildPatchSet needs no error paths for them. Templates and mask are only allocated and zeroed
 * here; of their files just the names are taken.
 */
#include "driver/patch_set.h"

#include "platform/console.h"
#include "platform/process.h"

#include <new>

namespace {

constexpr std::size_t nameCapacity = 80;
constexpr std::int16_t maxVariants = 10;  // DESIG0..9 and FILE0..9 exist

// The value of an Integer key within its usable range, or the parse error.
std::int16_t requireInteger(const KeyStore& store, std::int16_t key, int lowest, int highest) {
    std::uint16_t raw = 0;
    if (!store.getInteger(key, raw)) reportMissingEntry(store, key);
    // A stored 40000 becomes -25536 here and fails the lower bound.
    std::int16_t value = static_cast<std::int16_t>(raw);  // the file's number, read as signed
    if (value < lowest || value > highest) reportMissingEntry(store, key);
    return value;
}

void requireString(const KeyStore& store, std::int16_t key, std::string& text) {
    if (!store.getString(key, text)) reportMissingEntry(store, key);
}

}  // namespace

void buildPatchSet(const KeyStore& store, PatchSet& set, TargetSelection& selection) {
    set.variantCount = requireInteger(store, keyNrFiles, 0, maxVariants);
    set.blockLength = requireInteger(store, keyLength, 1, 32767);
    std::size_t length = static_cast<std::size_t>(set.blockLength);
    std::size_t count = static_cast<std::size_t>(set.variantCount);
    try {
        // Computed as size_t: the longest block, 32767, gives 65534, which a signed 16-bit value
        // could not hold.
        set.window.assign(2 * length, 0);
        set.templates.reserve(count);
        set.designations.reserve(count);
        set.templateFileNames.reserve(count);
        set.maskFileName.reserve(nameCapacity);
        set.mask.assign(length, 0);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }

    // The first key without a usable value is the one reported, so the order of these reads
    // decides which name the user sees.
    requireString(store, keyDestMask, selection.destMask);
    std::uint16_t multi = 0;
    if (!store.getBoolean(keyMultiInst, multi)) reportMissingEntry(store, keyMultiInst);
    selection.multiInstance = multi != 0;

    for (int n = 0; n < set.variantCount; ++n) {
        // The reserved slots keep the vectors from growing, but each template is an allocation of
        // its own and can still fail.
        try {
            set.templates.emplace_back(length, 0);
            set.designations.emplace_back();
            set.templateFileNames.emplace_back();
        } catch (const std::bad_alloc&) {
            reportOutOfMemory();
        }
        requireString(store, keyDesig(n), set.designations.back());
        // back() is the element just added, so index n means the same variant in all three
        // vectors.
        requireString(store, keyFile(n), set.templateFileNames.back());
    }
    requireString(store, keyRfile, set.maskFileName);
}

void reportMissingEntry(const KeyStore& store, std::int16_t key) {
    console::writeError("PARSE ERROR: Could not find INI entry ");
    console::writeError(store.keyNames[static_cast<std::size_t>(key)]);
    console::endLineError();
    endProcess(9);
}

void reportOutOfMemory() {
    console::writeError("ERROR: Out of memory error\n\n");
    endProcess(11);
}
