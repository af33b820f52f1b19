/*
 * Shows the events of a run on the console and passes installed blocks to the change record when
 * it was given one. Methods that can end the run return an optional stop, where empty means go on.
 * Plain messages report no failure of their own; interruption is where the sink looks for lost
 * output. The functions at the end build the stops for a failed record or console.
 */
#include "driver/console_sink.h"

#include "driver/option_menu.h"
#include "patch/ordinal.h"
#include "platform/console.h"

namespace vpatcher {

void ConsoleSink::noTargets(const std::string& destMask) {
    console::write("\aUnable to find any files matching " + destMask);
    console::endLine();
    console::write("Make sure V_PATCH is run from the Velmora main directory\n\n");
    console::endLine();
}

namespace {

// A search of this many bytes ends too soon for anyone to wait for its
// "Analysing" line: the line goes out with the marks behind it, in one write.
constexpr std::int64_t quickSearchBytes = 1 << 20;

}  // namespace

void ConsoleSink::analysing(const TargetPath& target, std::int64_t) {
    // Not flushed here: scanning, which has to follow, decides whether the line must show before
    // the search begins.
    console::write("\nAnalysing " + target.shown + "\n");
}

void ConsoleSink::scanning(std::int64_t bytes) {
    // A negative count is treated like a long search. Exactly 1048576 bytes stay unflushed, one
    // more flushes.
    if (bytes < 0 || bytes > quickSearchBytes) console::flush();
}

void ConsoleSink::restored(const TargetPath& target) {
    console::write("Restored " + target.shown + " after an interrupted installation");
    console::endLine();
}

// One dot for each mark, in a single write. The count must not be negative, as the cast would turn
// it into an enormous length.
void ConsoleSink::progress(std::int64_t marks) { console::write(std::string(static_cast<std::size_t>(marks), '.')); }

// Only a search from offset 0 can say that the template is not there at all; one that began later
// has covered just the rest of the file, so it reports completion instead.
void ConsoleSink::notFound(const TargetPath& target, std::int64_t startOffset) {
    // Which message, and on which stream, depends only on where the search
    // began.
    if (startOffset == 0) {
        console::writeError("\nTemplate not found in " + target.shown + "\n");  // one write, line end included
    } else {
        console::write("\nPatching complete for file " + target.shown);
        console::endLine();
    }
}

namespace {

std::string reportOf(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) {
    return "\n\n\nThe " + set.designations[static_cast<std::size_t>(instance.variant)] + " was found inside " +
           target.shown + "\n at offset " + std::to_string(instance.offset) + " (" +
           std::to_string(instance.instance) + ordinalSuffix(instance.instance) + " instance)\n\n";
}

}  // namespace

void ConsoleSink::reported(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) {
    console::write(reportOf(set, target, instance));
}

Choice ConsoleSink::found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) {
    // The report goes along with the question instead of being written here first.
    const char choice = askOption(set, reportOf(set, target, instance));
    // Has to precede the conversion below, where 'a' gives variant 0 and 'c' gives 2: 'x' would
    // otherwise become variant 23.
    if (choice == 'x') return {};
    return {Choice::Kind::Install, static_cast<VariantIndex>(choice - 'a')};
}

void ConsoleSink::installing(const PatchSet& set, const TargetPath& target, VariantIndex chosen) {
    console::write("Inserting " + set.designations[static_cast<std::size_t>(chosen)] + " into " + target.shown);
    console::endLine();
}

std::optional<RunEnd> ConsoleSink::recordChange(const PatchSet& set, const TargetPath& target,
                                              const InstalledBlock& block) {
    // The stop's text says that nothing was written, which is true only if the caller does not
    // leave the block changed after a stop.
    if (record_ && !record_->add(set, target, block)) return lineFailedStop(record_->path());
    return std::nullopt;
}

std::optional<RunEnd> ConsoleSink::recordChanges(const PatchSet& set, const std::vector<RecordedChange>& changes) {
    // One append serves the whole list, so a stop leaves no line for some blocks without the
    // others.
    if (record_ && !record_->addAll(set, changes)) return lineFailedStop(record_->path());
    return std::nullopt;
}

void ConsoleSink::putBack(const TargetPath& target) {
    console::write("Put back " + target.shown + ": the run installs all of its blocks or none");
    console::endLine();
}

void ConsoleSink::installed(const PatchSet&, const TargetPath&, const InstalledBlock&) {
    console::write("Patch succeeded");
    console::endLine();
}

std::optional<RunEnd> ConsoleSink::interruption() {
    // Flushed before the test, because text still waiting in the buffer cannot have failed yet.
    console::flush();
    if (console::outputFailed()) return outputFailedStop();
    return std::nullopt;
}

RunEnd recordFailedStop(const std::string& path) {
    return fileStop(StopReason::CannotWrite, "Unable to write log file " + path, path);
}

RunEnd lineFailedStop(const std::string& path) {
    return fileStop(StopReason::CannotWrite, "Unable to write log file " + path + "; nothing written", path);
}

// Carries no message, since the console that would show it is what failed.
RunEnd outputFailedStop() { return RunEnd{ExitCode::FileError, StopReason::OutputFailed, "", -1, ""}; }

}  // namespace vpatcher
