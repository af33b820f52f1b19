/*
 * Splits in one forward pass with a single index: the program's name first, where backslashes are
 * ordinary characters, then the other words until the line is used up. Even an empty line gives
 * one word, the empty name. A quote left open runs to the end of the line.
 */
#include "platform/windows/command_line.h"

namespace vpatcher {

namespace windows {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::size_t at = 0;
    std::wstring program;
    if (at < line.size() && line[at] == L'"') {
        for (++at; at < line.size() && line[at] != L'"'; ++at) program += line[at];
        if (at < line.size()) ++at;
    }
    // Text right after the closing quote still belongs to the name: "a b"c gives a bc.
    for (; at < line.size() && !isBlank(line[at]); ++at) program += line[at];
    words.push_back(std::move(program));

    for (;;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) break;
        std::wstring word;
        bool quoted = false;
        while (at < line.size() && (quoted || !isBlank(line[at]))) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == L'\\') {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == L'"') {
                word.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word += L'"';
                } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                    word += L'"';
                    // Skips the first quote of the pair; the step below skips the second.
                    ++at;
                    quoted = false;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                word.append(backslashes, L'\\');
                // The backslashes may have run up to a blank, which ends the word outside quotes.
                if (at < line.size() && (quoted || !isBlank(line[at]))) word += line[at++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace windows

}  // namespace vpatcher
