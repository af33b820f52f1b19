#include "platform/binary_file.h"

#include "platform/os_seam.h"

#include <algorithm>

namespace vpatcher {

// The rules of the mapped views, the same on every platform; mapping and
// guarding a window are the platform's own.

namespace {

// Windows of this size cost no more per byte than larger ones, and keep
// memory small.
constexpr std::size_t windowBytes = 8u << 20;
// A file smaller than two windows is read: a mapping would not pay for
// itself.
constexpr std::int64_t smallestMappedFile = 2 * static_cast<std::int64_t>(windowBytes);

}  // namespace

std::size_t cacheFittingReadBytes() {
    static const std::size_t bytes = [] {
        const std::size_t cache = os::secondLevelCacheBytes();
        if (cache == 0) return std::size_t{256} << 10;
        return std::clamp(cache / 2, std::size_t{64} << 10, std::size_t{1} << 20);
    }();
    return bytes;
}

InputMapping::~InputMapping() {
    release();
    if (mapping_ != os::noHandle) seam::closeMapping(file_.handle_, mapping_);
}

void InputMapping::release() {
    if (!base_) return;
    failed_ = failed_ || os::windowFaulted(guard_);
    os::unmapWindow({base_, mapped_}, guard_);
    guard_ = os::noGuard;
    base_ = nullptr;
    mapped_ = 0;
}

bool InputMapping::failed() {
    if (base_ && os::windowFaulted(guard_)) failed_ = true;
    return failed_;
}

InputMapping::View InputMapping::view(std::int64_t offset, std::size_t minimum, std::size_t behind) {
    release();
    const std::int64_t size = file_.sizeAtOpen();
    if (!refused_ && (file_.handle_ == os::noHandle || size < smallestMappedFile)) refused_ = true;
    if (refused_ || failed_ || offset < 0) return {};
    const std::int64_t available = size - offset - static_cast<std::int64_t>(behind);
    if (available < static_cast<std::int64_t>(minimum)) return {};
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(available, windowBytes));

    if (mapping_ == os::noHandle) mapping_ = seam::openMapping(file_.handle_);
    if (mapping_ == os::noHandle) {
        refused_ = true;
        return {};
    }
    const std::int64_t alignment = static_cast<std::int64_t>(os::mappingAlignment());
    const std::int64_t aligned = offset / alignment * alignment;
    const std::size_t lead = static_cast<std::size_t>(offset - aligned);
    const os::MappedWindow window = seam::mapWindow(mapping_, aligned, lead + count + behind);
    if (!window.base) {
        refused_ = true;
        return {};
    }
    guard_ = os::guardWindow(window);
    if (guard_ == os::noGuard) {
        // Every guard is taken by other threads' windows: this one reads.
        os::unmapWindow(window, os::noGuard);
        refused_ = true;
        return {};
    }
    base_ = window.base;
    mapped_ = window.size;
    return {base_ + lead, count};
}

}  // namespace vpatcher
