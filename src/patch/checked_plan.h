// A checked plan: what a run will find in every target it reaches and what
// it is to do there, tied by digests to the patch files and to each block,
// so that a run carrying it out can refuse anything that has changed since.
//
// The text, version 1, one item per line, fields separated by tabs, paths
// and designations escaped as in the change record (change_line.h); lines
// beginning with "#" are comments:
//
//   vpatcher plan 1
//   kind     apply | revert
//   patch    absolute path of the patch INI file
//   folder   absolute path of the folder the run was planned in
//   digest   sha256:... of the patch INI file, its templates and its mask
//   rules    the rules the plan was made from (apply only; may be empty)
//   target   absolute path                     (every target, in run order)
//   instance absolute path, offset, letter and designation of the variant
//            found, sha256:... of the block, action: a variant letter to
//            install, "x" to leave it, or "restore" followed by the bytes
//            to put back (hexadecimal) and the permission bits (octal)
//   end      the number of target lines and of instance lines
//
// An apply plan lists every target the run reaches, each followed by the
// instances the run reports there. A revert plan lists the targets it puts
// blocks back in, and those blocks.
#pragma once

#include "patch/patch_set.h"
#include "scan/variants.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vpatcher {

enum class PlanKind { Apply, Revert };

struct PlannedInstance {
    std::int64_t offset = 0;
    VariantIndex found = noVariant;
    std::string foundName;  // its designation
    std::string block;      // sha256:... of the block's bytes when planned
    // Apply: the variant to install, noVariant to leave the block.
    VariantIndex install = noVariant;
    // Revert: the block's bytes and the target's permission bits put back.
    bool restore = false;
    Bytes restoreBytes;
    std::uint32_t restoreMode = 0;
};

struct PlannedTarget {
    std::string path;  // absolute, exactly as the run opens it
    std::vector<PlannedInstance> instances;
};

struct CheckedPlan {
    PlanKind kind = PlanKind::Apply;
    std::string patch;   // absolute
    std::string folder;  // absolute
    std::string digest;  // of the patch files
    std::string rules;
    std::vector<PlannedTarget> targets;
};

// "# ..." lines at the top of the text, then the plan.
std::string encodePlan(const CheckedPlan& plan, std::string_view comment = {});

struct PlanReading {
    bool read = false;
    std::size_t line = 0;  // where it is wrong, from 1; 0: the text as a whole
    std::string fault;
    CheckedPlan plan;
};
PlanReading decodePlan(std::string_view text);

// Permission bits as plans and records write them: 0644, 0555.
std::string octalMode(std::uint32_t mode);

// The action's word in a plan: a letter, "x" or "restore".
std::string actionWord(const PlannedInstance& instance);

// The digest that ties a plan to its patch: of the patch INI file's bytes,
// then of the templates and the mask as loaded into the set. False when the
// INI file cannot be read.
bool patchDigest(const std::string& iniPath, const PatchSet& set, std::string& digest);

}  // namespace vpatcher
