// Making a target writable before a block is installed in it.
#pragma once

#include <string>

// Gives the running user write access to the file and changes nothing else
// about it (POSIX: adds the owner's write bit; Windows: clears the read-only
// attribute). Also succeeds when the change fails but the file is writable
// for the running user all the same.
bool makeWritable(const std::string& path);
