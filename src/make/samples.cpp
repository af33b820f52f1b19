#include "make/samples.h"

#include "check/file_checks.h"
#include "check/findings.h"
#include "check/run_record.h"
#include "patch/run.h"
#include "platform/binary_file.h"

#include <algorithm>

namespace vpatcher {

namespace {

std::string withOffset(const std::string& file, std::int64_t offset) { return file + "@" + std::to_string(offset); }

std::string cannotOpen(const std::string& what, const std::string& file) {
    return "cannot open the " + what + " " + file + causeAside(openCause(file));
}

// The block at the sample's offset; false with the message when there is none.
bool readBlock(const std::string& file, std::int64_t offset, std::size_t length, Bytes& block, std::string& fault) {
    InputFile input;
    if (!input.open(file)) {
        fault = cannotOpen("sample", file);
        return false;
    }
    block.assign(length, 0);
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

std::string variantName(std::size_t n, const std::string& designation) {
    return "variant " + variantLetter(static_cast<std::int16_t>(n)) + " (" + quoted(designation) + ")";
}

std::string offsetList(const std::vector<InstanceReport>& instances, bool more) {
    std::string list;
    for (std::size_t k = 0; k < instances.size() && k < 5; ++k) {
        if (k > 0) list += k + 1 == instances.size() && !more ? " and " : ", ";
        list += std::to_string(instances[k].offset);
    }
    if (instances.size() > 5 || more) list += " and more";
    return list;
}

// The sample given without an offset, found by the run's own search of its
// file for the variant's block alone; exactly one place will do.
bool seekSample(const std::string& file, const Bytes& block, const Bytes& mask, std::size_t variant,
                const std::string& designation, Sample& sample, std::string& fault) {
    InputFile probe;
    if (!probe.open(file)) {
        fault = cannotOpen("sample", file);
        return false;
    }
    probe.close();
    PatchSet set = patchSetInMemory({block}, mask, {designation});
    TargetSelection selection;
    selection.multiInstance = true;
    std::vector<TargetReport> places(1);
    places[0].path = places[0].shown = file;
    places[0].opened = true;
    RunRecord record(places);
    RunOptions options;
    options.targets = std::vector<TargetPath>{givenTargetPath(file)};
    options.filesInMemory = true;
    const Stop stop = runPatchSet(set, selection, record, options);
    record.ended(stop);
    const std::vector<InstanceReport>& found = places[0].instances;
    if (stop.stopped()) {
        fault = stop.reason == StopReason::OutOfMemory ? "out of memory while searching the sample " + file
                                                       : "cannot read the sample " + file;
        return false;
    }
    if (found.empty()) {
        fault = "the block of " + variantName(variant, designation) + " is not found in the sample " + file +
                ": give its offset as " + file + "@OFFSET, or --variable for the positions where it differs";
        return false;
    }
    if (found.size() > 1) {
        fault = "the block of " + variantName(variant, designation) + " is found " + std::to_string(found.size()) +
                (places[0].moreInstances ? " or more" : "") + " times in the sample " + file + ", at offsets " +
                offsetList(found, places[0].moreInstances) + ": give the sample's offset as " + file + "@OFFSET";
        return false;
    }
    sample.file = file;
    sample.offset = found.front().offset;
    sample.sought = true;
    return readBlock(file, sample.offset, block.size(), sample.block, fault);
}

// The next chunk of both files; false when either read fails.
bool readBoth(InputFile& a, InputFile& b, Bytes& bufferA, Bytes& bufferB, std::size_t& gotA, std::size_t& gotB) {
    gotA = a.read(bufferA.data(), bufferA.size());
    gotB = b.read(bufferB.data(), bufferB.size());
    return !a.failed() && !b.failed();
}

}  // namespace

Bytes learnMask(const std::vector<std::vector<Bytes>>& blocksByVariant, std::size_t length,
                const std::vector<PositionRange>& variable) {
    Bytes mask(length, 0);
    for (const std::vector<Bytes>& blocks : blocksByVariant)
        for (const Bytes& block : blocks)
            for (std::size_t k = 0; k < length; ++k)
                if (block[k] != blocks.front()[k]) mask[k] = 1;
    for (const PositionRange& range : variable)
        for (std::int64_t k = range.from; k <= range.to && k < static_cast<std::int64_t>(length); ++k)
            mask[static_cast<std::size_t>(k)] = 1;
    return mask;
}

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

bool pairSamples(MakeRequest& request, std::string& fault) {
    InputFile original, changed;
    if (!original.open(request.original)) {
        fault = cannotOpen("file", request.original);
        return false;
    }
    if (!changed.open(request.changed)) {
        fault = cannotOpen("file", request.changed);
        return false;
    }
    Bytes bufferA(65536), bufferB(65536);
    std::int64_t position = 0, first = -1, last = -1;
    std::size_t gotA = 0, gotB = 0;
    for (;;) {
        if (!readBoth(original, changed, bufferA, bufferB, gotA, gotB)) {
            fault = "cannot read " + (original.failed() ? request.original : request.changed);
            return false;
        }
        const std::size_t common = std::min(gotA, gotB);
        for (std::size_t k = 0; k < common; ++k)
            if (bufferA[k] != bufferB[k]) {
                if (first < 0) first = position + static_cast<std::int64_t>(k);
                last = position + static_cast<std::int64_t>(k);
            }
        position += static_cast<std::int64_t>(common);
        if (gotA != gotB) {
            fault = request.original + " and " + request.changed +
                    " differ in length: a patch replaces bytes in place, it cannot insert or remove any";
            return false;
        }
        if (gotA < bufferA.size()) break;
    }
    const std::int64_t size = position;
    if (first < 0) {
        fault = request.original + " and " + request.changed + " are alike: no byte differs";
        return false;
    }
    const std::int64_t span = last - first + 1;
    const std::int64_t length = request.length.value_or(span);
    if (span > length) {
        fault = request.original + " and " + request.changed + " differ from offset " + std::to_string(first) +
                " to " + std::to_string(last) + ", " + std::to_string(span) + " bytes: more than --length " +
                std::to_string(length);
        return false;
    }
    if (span > maxBlockLength) {
        fault = request.original + " and " + request.changed + " differ from offset " + std::to_string(first) +
                " to " + std::to_string(last) + ", " + std::to_string(span) + " bytes: a block holds at most " +
                std::to_string(maxBlockLength);
        return false;
    }
    if (length > size) {
        fault = request.original + " holds " + std::to_string(size) + " bytes, fewer than --length " +
                std::to_string(length);
        return false;
    }
    // The differing range in the middle of the block, as far as the file allows.
    const std::int64_t start = std::clamp<std::int64_t>(first - (length - span) / 2, 0, size - length);
    request.length = length;
    request.variants[0].samples = {{request.original, start, withOffset(request.original, start)}};
    request.variants[1].samples = {{request.changed, start, withOffset(request.changed, start)}};
    for (const PositionRange& range : request.variable)
        if (range.to >= length) {
            fault = "--variable " + std::to_string(range.from) + "-" + std::to_string(range.to) +
                    " reaches beyond the block: its positions are 0 to " + std::to_string(length - 1);
            return false;
        }
    return true;
}

bool makePatch(const MakeRequest& request, MadePatch& patch, std::string& fault) {
    const std::size_t length = static_cast<std::size_t>(*request.length);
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
                if (!readBlock(given.file, sample.offset, length, sample.block, fault)) return false;
                blocks[n].push_back(sample.block);
            }
            variant.samples.push_back(std::move(sample));
        }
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

    for (std::size_t n = 0; n < patch.variants.size(); ++n) {
        MadeVariant& variant = patch.variants[n];
        for (std::size_t k = 0; k < variant.samples.size(); ++k)
            if (!request.variants[n].samples[k].offset &&
                !seekSample(variant.samples[k].file, blocks[n].front(), patch.mask, n, variant.designation,
                            variant.samples[k], fault))
                return false;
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
        for (std::size_t k = 0; k < length; ++k)
            if (patch.mask[k] != 0) block[k] = 0;
        patch.templates.push_back(std::move(block));
    }
    return true;
}

}  // namespace vpatcher
