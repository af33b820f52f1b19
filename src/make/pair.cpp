/*
 * Compares two versions of one file and makes the block around their change the first sample of
 * each of two variants. The range that differs is found first, then both files are searched for
 * longer and shorter blocks around it until the fewest bytes found only once are known. The steps
 * share one PairFacts: the range and the file size must be in it before a block can be placed, and
 * the unique length before the key range can be worked out. A step that fails returns false and
 * leaves its message in fault.
 */
#include "make/pair.h"

#include "analysis/file_checks.h"
#include "analysis/shown_text.h"
#include "make/samples.h"
#include "patch/patch_set.h"
#include "platform/binary_file.h"

#include <algorithm>

namespace vpatcher {

namespace {

std::string cannotOpen(const std::string& file) { return "cannot open the file " + file + causeAside(openCause(file)); }

// The next chunk of both files; false when either read fails.
bool readBoth(InputFile& a, InputFile& b, Bytes& bufferA, Bytes& bufferB, std::size_t& gotA, std::size_t& gotB) {
    gotA = a.read(bufferA.data(), bufferA.size());
    gotB = b.read(bufferB.data(), bufferB.size());
    return !a.failed() && !b.failed();
}

// Walks both files in step, a chunk at a time, and keeps the lowest and highest offset where they
// differ; equal bytes in between belong to the range. If only the bytes at offsets 100 and 103
// differ, first is 100 and last is 103. facts is set only when the whole comparison succeeds.
bool findChange(const MakeRequest& request, PairFacts& facts, std::string& fault) {
    InputFile original, changed;
    if (!original.open(request.original)) {
        fault = cannotOpen(request.original);
        return false;
    }
    if (!changed.open(request.changed)) {
        fault = cannotOpen(request.changed);
        return false;
    }
    Bytes bufferA(65536), bufferB(65536);
    std::int64_t position = 0, first = -1, last = -1;
    std::size_t gotA = 0, gotB = 0;
    for (;;) {
        // A failed read has to be told apart before the counts are compared, or it would pass for
        // a difference in length.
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
        // The counts are equal here, so a chunk that is not full ends both files. When the size is
        // a multiple of 65536, one more round reads 0 bytes and stops here.
        if (gotA < bufferA.size()) break;
    }
    // Two empty files end up here as well, since no byte was compared.
    if (first < 0) {
        fault = request.original + " and " + request.changed + " are alike: no byte differs";
        return false;
    }
    facts.first = first;
    facts.last = last;
    facts.size = position;
    return true;
}

// Whether the blocks of this length around the change, the original's and
// the changed one's, are found once in each file, and nowhere else.
bool foundOnce(const MakeRequest& request, const PairFacts& facts, std::int64_t length, bool& once,
               std::string& fault) {
    const std::int64_t start = pairBlockStart(facts, length);
    const std::size_t size = static_cast<std::size_t>(length);
    std::vector<Bytes> blocks(2);
    if (!readSampleBlock(request.original, start, size, blocks[0], fault) ||
        !readSampleBlock(request.changed, start, size, blocks[1], fault))
        return false;
    once = true;
    for (const std::string* file : {&request.original, &request.changed}) {
        BlocksFound found;
        // The mask of zeros leaves no position variable, so every byte of a block must match. Both
        // blocks are sought in each file, so the changed block turning up in the original counts
        // as a second place.
        if (!findBlocks(*file, blocks, Bytes(size, 0), request.pairNames, found, fault)) return false;
        once = once && found.instances.size() == 1 && !found.more;
    }
    return true;
}

// The fewest bytes, from `from` on, for which foundOnce holds: the longer a
// block, the fewer places hold it, so a doubling and then a halving search
// finds it.
bool fewestFoundOnce(const MakeRequest& request, const PairFacts& facts, std::int64_t from,
                     std::optional<std::int64_t>& length, std::string& fault) {
    const std::int64_t longest = std::min<std::int64_t>(facts.size, maxBlockLength);
    length.reset();
    // from - 1 is taken as too short without a search: a block shorter than the change could not
    // hold it.
    std::int64_t tooShort = from - 1, enough = from;
    bool once = false;
    for (;;) {
        if (!foundOnce(request, facts, enough, once, fault)) return false;
        if (once) break;
        // Even the longest block is found again. That is no failure here: length stays empty and
        // the caller decides.
        if (enough == longest) return true;
        tooShort = enough;
        enough = std::min(longest, enough * 2);
    }
    // tooShort has failed and enough has held, all the way down. With from 4, failing at 4 and 8
    // and holding at 16, the search tries 12 next and closes in until the two are neighbours.
    while (enough - tooShort > 1) {
        const std::int64_t middle = tooShort + (enough - tooShort) / 2;
        if (!foundOnce(request, facts, middle, once, fault)) return false;
        (once ? enough : tooShort) = middle;
    }
    length = enough;
    return true;
}

std::string sampleText(const std::string& file, std::int64_t offset) { return file + "@" + std::to_string(offset); }

}  // namespace

std::int64_t pairBlockStart(const PairFacts& facts, std::int64_t length) {
    const std::int64_t span = facts.last - facts.first + 1;
    // Half of the spare bytes go before the change. For a change at 100 to 103 and length 10, (10
    // - 4) / 2 = 3, so the block starts at 97. Near either end of the file the clamp shifts the
    // block inwards; it needs a length no greater than the file size.
    return std::clamp<std::int64_t>(facts.first - (length - span) / 2, 0, facts.size - length);
}

bool pairSamples(MakeRequest& request, PairFacts& facts, std::string& fault) {
    if (!findChange(request, facts, fault)) return false;
    const std::int64_t first = facts.first, last = facts.last, size = facts.size;
    const std::int64_t span = last - first + 1;
    const std::string differ = request.original + " and " + request.changed + " differ from offset " +
                               std::to_string(first) + " to " + std::to_string(last) + ", " + std::to_string(span) +
                               " bytes: ";
    if (request.length && span > *request.length) {
        fault = differ + "more than --length " + std::to_string(*request.length);
        return false;
    }
    if (span > maxBlockLength) {
        fault = differ + "a block holds at most " + std::to_string(maxBlockLength);
        return false;
    }
    // pairBlockStart relies on this, as its upper bound would otherwise be negative.
    if (request.length && *request.length > size) {
        fault = request.original + " holds " + std::to_string(size) + " bytes, fewer than --length " +
                std::to_string(*request.length);
        return false;
    }
    // Searched even when a length was given, because the key below depends on it.
    if (!fewestFoundOnce(request, facts, span, facts.uniqueLength, fault)) return false;
    if (!request.length) {
        if (!facts.uniqueLength) {
            const std::int64_t longest = std::min<std::int64_t>(size, maxBlockLength);
            fault = "even a block of " + std::to_string(longest) + " bytes around the change at offset " +
                    std::to_string(first) + " is found more than once in " + request.original + " or " +
                    request.changed + ": no block of this pair is found only once";
            return false;
        }
        request.length = facts.uniqueLength;
    }
    const std::int64_t length = *request.length;
    facts.start = pairBlockStart(facts, length);
    // A given length shorter than the unique one, or no unique length at all, makes the whole
    // block the key.
    facts.keyLength = facts.uniqueLength && *facts.uniqueLength <= length ? *facts.uniqueLength : length;
    // Counted from the block's start: with the block at 97 and a unique part of 4 bytes at 100,
    // keyFrom is 3.
    facts.keyFrom = pairBlockStart(facts, facts.keyLength) - facts.start;
    const std::int64_t start = facts.start;
    auto& originals = request.variants[0].samples;
    auto& changes = request.variants[1].samples;
    // Put first because the template and the search for samples without an offset start from a
    // variant's first blocks. Both variants must already exist in the request.
    originals.insert(originals.begin(), {request.original, start, sampleText(request.original, start)});
    changes.insert(changes.begin(), {request.changed, start, sampleText(request.changed, start)});
    // Checked only now, since the length may have been chosen just above.
    for (const PositionRange& range : request.variable)
        if (range.to >= length) {
            fault = "--variable " + std::to_string(range.from) + "-" + std::to_string(range.to) +
                    " reaches beyond the block: its positions are 0 to " + std::to_string(length - 1);
            return false;
        }
    return true;
}

}  // namespace vpatcher
