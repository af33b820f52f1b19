// The words of a Windows command line, split as the C runtime splits them
// into argv.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vpatcher {

namespace windows {

// The program's name runs to the first blank or tab, or, when it starts
// with a quote, to the next quote. Then: blanks and tabs separate outside
// quotes; 2n backslashes before a quote give n and the quote opens or closes
// a quoted part, 2n + 1 give n and a literal quote; other backslashes are
// literal; "" inside a quoted part gives a quote and closes the part.
std::vector<std::wstring> splitCommandLine(std::wstring_view line);

}  // namespace windows

}  // namespace vpatcher
