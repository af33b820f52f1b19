// What vpatch-check found out about one patch file, as plain data. The
// analysis fills them; the human and the JSON output only render them.
#pragma once

#include "patch/patch_set.h"
#include "patch/target_path.h"
#include "ini/ini_observer.h"
#include "ini/key_value.h"
#include "patch/patch_files.h"
#include "platform/binary_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// One thing the reader met, in file order. Items are handed out one at a
// time as the patch file is read; none is kept.
struct ReaderItem {
    enum class Kind { Entry, VoidEntry, SkippedLine };
    // What became of a well-formed entry.
    enum class Fate { Stored, Overridden, UnknownKey, NotConverted };

    Kind kind = Kind::Entry;
    std::size_t line = 0;

    // Entry: the key and value as read, and how the entry ended.
    std::string key;
    std::string value;
    EntryEnd end = EntryEnd::Bracket;
    Fate fate = Fate::Stored;
    std::int16_t keyNumber = -1;         // a known key
    KeyValue stored;                     // Stored, Overridden: the typed value
    std::size_t overriddenBy = 0;        // Overridden: the line of the later entry
    bool outOfRange = false;             // Stored, but the run cannot use the number
    bool unused = false;                 // Stored for a variant beyond NR_FILES
    ConversionFault fault = ConversionFault::None;  // NotConverted
    std::string nearestKey;              // UnknownKey: a known key differing only in case or blanks

    // VoidEntry and SkippedLine: the text as read; VoidEntry: why it is void.
    std::string text;
    VoidReason voidReason = VoidReason::NoEquals;
};

// What the check keeps of the items, a few facts per key, so that its
// memory does not grow with the patch file.
struct KeySummary {
    std::size_t stores = 0;        // values stored for the key; the last one holds
    std::size_t lastEntry = 0;     // the line of the last entry of the key (stored or not); 0: none
    std::size_t rejectedLine = 0;  // the last entry whose value did not convert
    ConversionFault rejectedFault = ConversionFault::None;
    std::size_t nearLine = 0;      // the last unknown key that differs from it only in case or blanks
    std::string nearKey;           // that key as read
    std::size_t holdingLine = 0;   // the last void entry or skipped line that holds "[KEY"
    ReaderItem::Kind holdingKind = ReaderItem::Kind::VoidEntry;
};

struct ReaderSummary {
    std::size_t items = 0;
    std::uint64_t digest = 0;      // of everything the reader told, to see the file read alike again
    std::vector<KeySummary> keys;  // by key number
};

struct VariantReport {
    std::optional<std::string> designation;  // absent: no usable DESIGn
    std::optional<std::string> templateFile; // absent: no usable FILEn
};

// The patch set as the store's getters deliver its values, whether or not
// the run gets as far as using all of them.
struct PatchSetReport {
    std::optional<std::int16_t> variantCount;  // NR_FILES, read as signed
    std::optional<std::int16_t> blockLength;   // LENGTH, read as signed
    std::optional<std::string> destMask;
    std::optional<bool> multiInstance;
    std::vector<VariantReport> variants;       // as many as a usable NR_FILES says
    std::optional<std::string> maskFile;
    MissingEntry missing;                      // where the run stops, if it does
};

// Why a file cannot be opened, as the system tells.
struct OpenCause {
    OpenFailure kind = OpenFailure::None;
    std::string systemText;  // Other: the system's description, if any
};

struct TemplateCheck {
    std::string name;
    TemplateLoad load = TemplateLoad::Loaded;
    OpenCause cause;                   // CannotOpen
    std::optional<std::int64_t> size;  // when it opened
    Bytes bytes;                       // Loaded: the LENGTH bytes the run installs
};

struct MaskCheck {
    std::string name;
    bool opened = false;
    OpenCause cause;  // not opened
    bool readFailed = false;
    std::int64_t size = 0;
    std::int64_t variablePositions = 0;  // among the first LENGTH
    Bytes bytes;  // loaded: the LENGTH mask bytes as the run uses them (0 beyond a short file)
};

// Variant `second` equals variant `first` at every fixed position, so the
// run always reports `first` where `second` stands.
struct ShadowedVariant {
    std::int16_t first = 0;
    std::int16_t second = 0;
};

// DEST_MASK's folder exists but cannot be listed.
struct FolderFailure {
    std::string folder;   // as the run's message names it
    std::string message;  // the run's message, with its line break
};

struct FilesReport {
    bool checked = false;  // only once the patch set builds
    std::vector<TemplateCheck> templates;
    MaskCheck mask;
    std::vector<ShadowedVariant> shadowed;
    std::vector<TargetPath> matches;  // what DEST_MASK names now, in run order
    std::optional<FolderFailure> unreadableFolder;
};

struct InstanceReport {
    std::int16_t variant = 0;
    std::int64_t offset = 0;
    std::int64_t instance = 1;
    bool reported = true;  // false: found only because MULTI_INST is off
    // The LENGTH bytes found, kept for a reported instance when the check
    // was asked to show them and its budget for them lasts.
    std::optional<Bytes> block;
};

struct TargetReport {
    std::string path;
    std::string shown;  // as the run's messages name it
    bool opened = false;
    OpenCause cause;  // not opened
    bool scanned = false;  // false when the patch files cannot be loaded
    bool readFailed = false;  // the search ended in a failed read: the run stops there
    // The rollback record that an interrupted installation left for it.
    std::optional<std::string> rollback;
    std::vector<InstanceReport> instances;
    bool moreInstances = false;  // the listing stopped at its limit
};

// How the run would end, answering "y" and then "x" to every menu.
struct RunOutcome {
    enum class RunEnd { None, PatchNotFound, ParseError, FileError };
    RunEnd stop = RunEnd::None;
    int exitCode = 0;      // the program's exit code
    std::string message;   // the program's own message, when it stops
    std::size_t line = 0;  // the entry behind the stop, when there is one
    bool patchFiles = false;  // a template, the mask or an entry stops it, before any target
    // No target here, and a template or the mask is unusable: a run that
    // finds a target stops there with exit code 2.
    bool atFirstTarget = false;
};

enum class Severity { Note, Warning, Error };

// What a finding is about, named in both outputs by a code that stays the
// same from one version to the next (findingCodeName), so that scripts can
// tell findings apart without reading their messages.
enum class FindingCode {
    // The entries of the patch file.
    UnknownKey,
    EmptyKey,
    NotConverted,
    VoidEntry,
    RestOfLineSkipped,
    LineBeginsWithBlank,
    LineSkipped,
    ByteOrderMark,
    ControlByte,
    UnclosedEntry,
    Overridden,
    UnusedKey,
    BlankInValue,
    PatchChanged,
    // The patch set.
    PatchOpen,
    PatchUtf16,
    NoTitle,
    MissingEntry,
    OutOfRange,
    // The patch's files.
    TemplateOpen,
    TemplateLength,
    TemplateRead,
    MaskOpen,
    MaskRead,
    MaskShort,
    MaskLong,
    MaskAllVariable,
    NeverReported,
    DestMaskNoMatch,
    FolderUnreadable,
    DestMaskFolderWildcard,
    // The targets.
    TargetOpen,
    TargetRead,
    RollbackPending,
    NoInstance,
    UnreportedInstances,
    ListingCut,
    BytesCut,
    // What vpatch-make finds in a patch it has made, beside the codes above.
    ReadBack,
    SampleNotFound,
    BlockNotUnique,
    OneSample,
};

struct Finding {
    Severity severity = Severity::Note;
    std::size_t line = 0;  // 0: not tied to a line
    std::string message;
    FindingCode code = FindingCode::UnknownKey;
    std::optional<std::string> key;   // the INI key it concerns: its name, or as read when unknown
    std::optional<std::string> file;  // the template, mask or target it concerns (never the patch file)
};

// How the check is made; the defaults are those of a plain vpatch-check.
struct CheckOptions {
    // Keep the bytes of every reported instance, within a budget, so that
    // the outputs can show them and what each variant would write there.
    bool showBytes = false;
    // A DEST_MASK that matches no file is an error rather than a note
    // (targets given as arguments satisfy the requirement).
    bool targetsRequired = false;
};

// What showBytes keeps of found blocks at most: 256 blocks of the greatest
// LENGTH, more of shorter ones, within the listing's limit per target.
inline constexpr std::size_t blockBytesBudget = std::size_t{8} << 20;

struct Report {
    std::string patchPath;
    bool opened = false;
    bool utf16 = false;  // the patch file is saved as UTF-16
    OpenCause cause;  // not opened
    ReaderSummary reader;
    PatchSetReport patchSet;
    FilesReport files;
    bool targetsFromArguments = false;
    std::vector<TargetReport> targets;
    RunOutcome run;
    std::vector<Finding> findings;
    std::vector<std::string> keyNames;  // the key table's names, by key number
    CheckOptions options;  // as the check was made
    bool bytesCut = false;  // showBytes: some reported instances were listed without their bytes
};

}  // namespace vpatcher
