#include "patch/installation.h"

#include "patch/recovery.h"
#include "platform/signal_guard.h"

#include <memory>
#include <utility>
#include <vector>

namespace vpatcher {

InstallationGroup::~InstallationGroup() {
    if (!open_) return;
    // Ended without a commit and without a kill: an exception on the way.
    try {
        struct Silent final : RunSink {
            void noTargets(const std::string&) override {}
            void analysing(const TargetPath&, std::int64_t) override {}
            void progress(std::int64_t) override {}
            void notFound(const TargetPath&, std::int64_t) override {}
            Choice found(const PatchSet&, const TargetPath&, const FoundInstance&) override { return {}; }
            void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
            void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}
        } silent;
        putBack(silent);
    } catch (...) {
        // The records and the marker stay for the next run.
    }
}

bool InstallationGroup::begin() {
    open_ = marker_.create();
    return open_;
}

InstallationGroup::Member& InstallationGroup::add(const TargetPath& target) {
    members_.push_back(std::make_unique<Member>());
    members_.back()->target = target;
    return *members_.back();
}

bool InstallationGroup::holds(const FileIdentity& file) const { return membersIn(file) > 0; }

int InstallationGroup::membersIn(const FileIdentity& file) const {
    int count = 0;
    for (const auto& member : members_)
        if (member->installed && member->current.identity().sameFileAs(file)) ++count;
    return count;
}

std::size_t InstallationGroup::installed() const {
    std::size_t count = 0;
    for (const auto& member : members_) count += member->installed;
    return count;
}

std::optional<RunEnd> InstallationGroup::commit(PatchSet& set, RunSink& sink) {
    std::vector<RecordedChange> changes;
    for (const auto& member : members_)
        if (member->installed) {
            const RollbackRecord& record = member->record;
            changes.push_back({&member->target,
                               InstalledBlock{record.offset, record.found, record.chosen, record.before.data(),
                                              record.after.data(), record.before.size(), record.mode,
                                              member->modeAfter}});
        }
    std::optional<RunEnd> stop;
    {
        SignalGuard holdSignals;
        stop = sink.recordChanges(set, changes);
        // The marker's removal is the run's last step: from then on every
        // block stays, whatever happens to the records.
        if (!stop && !marker_.remove()) {
            const std::string& path = members_.empty() ? marker_.path() : members_.back()->target.shown;
            stop = fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
        }
    }
    if (stop) {
        putBack(sink);
        return stop;
    }
    open_ = false;
    // The last first, so that a kill leaves a file's records numbered from 0.
    for (auto member = members_.rbegin(); member != members_.rend(); ++member) (*member)->rollback.remove();
    members_.clear();  // the locks go
    return std::nullopt;
}

bool InstallationGroup::putBack(RunSink& sink) {
    bool all = true;
    std::vector<FileIdentity> kept;  // files with a block that stays: their earlier blocks stay too
    for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
        Member& m = **member;
        if (!m.installed) continue;
        bool keep = false;
        for (const FileIdentity& file : kept) keep = keep || file.sameFileAs(m.record.identity);
        // The next run finds a file's records from slot 0 on.
        if (keep) continue;
        // It holds signals while it writes (guards do not nest on Windows).
        const RunEnd stop = putBackRecorded(m.current, m.target, m.record);
        if (stop.stopped() || !m.rollback.remove()) {
            all = false;
            kept.push_back(m.record.identity);
            continue;
        }
        m.installed = false;
        sink.putBack(m.target);
    }
    // With a block that could not go back, its record waits for the next
    // run, and so must the marker that keeps it valid.
    if (all) {
        marker_.remove();
        open_ = false;
    }
    members_.clear();
    return all;
}

}  // namespace vpatcher
