/*
 * Judges a patch just written by reading its INI file back and running its search over the sample
 * files it was made from. The read-back comes first, and a failure in it ends the check with that
 * one finding, since the later steps need the loaded files. Otherwise the findings gather in one
 * list: variants hidden by an equal one, then each sample file's instances matched against the
 * samples' offsets, then the warnings for lone samples. Variants are named by their index in the
 * MadePatch, so the written INI file must keep them in that order.
 */
#include "make/verify.h"

#include "analysis/file_checks.h"
#include "analysis/shown_text.h"
#include "ini/ini_reader.h"
#include "make/output_folder.h"
#include "patch/patch_files.h"

#include <algorithm>

namespace vpatcher {

namespace {

std::string variantName(std::int16_t n, const std::string& designation) {
    return "variant " + variantLetter(n) + " (" + quoted(designation) + ")";
}

std::string sampleName(const Sample& sample) { return sample.file + "@" + std::to_string(sample.offset); }

// The run takes the patch's files from the folder it starts in: here, dir.
void takeFilesFrom(KeyStore& store, const std::string& dir) {
    // The count is read unsigned but compared as signed 16 bits: 65535 becomes -1 and the loop
    // takes no file, while a large positive count stops at maxVariantCount.
    std::uint16_t count = 0;
    store.getInteger(keyNrFiles, count);
    std::string name;
    for (int n = 0; n < static_cast<std::int16_t>(count) && n < maxVariantCount; ++n)
        if (store.getString(keyFile(n), name))
            store.storeValue(keyFile(n), KeyValue::fromText(ValueType::String, pathInFolder(dir, name)));
    if (store.getString(keyRfile, name))
        store.storeValue(keyRfile, KeyValue::fromText(ValueType::String, pathInFolder(dir, name)));
}

void add(std::vector<MakeFinding>& findings, Severity severity, FindingCode code, std::string message) {
    findings.push_back({severity, code, std::move(message)});
}

// A pair's sample file that holds the block more than once: a menu would
// come up at each place, so the block is too short, whatever MULTI_INST says.
bool notUnique(const TargetReport& target, const MadeFrom& from, std::vector<MakeFinding>& findings) {
    // For anything but a pair, repeated instances are left to sampleFindings, which judges each
    // sample by its own offset.
    if (!from.pair || target.instances.size() < 2) return false;
    std::string message = "the block is found " + std::to_string(target.instances.size()) +
                          (target.moreInstances ? " or more" : "") + " times in " + target.path + ", at offsets " +
                          offsetList(target.instances, target.moreInstances) + ": ";
    if (from.uniqueLength)
        message += "a block of " + std::to_string(*from.uniqueLength) + " bytes around the change is found once (--length " +
                   std::to_string(*from.uniqueLength) + ")";
    else
        message += "no block around the change is found only once";
    add(findings, Severity::Error, FindingCode::BlockNotUnique, message);
    // True tells the caller to skip the samples of this file, so that one block that is too short
    // is not told again for each of them.
    return true;
}

// How the run met one sample.
void sampleFindings(const MadePatch& patch, std::int16_t variant, const Sample& sample, const TargetReport& target,
                    std::vector<MakeFinding>& findings) {
    const std::int64_t length = patch.length;
    for (const InstanceReport& instance : target.instances) {
        // Both blocks are half-open ranges and only an overlap counts: with length 16 and a sample
        // at 100, an instance at 84 or 116 merely touches it and is passed over, while one at 85
        // or 115 is judged.
        if (instance.offset + length <= sample.offset || instance.offset >= sample.offset + length) continue;
        const std::string found = variantName(instance.variant, patch.variants[instance.variant].designation);
        // The offset is tested first, since the variant and the reported flag say something of the
        // sample only when the instance stands exactly on it.
        if (instance.offset != sample.offset) {
            add(findings, Severity::Error, FindingCode::SampleNotFound,
                "the sample " + sampleName(sample) + " is not found: the run finds " + found + " at offset " +
                    std::to_string(instance.offset) + ", which overlaps it, and searches on behind that block");
        } else if (instance.variant != variant) {
            add(findings, Severity::Error, FindingCode::SampleNotFound,
                "the sample " + sampleName(sample) + " is found as " + found + ", not as its own " +
                    variantName(variant, patch.variants[variant].designation));
        } else if (!instance.reported) {
            add(findings, Severity::Error, FindingCode::UnreportedInstances,
                "the sample " + sampleName(sample) + " is found as instance " + std::to_string(instance.instance) +
                    " of " + sample.file + ", which the run does not report: MULTI_INST is off (--multi-inst)");
        }
        // The first overlapping instance settles the sample, also when offset, variant and
        // reporting are all right and no finding was added.
        return;
    }
    // Reached only when no listed instance overlaps the sample, an empty list included.
    add(findings, Severity::Error, FindingCode::SampleNotFound,
        "the sample " + sampleName(sample) + " is not found: the run finds no block at offset " +
            std::to_string(sample.offset));
}

}  // namespace

std::vector<MakeFinding> checkWrittenPatch(const std::string& dir, const std::string& iniName, const MadePatch& patch,
                                           const MadeFrom& from) {
    std::vector<MakeFinding> findings;
    const std::string iniPath = pathInFolder(dir, iniName);
    KeyStore store(patchKeyTable);
    IniReader reader;
    if (reader.load(store, nativePathInFolder(dir, iniName)) != 1) {
        add(findings, Severity::Error, FindingCode::ReadBack, "the patch INI file " + iniPath + " cannot be read back");
        return findings;
    }
    // Must come after the load, which fills the store, and before fetchPatchSet, which reads the
    // store.
    takeFilesFrom(store, dir);
    PatchSet set;
    TargetSelection selection;
    // A key of zero or more marks an entry that could not be fetched; a negative one lets the
    // check go on.
    if (MissingEntry missing = fetchPatchSet(store, set, selection); missing.key >= 0) {
        add(findings, Severity::Error, FindingCode::ReadBack,
            "the patch INI file " + iniPath + " does not read back: " + missingEntryMessage(store, missing.key));
        return findings;
    }

    const FilesReport files = checkPatchFiles(set, selection);
    // One flag for the mask and all templates: a single file that fails to load ends the check
    // before the search is run.
    bool loaded = files.mask.opened && !files.mask.readFailed;
    for (const TemplateCheck& check : files.templates) loaded = loaded && check.load == TemplateLoad::Loaded;
    if (!loaded) {
        add(findings, Severity::Error, FindingCode::ReadBack, "the files written in " + dir + " do not load as the run loads them");
        return findings;
    }
    // A shadowed variant does not end the check: its samples are still looked up below and may be
    // found as the earlier variant.
    for (const ShadowedVariant& pair : files.shadowed)
        add(findings, Severity::Error, FindingCode::NeverReported,
            variantName(pair.second, patch.variants[pair.second].designation) + " equals " +
                variantName(pair.first, patch.variants[pair.first].designation) +
                " at every fixed position: the run reports variant " + variantLetter(pair.first) +
                " wherever either stands, never variant " + variantLetter(pair.second));

    // Every sample file once, in the order the samples name them.
    std::vector<TargetPath> paths;
    for (const MadeVariant& variant : patch.variants)
        for (const Sample& sample : variant.samples) {
            bool listed = false;
            // Compares the text as the sample gives it, and the loop over the targets does the
            // same, so a path must keep that text for its samples to be matched.
            for (const TargetPath& path : paths) listed = listed || path.path == sample.file;
            if (!listed) paths.push_back(givenTargetPath(sample.file));
        }
    std::vector<TargetReport> targets;
    const RunEnd stop = scanTargets(store, paths, true, targets);
    // A run that stopped leaves its targets unjudged, since samples absent from an incomplete
    // report would be told as not found.
    if (stop.stopped()) {
        std::string message = stop.message;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        add(findings, Severity::Error, FindingCode::TargetRead, "the run over the samples stops: " + message);
    } else {
        // Settled per file before the samples are visited, so a file holding several samples gets
        // its BlockNotUnique finding once.
        std::vector<bool> faulty(targets.size(), false);
        for (std::size_t t = 0; t < targets.size(); ++t) faulty[t] = notUnique(targets[t], from, findings);
        for (std::size_t n = 0; n < patch.variants.size(); ++n)
            for (const Sample& sample : patch.variants[n].samples)
                for (std::size_t t = 0; t < targets.size(); ++t)
                    if (targets[t].path == sample.file) {
                        if (!faulty[t]) sampleFindings(patch, static_cast<std::int16_t>(n), sample, targets[t], findings);
                        break;
                    }
    }

    // One non-zero mask byte silences the warning for every variant, since they all share the
    // mask.
    const bool learned = std::any_of(patch.mask.begin(), patch.mask.end(), [](std::uint8_t b) { return b != 0; });
    for (std::size_t n = 0; n < patch.variants.size() && !learned && !from.oneTarget; ++n)
        if (patch.variants[n].samples.size() == 1)
            add(findings, Severity::Warning, FindingCode::OneSample,
                variantName(static_cast<std::int16_t>(n), patch.variants[n].designation) +
                    " has one sample: the positions where its installations differ could not be learned "
                    "(--variable adds them)");
    return findings;
}

}  // namespace vpatcher
