/*
 * Builds the patch's mask and templates from sample blocks. makePatch first reads the samples
 * whose offsets are given and learns from them which positions vary; only then can it search for
 * the samples without an offset, because that search uses the mask. What the search finds may
 * widen the mask, so the templates are cut last. The search goes through the same run that applies
 * a patch set, with its findings gathered by a collector, and pair.cpp uses it too to count where
 * a block occurs.
 */
#include "make/samples.h"

#include "analysis/file_checks.h"
#include "analysis/shown_text.h"
#include "analysis/run_collector.h"
#include "patch/run.h"
#include "platform/binary_file.h"

#include <algorithm>

namespace vpatcher {

namespace {

std::string withOffset(const std::string& file, std::int64_t offset) { return file + "@" + std::to_string(offset); }

std::string cannotOpen(const std::string& what, const std::string& file) {
    return "cannot open the " + what + " " + file + causeAside(openCause(file));
}

std::string variantName(std::size_t n, const std::string& designation) {
    return "variant " + variantLetter(static_cast<std::int16_t>(n)) + " (" + quoted(designation) + ")";
}


// The sample given without an offset, found by the run's own search of its
// file for the variant's key alone; exactly one place will do.
bool seekSample(const std::string& file, const Bytes& block, const Bytes& mask, BlockKey key, std::size_t variant,
                const std::string& designation, Sample& sample, std::string& fault) {
    // Only the key's stretch of the block and of the mask is searched for, both cut at the same
    // positions so that they stay aligned.
    const auto from = block.begin() + static_cast<std::ptrdiff_t>(key.from);
    const auto to = from + static_cast<std::ptrdiff_t>(key.length);
    const Bytes keyMask(mask.begin() + (from - block.begin()), mask.begin() + (to - block.begin()));
    BlocksFound found;
    if (!findBlocks(file, {Bytes(from, to)}, keyMask, {designation}, found, fault)) return false;
    if (found.instances.empty()) {
        fault = "the block of " + variantName(variant, designation) + " is not found in the sample " + file +
                ": give its offset as " + file + "@OFFSET, or --variable for the positions where it differs";
        return false;
    }
    if (found.instances.size() > 1) {
        fault = "the block of " + variantName(variant, designation) + " is found " +
                std::to_string(found.instances.size()) + (found.more ? " or more" : "") + " times in the sample " +
                file + ", at offsets " + offsetList(found.instances, found.more, key.from) +
                ": give the sample's offset as " + file + "@OFFSET";
        return false;
    }
    // The match gives the key's offset, not the block's. With key.from 3, a match at 100 puts the
    // block at 97, while a match at 2 would put it at -1, before the file.
    const std::int64_t offset = found.instances.front().offset - static_cast<std::int64_t>(key.from);
    if (offset < 0) {
        fault = "the block of " + variantName(variant, designation) + " would begin " + std::to_string(-offset) +
                " bytes before the start of the sample " + file;
        return false;
    }
    sample.file = file;
    sample.offset = offset;
    sample.sought = true;
    // The whole block is read, not just the key, since the bytes around the key may differ from
    // the first sample's. This fails when the block runs past the end of the file.
    return readSampleBlock(file, sample.offset, block.size(), sample.block, fault);
}

}  // namespace

// Shows at most five offsets, each reduced by back to turn a key's offset into its block's. Three
// instances give "10, 20 and 30"; if more were found than are listed, the same three give "10, 20,
// 30 and more".
std::string offsetList(const std::vector<InstanceReport>& instances, bool more, std::size_t back) {
    std::string list;
    for (std::size_t k = 0; k < instances.size() && k < 5; ++k) {
        if (k > 0) list += k + 1 == instances.size() && !more ? " and " : ", ";
        list += std::to_string(instances[k].offset - static_cast<std::int64_t>(back));
    }
    if (instances.size() > 5 || more) list += " and more";
    return list;
}

bool readSampleBlock(const std::string& file, std::int64_t offset, std::size_t length, Bytes& block, std::string& fault) {
    InputFile input;
    if (!input.open(file)) {
        fault = cannotOpen("sample", file);
        return false;
    }
    block.assign(length, 0);
    // A failed seek counts as 0 bytes read, so it is reported below as reaching beyond the end
    // unless the file itself reports a failure.
    const std::size_t got = input.seek(offset) ? input.read(block.data(), length) : 0;
    if (input.failed()) {
        fault = "cannot read the sample " + file;
        return false;
    }
    if (got < length) {
        fault = "the sample " + withOffset(file, offset) + " reaches beyond the end of " + file + ": it holds no " +
                std::to_string(length) + " bytes at offset " + std::to_string(offset);
        return false;
    }
    return true;
}

// Lists the places in file where any of the blocks occurs. blocks and designations run in
// parallel, one pair per variant, and the mask applies to all blocks. Finding nothing is a success
// with an empty list; false means the search could not be completed.
bool findBlocks(const std::string& file, const std::vector<Bytes>& blocks, const Bytes& mask,
                const std::vector<std::string>& designations, BlocksFound& found, std::string& fault) {
    // Opened once beforehand so that a file that cannot be opened gets a message with the cause.
    InputFile probe;
    if (!probe.open(file)) {
        fault = cannotOpen("sample", file);
        return false;
    }
    probe.close();
    PatchSet set = patchSetInMemory(blocks, mask, designations);
    TargetSelection selection;
    // Callers tell one place from several, so the run has to go on reporting after the first.
    selection.multiInstance = true;
    std::vector<TargetReport> places(1);
    places[0].path = places[0].shown = file;
    places[0].opened = true;
    RunCollector collector(places);
    RunOptions options;
    options.targets = std::vector<TargetPath>{givenTargetPath(file)};
    options.filesInMemory = true;
    const RunEnd stop = runPatchSet(set, selection, collector, options);
    // The collector reports into places, which is read only after the end of the run has been
    // passed on.
    collector.ended(stop);
    if (stop.stopped()) {
        fault = stop.reason == StopReason::OutOfMemory ? "out of memory while searching the sample " + file
                                                       : "cannot read the sample " + file;
        return false;
    }
    found.instances = std::move(places[0].instances);
    // When set, instances is not the full list, so a single entry alone does not prove a single
    // place.
    found.more = places[0].moreInstances;
    return true;
}

// Marks a position with 1 when the samples of one variant disagree there. Variants are not
// compared with each other, since their differences are the change to be made. Blocks 10 20 30 and
// 10 21 30 of one variant give the mask 0 1 0. Comparing with the first block is enough: if two
// others differ, at least one of them differs from it.
Bytes learnMask(const std::vector<std::vector<Bytes>>& blocksByVariant, std::size_t length,
                const std::vector<PositionRange>& variable) {
    Bytes mask(length, 0);
    for (const std::vector<Bytes>& blocks : blocksByVariant)
        for (const Bytes& block : blocks)
            for (std::size_t k = 0; k < length; ++k)
                if (block[k] != blocks.front()[k]) mask[k] = 1;
    // Positions past the block's end are passed over here without a message.
    for (const PositionRange& range : variable)
        for (std::int64_t k = range.from; k <= range.to && k < static_cast<std::int64_t>(length); ++k)
            mask[static_cast<std::size_t>(k)] = 1;
    return mask;
}

// Joins neighbouring variable positions into ranges: the mask 0 1 1 1 0 1 gives "1-3, 5".
std::string positionList(const Bytes& mask) {
    std::string list;
    for (std::size_t k = 0; k < mask.size();) {
        if (mask[k] == 0) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end + 1 < mask.size() && mask[end + 1] != 0) ++end;
        if (!list.empty()) list += ", ";
        list += std::to_string(k);
        if (end > k) {
            list += '-';
            list += std::to_string(end);
        }
        k = end + 1;
    }
    return list.empty() ? "none" : list;
}

bool makePatch(const MakeRequest& request, MadePatch& patch, std::string& fault, BlockKey key) {
    // The length must be set by now and fit a 16-bit signed number, as it is narrowed below.
    const std::size_t length = static_cast<std::size_t>(*request.length);
    // An empty key, or one reaching past the block, means the whole block is sought.
    if (key.length == 0 || key.from + key.length > length) key = {0, length};
    patch.length = static_cast<std::int16_t>(length);
    patch.variants.clear();

    // The samples with an offset define each variant's block.
    std::vector<std::vector<Bytes>> blocks(request.variants.size());
    for (std::size_t n = 0; n < request.variants.size(); ++n) {
        const VariantRequest& wanted = request.variants[n];
        MadeVariant variant{wanted.name, {}};
        for (const SampleRequest& given : wanted.samples) {
            Sample sample;
            sample.file = given.file;
            if (given.offset) {
                sample.offset = *given.offset;
                if (!readSampleBlock(given.file, sample.offset, length, sample.block, fault)) return false;
                blocks[n].push_back(sample.block);
            }
            variant.samples.push_back(std::move(sample));
        }
        // Without a block of its own a variant offers nothing to search for, and blocks[n].front()
        // below would have no element.
        if (blocks[n].empty()) {
            fault = variantName(n, wanted.name) + " has no sample with an offset, so its block is not known: give " +
                    "at least one as FILE@OFFSET";
            return false;
        }
        patch.variants.push_back(std::move(variant));
    }
    patch.mask = learnMask(blocks, length, request.variable);
    if (std::find(patch.mask.begin(), patch.mask.end(), 0) == patch.mask.end()) {
        fault = "every position of the block is variable: the samples of a variant have no byte in common, so "
                "the block would be found anywhere";
        return false;
    }

    // A second pass, because the mask is shared and must first have learned from the given offsets
    // of every variant.
    for (std::size_t n = 0; n < patch.variants.size(); ++n) {
        MadeVariant& variant = patch.variants[n];
        for (std::size_t k = 0; k < variant.samples.size(); ++k)
            if (!request.variants[n].samples[k].offset &&
                !seekSample(variant.samples[k].file, blocks[n].front(), patch.mask, key, n, variant.designation,
                            variant.samples[k], fault))
                return false;
    }
    // A sample sought by a part of the block teaches the positions where the
    // rest of its block differs.
    if (key.length < length) {
        // With the whole block as key this is not needed: a match can differ only where the mask
        // already allows it. The blocks are collected anew so that the sought samples count as
        // well.
        for (std::size_t n = 0; n < patch.variants.size(); ++n) {
            blocks[n].clear();
            for (const Sample& sample : patch.variants[n].samples) blocks[n].push_back(sample.block);
        }
        patch.mask = learnMask(blocks, length, request.variable);
    }

    // A sample given twice, or found where another one was given, would
    // count twice; one block cannot be a sample of two variants.
    for (std::size_t n = 0; n < patch.variants.size(); ++n)
        for (std::size_t k = 0; k < patch.variants[n].samples.size(); ++k)
            for (std::size_t m = 0; m <= n; ++m)
                for (std::size_t j = 0; j < (m == n ? k : patch.variants[m].samples.size()); ++j) {
                    const Sample& a = patch.variants[n].samples[k];
                    const Sample& b = patch.variants[m].samples[j];
                    if (a.file != b.file || a.offset != b.offset) continue;
                    fault = "the sample " + withOffset(a.file, a.offset) +
                            (m == n ? " is given twice for " + variantName(n, patch.variants[n].designation)
                                    : " is given for " + variantName(m, patch.variants[m].designation) + " and for " +
                                          variantName(n, patch.variants[n].designation));
                    return false;
                }

    patch.templates.clear();
    for (const MadeVariant& variant : patch.variants) {
        Bytes block = variant.samples.front().block;
        // Variable positions are set to 0. At the others the variant's samples agree, so the
        // template does not depend on which sample comes first.
        for (std::size_t k = 0; k < length; ++k)
            if (patch.mask[k] != 0) block[k] = 0;
        patch.templates.push_back(std::move(block));
    }
    return true;
}

}  // namespace vpatcher
