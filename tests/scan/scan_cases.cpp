/*
 * Builds inputs for the scan tests and stands in for sources that fail at a chosen place.
 * randomCase makes the mask and templates but leaves the data empty; a test fills it, plants
 * templates in it and takes patternsOf for the search. ViewSource keeps one view at a time, and
 * passes its reads through a FailingSource when a failing offset is set.
 */
#include "scan/scan_cases.h"

#include <algorithm>

namespace vpatcher {

Bytes allBytes() {
    Bytes result(256);
    for (int i = 0; i < 256; ++i) result[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    return result;
}

Bytes letters(const std::string& chosen) { return Bytes(chosen.begin(), chosen.end()); }

// The phase shifts the start within the unit: "AB" with phase 1 gives B, A, B. The unit must not
// be empty, as its size is the divisor.
Bytes periodic(const std::string& unit, std::size_t count, std::size_t phase) {
    Bytes result(count);
    for (std::size_t i = 0; i < count; ++i) result[i] = static_cast<unsigned char>(unit[(i + phase) % unit.size()]);
    return result;
}

void plant(Bytes& data, std::size_t at, const Bytes& pattern, const Bytes& mask) {
    // Testing the place first keeps the unsigned subtraction from wrapping round.
    if (at > data.size() || data.size() - at < pattern.size()) return;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (mask[k] == 0) data[at + k] = pattern[k];
}

ScanCase randomCase(CaseMaker& maker, const std::string& name, std::size_t length, std::size_t count,
                    const Bytes& alphabet, double variableShare) {
    ScanCase c;
    c.name = name;
    c.length = static_cast<std::int16_t>(length);
    c.variantCount = static_cast<std::int16_t>(count);
    c.mask = maker.mask(length, variableShare);
    for (std::size_t v = 0; v < count; ++v) c.templates.push_back(maker.bytes(length, alphabet));
    return c;
}

// The result views the templates of c, so c must outlive it. A negative variantCount counts as
// zero, and one above the number of templates is cut to that number.
BlockPatterns patternsOf(const ScanCase& c) {
    const std::size_t count = std::min(static_cast<std::size_t>(std::max<std::int16_t>(c.variantCount, 0)), c.templates.size());
    return {std::span(c.templates).first(count), c.mask, static_cast<std::size_t>(c.length)};
}

SourceRead FailingSource::readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) {
    if (offset >= failFrom_) return {0, true};
    // With failFrom_ 100, a read of 20 bytes at 90 delivers the 10 before the failure and is
    // marked failed.
    const std::size_t before = static_cast<std::size_t>(failFrom_ - offset);
    if (count <= before) return memory_.readAt(offset, buffer, count);
    SourceRead got = memory_.readAt(offset, buffer, before);
    got.failed = true;
    return got;
}

SourceRead ViewSource::readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) {
    view_.clear();  // a view is valid only until the next call
    view_.shrink_to_fit();
    if (failFrom_ >= 0) return FailingSource(data_, failFrom_).readAt(offset, buffer, count);
    return memory_.readAt(offset, buffer, count);
}

SourceView ViewSource::viewAt(std::int64_t offset, std::size_t minimum) {
    view_.clear();
    view_.shrink_to_fit();
    // The padding behind a view must come from the data too, so the last viewPadding bytes are
    // never offered as a view's start.
    if (offset < 0 || static_cast<std::size_t>(offset) + viewPadding >= data_.size()) return {};
    const std::size_t from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(window_, data_.size() - viewPadding - from);
    if (count < minimum) return {};
    view_.assign(data_.begin() + static_cast<std::ptrdiff_t>(from),
                 data_.begin() + static_cast<std::ptrdiff_t>(from + count + viewPadding));
    if (views == failAtView_) {
        std::fill(view_.begin() + static_cast<std::ptrdiff_t>(count / 2), view_.end(), 0);
        failed_ = true;
    }
    // The range tested includes the padding, so a failure just behind the count bytes offered also
    // marks the view as failed.
    if (failFrom_ >= offset && failFrom_ < offset + static_cast<std::int64_t>(view_.size())) {
        std::fill(view_.begin() + static_cast<std::ptrdiff_t>(failFrom_ - offset), view_.end(), 0);
        failed_ = true;
    }
    if (views == 0) firstViewAt = offset;
    ++views;
    return {view_.data(), count};
}

}  // namespace vpatcher
