// How a run ends: completed, or stopped early with its exit code, why, and
// the exact text it leaves on standard error. The run returns its end; only
// the tool that runs it turns that into the end of the process.
#pragma once

#include <cstdint>
#include <string>

namespace vpatcher {

enum class ExitCode : int {
    Completed = 0,          // every target handled, also when none matched
    FileError = 2,          // a template, mask, folder or target unusable, or standard output failed
    Usage = 3,              // not exactly one argument; or no memory for the patch file's values
    PatchFileNotFound = 5,  // the patch INI file cannot be opened
    NotConfirmed = 7,       // the manual was not confirmed as read
    MissingEntry = 9,       // a required INI entry is missing or unusable
    OutOfMemory = 11,       // no memory after the confirmation
};

constexpr int exitStatus(ExitCode code) { return static_cast<int>(code); }

enum class StopReason {
    None,
    Usage,
    PatchFileNotFound,
    NotConfirmed,
    MissingEntry,
    OutOfMemory,
    CannotOpen,          // a template, the mask or a target
    CannotListFolder,    // DEST_MASK's folder exists but cannot be read
    CannotRead,          // likewise
    WrongLength,         // a template
    CannotMakeWritable,  // a target
    Changed,             // a target, between its analysis and the write
    CannotWrite,         // a target
    InUse,               // a target another run holds
    CannotRestore,       // a target whose interrupted installation cannot be undone
    PlanRefused,         // a checked plan that does not hold for the files as they are
    OutputFailed,        // standard output (its message is the console's own)
};

// A run's end: either completed, or a stop (stopped() says which).
struct RunEnd {
    ExitCode code = ExitCode::Completed;
    StopReason reason = StopReason::None;
    std::string message;      // for standard error, line breaks included; may be empty
    std::int16_t key = -1;    // the INI key behind it: the missing entry, FILEn or RFILE
    std::string file;         // the file it concerns, as the message names it

    bool stopped() const { return code != ExitCode::Completed; }
};

// A run that went to its end.
inline RunEnd completed() { return RunEnd{}; }

// A stop for a file of the patch or a target: exit code 2, with the message
// and its end of line.
inline RunEnd fileStop(StopReason reason, const std::string& line, const std::string& file, std::int16_t key = -1) {
    return RunEnd{ExitCode::FileError, reason, line + "\n", key, file};
}

// The patch INI file cannot be opened: "ERROR: file " path "not found".
inline RunEnd patchFileNotFound(const std::string& path) {
    return RunEnd{ExitCode::PatchFileNotFound, StopReason::PatchFileNotFound, "ERROR: file " + path + "not found\n\n",
                -1, path};
}

}  // namespace vpatcher
