/*
 * Turns the values of a key store into a PatchSet with its buffers sized for the search, or builds
 * one from blocks already in memory. fetchPatchSet reads the two counts first, because they size
 * the buffers and decide which numbered keys are asked for. It returns at the first unusable key,
 * which buildPatchSet turns into the message of a RunEnd. Templates and mask are only zeroed on
 * this path; loadPatchFiles fills them later from the file names stored here.
 */
#include "patch/patch_set.h"

namespace vpatcher {

namespace {

constexpr std::size_t nameCapacity = 80;

// The value of an Integer key within its usable range; false, with the key
// noted as missing, otherwise.
bool fetchInteger(const KeyStore& store, std::int16_t key, int lowest, int highest, std::int16_t& value,
                  MissingEntry& missing) {
    std::uint16_t raw = 0;
    if (!store.getInteger(key, raw)) {
        missing.key = key;
        return false;
    }
    // A stored 65535 turns into -1 here, below the lowest value of either caller, and so counts as
    // out of range.
    std::int16_t number = static_cast<std::int16_t>(raw);  // the file's number, read as signed
    if (number < lowest || number > highest) {
        missing.key = key;
        missing.outOfRange = true;
        return false;
    }
    value = number;
    return true;
}

MissingEntry missingKey(std::int16_t key) {
    MissingEntry missing;
    missing.key = key;
    return missing;
}

}  // namespace

MissingEntry fetchPatchSet(const KeyStore& store, PatchSet& set, TargetSelection& selection) {
    MissingEntry missing;
    if (!fetchInteger(store, keyNrFiles, 0, maxVariantCount, set.variantCount, missing)) return missing;
    if (!fetchInteger(store, keyLength, 1, maxBlockLength, set.blockLength, missing)) return missing;
    std::size_t length = static_cast<std::size_t>(set.blockLength);
    std::size_t count = static_cast<std::size_t>(set.variantCount);
    set.window.assign(2 * length, 0);
    set.templates.reserve(count);
    set.designations.reserve(count);
    set.templateFileNames.reserve(count);
    set.maskFileName.reserve(nameCapacity);
    set.mask.assign(length, 0);

    if (!store.getString(keyDestMask, selection.destMask)) return missingKey(keyDestMask);
    std::uint16_t multi = 0;
    if (!store.getBoolean(keyMultiInst, multi)) return missingKey(keyMultiInst);
    selection.multiInstance = multi != 0;

    for (int n = 0; n < set.variantCount; ++n) {
        // The three lists grow together before either key is fetched, so slot n means the same
        // variant in each of them, even after an early return. With no variants the loop is
        // skipped, but the mask's file name is still required.
        set.templates.emplace_back(length, 0);
        set.designations.emplace_back();
        set.templateFileNames.emplace_back();
        if (!store.getString(keyDesig(n), set.designations.back())) return missingKey(keyDesig(n));
        if (!store.getString(keyFile(n), set.templateFileNames.back())) return missingKey(keyFile(n));
    }
    if (!store.getString(keyRfile, set.maskFileName)) return missingKey(keyRfile);
    return missing;
}

RunEnd buildPatchSet(const KeyStore& store, PatchSet& set, TargetSelection& selection) {
    MissingEntry missing = fetchPatchSet(store, set, selection);
    // A key of -1 means nothing was missing. The message below is the same for an absent key and
    // for a number out of range.
    if (missing.key < 0) return completed();
    return RunEnd{ExitCode::MissingEntry, StopReason::MissingEntry, missingEntryMessage(store, missing.key) + "\n",
                missing.key, ""};
}

PatchSet patchSetInMemory(std::vector<Bytes> templates, Bytes mask, std::vector<std::string> designations) {
    PatchSet set;
    // Both counts are narrowed to 16 bits, so the caller must keep to maxVariantCount and
    // maxBlockLength. The sizes are read before the moves below, which empty the arguments.
    set.variantCount = static_cast<std::int16_t>(templates.size());
    set.blockLength = static_cast<std::int16_t>(mask.size());
    set.window.assign(2 * mask.size(), 0);
    set.templateFileNames.assign(templates.size(), std::string());
    set.templates = std::move(templates);
    set.mask = std::move(mask);
    set.designations = std::move(designations);
    return set;
}

std::string missingEntryMessage(const KeyStore& store, std::int16_t key) {
    // The key is used directly as an index, so the -1 of a complete fetch must not get here.
    return "PARSE ERROR: Could not find INI entry " + store.keyNames[static_cast<std::size_t>(key)];
}

RunEnd outOfMemoryStop() {
    return RunEnd{ExitCode::OutOfMemory, StopReason::OutOfMemory, "ERROR: Out of memory error\n\n", -1, ""};
}

}  // namespace vpatcher
