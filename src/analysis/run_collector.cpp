#include "analysis/run_collector.h"

namespace vpatcher {

void RunCollector::analysing(const TargetPath& target, std::int64_t startOffset) {
    // A target's first search starts at 0, its later ones behind a block;
    // the run takes the targets in the listed order.
    if (startOffset > 0) return;
    while (next_ < targets_.size() && targets_[next_].path != target.path) ++next_;
    if (next_ == targets_.size()) return;
    current_ = &targets_[next_++];
    current_->scanned = true;
}

Choice RunCollector::found(const PatchSet&, const TargetPath&, const FoundInstance& instance) {
    if (!current_) return {Choice::Kind::LeaveTarget, noVariant};
    if (limit_ != everyInstance && current_->instances.size() == limit_) {
        current_->moreInstances = true;
        return {Choice::Kind::LeaveTarget, noVariant};
    }
    InstanceReport found{static_cast<std::int16_t>(instance.variant), instance.offset, instance.instance,
                         instance.reported, std::nullopt};
    // Only a reported instance is ever offered for installation.
    if (keepBlocks_ && instance.reported && instance.block) {
        if (instance.block->size() <= blockBytes_) {
            found.block = *instance.block;
            blockBytes_ -= instance.block->size();
        } else {
            bytesCut_ = true;
        }
    }
    current_->instances.push_back(std::move(found));
    return {};
}

void RunCollector::ended(const RunEnd& stop) {
    if (current_ && stop.reason == StopReason::CannotRead && stop.key < 0) current_->readFailed = true;
}

}  // namespace vpatcher
