/*
 * Renders a found block as a hex view, followed by what each variant would change in it. Every
 * view is made of rows from the same row printer, which takes one flag per byte and a mark to draw
 * below the flagged ones: v for variable positions, ^ for changed bytes. In a variant's view, rows
 * without a change are gathered into a single "unchanged" line. All text is appended to the
 * caller's string.
 */
#include "check/bytes_view.h"

#include "analysis/preview.h"
#include "analysis/shown_text.h"
#include "patch/ordinal.h"
#include "words/hex.h"

#include <algorithm>

namespace vpatcher {

namespace {

constexpr std::size_t rowBytes = 16;

// Where the block stands in its target, for the offsets of its rows.
struct BlockPlace {
    std::int64_t offset = 0;
    std::size_t length = 0;
    std::string of(std::size_t position) const { return targetOffsetText(offset, length, position); }
};

// One row of a hex view: the position in the block and in the target, up to
// 16 bytes in hex and as printable ASCII; and below it, when any byte of the
// row is marked, the mark under each marked byte.
void hexRow(const Bytes& bytes, std::size_t start, const BlockPlace& place, const Bytes& marked, char mark,
            std::string& out) {
    const std::size_t end = std::min(bytes.size(), start + rowBytes);
    const std::size_t lineStart = out.size();
    out += "        +" + hexNumber(start, 4) + " " + place.of(start) + "  ";
    // Begins with as many blanks as the row's prefix has characters, so the marks stay under their
    // bytes however wide the target offset is.
    std::string marks(out.size() - lineStart, ' ');
    std::string ascii;
    bool anyMark = false;
    for (std::size_t i = start; i < start + rowBytes; ++i) {
        // The gap after the eighth byte goes into both lines, or the marks of the second half
        // would be shifted by one.
        if (i == start + rowBytes / 2) {
            out += ' ';
            marks += ' ';
        }
        // A short last row is padded with three blanks per absent byte, the width of two digits
        // and a space, which keeps the ASCII column aligned and avoids reading past the block.
        if (i >= end) {
            out += "   ";
            continue;
        }
        appendHexByte(out, bytes[i]);
        out += ' ';
        const char shownMark = marked[i] ? mark : ' ';
        marks += shownMark;
        marks += shownMark;
        marks += ' ';
        anyMark = anyMark || marked[i] != 0;
        ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    out += ' ';
    out += ascii;
    out += '\n';
    if (anyMark) {
        while (!marks.empty() && marks.back() == ' ') marks.pop_back();
        out += marks;
        out += '\n';
    }
}

}  // namespace

// The variant must be a valid index into the report's variants; a missing designation is shown as
// empty quotes.
std::string variantTitle(const Report& report, std::int16_t variant) {
    const VariantReport& described = report.patchSet.variants[static_cast<std::size_t>(variant)];
    return variantLetter(variant) + " " + quoted(described.designation.value_or(""));
}

void bytesView(const Report& report, const Bytes& block, std::int64_t offset, std::string& out) {
    const BlockPlace place{offset, block.size()};
    Bytes variable(block.size(), 0);
    bool anyVariable = false;
    for (std::size_t position : variablePositions(report)) {
        if (position < block.size()) variable[position] = 1;
        anyVariable = true;
    }
    out += std::string("      found") + (anyVariable ? ", variable positions marked v:" : ", no variable position:") +
           "\n";
    for (std::size_t start = 0; start < block.size(); start += rowBytes) hexRow(block, start, place, variable, 'v', out);
    for (std::size_t n = 0; n < report.files.templates.size(); ++n) {
        const std::int16_t variant = static_cast<std::int16_t>(n);
        // A variant without a preview is left out of the view.
        const std::optional<InstallPreview> preview = previewInstall(report, block, variant);
        if (!preview) continue;
        if (preview->changed.empty()) {
            out += "      " + variantTitle(report, variant) + " would write the block as found: nothing changes\n";
            continue;
        }
        out += "      " + variantTitle(report, variant) + " would write " + std::to_string(preview->changed.size()) +
               " changed byte" + (preview->changed.size() == 1 ? "" : "s") + ", marked ^:\n";
        // Turns the list of changed positions into flags by position, the form hexRow expects.
        Bytes changed(block.size(), 0);
        for (std::size_t position : preview->changed) changed[position] = 1;
        std::size_t unchangedFrom = 0;
        bool inUnchanged = false;
        // Writes the pending run of unchanged rows, if there is one; end is exclusive, hence the
        // end - 1. In a 64-byte block where only byte 37 changes, it is called with 32 and reports
        // 0 to 31, then with 64 and reports 48 to 63.
        auto closeUnchanged = [&](std::size_t end) {
            if (inUnchanged)
                out += "        +" + hexNumber(unchangedFrom, 4) + " to +" + hexNumber(end - 1, 4) + " (" +
                       place.of(unchangedFrom) + " to " + place.of(end - 1) + ") unchanged\n";
            inUnchanged = false;
        };
        for (std::size_t start = 0; start < block.size(); start += rowBytes) {
            const std::size_t end = std::min(block.size(), start + rowBytes);
            bool rowChanges = false;
            for (std::size_t i = start; i < end && !rowChanges; ++i) rowChanges = changed[i] != 0;
            if (!rowChanges) {
                // Only the first row of a run sets its start; later ones just extend it.
                if (!inUnchanged) unchangedFrom = start;
                inUnchanged = true;
                continue;
            }
            // Comes before the row is printed, so that the lines stay in block order.
            closeUnchanged(start);
            hexRow(preview->bytes, start, place, changed, '^', out);
        }
        // A run that reaches the end of the block has no changed row after it to close it.
        closeUnchanged(block.size());
    }
}

}  // namespace vpatcher
