/*
 * Loads the templates and the mask through the run's own loaders, compares the variants, lists
 * what DEST_MASK matches, and drives the run itself over the targets to record its searches.
 * checkPatchFiles fills the set that it is given, so the loaded bytes stay there for the caller
 * while the report gets copies. A file that fails to open is opened again by openCause just to
 * learn the reason. scanTargets completes its target reports first, because the collector then
 * works on that same vector.
 */
#include "analysis/file_checks.h"

#include "analysis/run_collector.h"
#include "patch/patch_files.h"
#include "patch/recovery.h"
#include "patch/run.h"
#include "patch/target_loop.h"
#include "platform/binary_file.h"
#include "platform/path.h"
#include "words/masked_bytes.h"

#include <algorithm>
#include <optional>

namespace vpatcher {

namespace {

std::optional<std::int64_t> countBytes(const std::string& path) {
    InputFile file;
    if (!file.open(path)) return std::nullopt;
    std::vector<unsigned char> buffer(65536);
    std::int64_t total = 0;
    while (std::size_t got = file.read(buffer.data(), buffer.size())) total += static_cast<std::int64_t>(got);
    return total;
}

// Reads mask.size() bytes behind both pointers without comparing sizes, so it may be called only
// once both templates and the mask have loaded.
bool sameAtFixedPositions(const PatchSet& set, const Bytes& first, const Bytes& second) {
    return maskedEqual(set.mask.data(), first.data(), second.data(), set.mask.size());
}

}  // namespace

OpenCause openCause(const std::string& path) {
    InputFile probe;
    if (probe.open(path)) return {OpenFailure::Other, ""};
    return {probe.openFailure(), probe.openFailureText()};
}

bool savedAsUtf16(const std::string& path) {
    InputFile file;
    unsigned char start[2];
    if (!file.open(path) || file.read(start, 2) != 2) return false;
    if ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF)) return true;
    // Text without a mark: "[T" begins 5B 00 in little endian and 00 5B in big endian. Two zero
    // bytes pass neither test, because zero does not count as ASCII here.
    const auto ascii = [](unsigned char c) { return c != 0 && c < 0x80; };
    return (ascii(start[0]) && start[1] == 0) || (start[0] == 0 && ascii(start[1]));
}

FilesReport checkPatchFiles(PatchSet& set, const TargetSelection& selection) {
    FilesReport files;
    files.checked = true;
    bool allLoaded = true;
    for (std::size_t n = 0; n < set.templates.size(); ++n) {
        TemplateCheck check;
        check.name = set.templateFileNames[n];
        check.load = loadTemplate(check.name, set.templates[n], set.blockLength);
        if (check.load == TemplateLoad::CannotOpen) check.cause = openCause(nativePath(check.name));
        // Counted whatever the outcome of the load, because the finding about a template of the
        // wrong length tells its size.
        check.size = countBytes(nativePath(check.name));
        allLoaded = allLoaded && check.load == TemplateLoad::Loaded;
        if (check.load == TemplateLoad::Loaded) check.bytes = set.templates[n];
        files.templates.push_back(check);
    }

    files.mask.name = set.maskFileName;
    const MaskLoad maskLoad = loadMask(set.maskFileName, set.mask);
    files.mask.opened = maskLoad != MaskLoad::CannotOpen;
    files.mask.readFailed = maskLoad == MaskLoad::CannotRead;
    if (!files.mask.opened) files.mask.cause = openCause(nativePath(set.maskFileName));
    if (maskLoad == MaskLoad::Loaded) {
        files.mask.size = countBytes(nativePath(set.maskFileName)).value_or(0);
        files.mask.bytes = set.mask;
        files.mask.variablePositions = std::count_if(set.mask.begin(), set.mask.end(),
                                                     [](unsigned char b) { return b != 0; });
    }

    if (allLoaded && maskLoad == MaskLoad::Loaded) {
        for (std::int16_t second = 1; second < set.variantCount; ++second) {
            // The break keeps only the first equal variant: if 0, 1 and 2 are all alike, the pairs
            // are {0, 1} and {0, 2}, never {1, 2}.
            for (std::int16_t first = 0; first < second; ++first) {
                if (!sameAtFixedPositions(set, set.templates[static_cast<std::size_t>(first)],
                                          set.templates[static_cast<std::size_t>(second)]))
                    continue;
                files.shadowed.push_back({first, second});
                break;
            }
        }
    }

    TargetSearch search = findTargets(selection.destMask);
    files.matches = std::move(search.targets);
    if (search.stop.stopped()) files.unreadableFolder = FolderFailure{search.stop.file, search.stop.message};
    return files;
}

RunEnd scanTargets(const KeyStore& store, const std::vector<TargetPath>& paths, bool pathsGiven,
                 std::vector<TargetReport>& targets, std::size_t blockBytes, bool* bytesCut) {
    for (const TargetPath& path : paths) {
        TargetReport target;
        target.path = path.path;
        target.shown = path.shown;
        InputFile probe;
        target.opened = probe.open(path.native);
        if (!target.opened) target.cause = {probe.openFailure(), probe.openFailureText()};
        // Asked before runPatch, so that the report shows the state the run met.
        target.rollback = pendingRollback(path);
        targets.push_back(std::move(target));
    }
    RunCollector collector(targets, blockBytes);
    RunOptions options;
    // Without given paths the options keep their default targets, although the reports above are
    // built from paths in both cases.
    if (pathsGiven) options.targets = paths;
    options.followUnreported = true;
    const RunEnd stop = runPatch(store, collector, options);
    collector.ended(stop);
    if (bytesCut) *bytesCut = collector.bytesCut();
    return stop;
}

}  // namespace vpatcher
