// How common each byte value is in the kind of files that get patched:
// executables, libraries and their data, not text.
#pragma once

// The estimated share of bytes with this value in binary files, in (0, 1).

namespace vpatcher {

double byteFrequency(unsigned char value);

}  // namespace vpatcher
