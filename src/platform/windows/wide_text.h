// Names from patch INI files, the command line and the directory search as
// the wide-character Windows API wants them.
//
// INI files carry bytes without saying their encoding. A text that is valid
// UTF-8 is read as UTF-8; any other text is read in the ANSI code page, as
// files written by older Windows and DOS tools are. The decision is taken
// for a whole text, never per character.
#pragma once

#include <string>
#include <string_view>

namespace vpatcher {

namespace windows {

enum class TextEncoding { Utf8, Ansi };

TextEncoding encodingOf(std::string_view bytes);

std::wstring toWide(std::string_view bytes, TextEncoding encoding);
// toWide in the encoding that encodingOf picks.
std::wstring wideText(std::string_view bytes);

// A path as every file function here opens it: absolute, in the "\\?\"
// form, in which Windows takes each name as it is. Without that form it
// drops trailing dots and blanks from names, opens "aux.bin" as a device
// and refuses more than MAX_PATH characters, so that a name found in a
// folder could open another file or none. "." and ".." are resolved here,
// as Windows would, and "/" separates as "\" does; a path given in the
// "\\?\" or "\\.\" form already is kept as it is. Empty when the path
// is empty or the current folder cannot be told.
std::wstring extendedPath(std::wstring_view path);
// extendedPath of the bytes in the encoding that encodingOf picks.
std::wstring widePath(std::string_view bytes);

// The length of a literal "\\?\" or "\\.\" prefix at the start of a
// path (either separator), or 0.
std::size_t literalPrefixLength(std::string_view path);

// The name in the given encoding; false when it has no exact form there
// (a character the ANSI code page lacks, or a lone surrogate).
bool fromWide(std::wstring_view wide, TextEncoding encoding, std::string* bytes);

// The system's description of an error number (GetLastError), without its
// closing period and line break; empty when it has none.
std::string systemText(unsigned long error);

}  // namespace windows

}  // namespace vpatcher
