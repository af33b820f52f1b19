// Loading the templates and the mask, anew for every instance search, so
// that a file changed between two targets is seen at once.
#pragma once

#include "patch/kept_patch_files.h"
#include "patch/patch_set.h"
#include "patch/run_end.h"
#include "platform/binary_file.h"

#include <cstdint>
#include <string>

namespace vpatcher {

// A read that fails is told apart from a short file: the length of a file
// that cannot be read is unknown.
enum class TemplateLoad { Loaded, CannotOpen, WrongLength, CannotRead };
enum class MaskLoad { Loaded, CannotOpen, CannotRead };

// Reads a template file, which must hold exactly blockLength bytes.
TemplateLoad loadTemplate(const std::string& name, Bytes& pattern, std::int16_t blockLength);

// Reads the mask's first bytes, as many as the buffer holds; positions
// beyond a shorter file are fixed.
MaskLoad loadMask(const std::string& name, Bytes& mask);

// Loads every template (each must hold exactly L bytes), in variant order,
// then the mask (its first L bytes; positions beyond a shorter file are
// fixed). Stops at the first file that cannot be opened or read or has the
// wrong length.
RunEnd loadPatchFiles(PatchSet& set);
// The same, where a file whose status is still that of its kept copy is
// taken from the copy, and every file read is kept.
RunEnd loadPatchFiles(PatchSet& set, KeptPatchFiles& kept);

// "unable to open file NAME for input|output".
std::string openFailureMessage(const std::string& name, const char* direction);
// Why a file did not open, in a few words for a sentence: "no such file",
// "permission denied", or the system's own words; empty when it opened.
std::string openFailureWords(OpenFailure failure, const std::string& systemText);

// "Filelength mismatch: File NAME should be L bytes long".
std::string lengthMismatchMessage(const std::string& name, std::int16_t blockLength);
// "Unable to read file NAME".
std::string readFailureMessage(const std::string& name);

}  // namespace vpatcher
