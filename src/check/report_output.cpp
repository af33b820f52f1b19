/*
 * Uses the caller's string as the output buffer: it is written whole, then cleared for reuse.
 */
#include "check/report_output.h"

#include "platform/console.h"

namespace vpatcher {

namespace {

constexpr std::size_t pieceSize = 65536;

}  // namespace

void writeOut(std::string& text, bool all) {
    if (text.empty() || (!all && text.size() < pieceSize)) return;
    console::write(text);
    text.clear();
}

}  // namespace vpatcher
