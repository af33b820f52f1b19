#include "platform/append_file.h"

#include "platform/os_seam.h"

namespace vpatcher {

// The append rules, the same on every platform; the calls underneath are
// the platform's own.

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path) {
    close();
    handle_ = seam::openAppending(path);
    return handle_ != os::noHandle;
}

bool AppendFile::appendLine(std::string_view line) {
    if (handle_ == os::noHandle) return false;
    const std::int64_t former = os::currentSize(handle_);
    if (former < 0) return false;
    std::string text;
    if (former > 0) {
        // A line cut short by an earlier run, or a record written by hand,
        // keeps its end: the new line is never glued to it.
        unsigned char last = '\n';
        std::size_t got = 0;
        if (!os::readSomeAt(handle_, former - 1, &last, 1, got) || got != 1) return false;
        if (last != '\n') text.push_back('\n');
    }
    text.append(line);
    // One write, so that the line is whole or absent, never in pieces that
    // another run could append between.
    std::size_t written = 0;
    if (seam::writeAtEnd(handle_, former, reinterpret_cast<const unsigned char*>(text.data()), text.size(), written) &&
        written == text.size() && os::sync(handle_))
        return true;
    // Half a line would make every later line unreadable: back to the former
    // length, durably.
    static_cast<void>(os::truncate(handle_, former));
    static_cast<void>(os::sync(handle_));
    return false;
}

void AppendFile::close() {
    seam::closeQuietly(handle_);
    handle_ = os::noHandle;
}

}  // namespace vpatcher
