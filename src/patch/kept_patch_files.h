// The patch files as they were last read, kept so that a reload of a file
// that has not changed costs a look at its status instead of an open and a
// read: the run reads the templates and the mask for every instance search.
#pragma once

#include "patch/patch_set.h"
#include "platform/file_status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vpatcher {

class KeptPatchFiles {
public:
    // The status of a file changed this close to the time its copy was read
    // says nothing: the stamps of the system's clock are coarser than that,
    // so a later change could leave the same stamp. Such a copy is read
    // again (as git does with the racily clean entries of its index).
    static constexpr std::int64_t racyWindow = 2'000'000'000;  // ns; a FAT stamp's 2 s

    // clock: the time on the clock files are stamped with (another for the
    // tests, which cannot wait for a copy to settle).
    explicit KeptPatchFiles(std::function<std::int64_t()> clock = fileClockNow) : clock_(std::move(clock)) {}
    // The time a load begins, taken before any status it asks for.
    std::int64_t now() const { return clock_(); }

    // The copy of the file at path, when its status is still the one taken
    // for the copy and the copy is no racy one; nullptr otherwise.
    const Bytes* unchanged(const std::string& path, const FileStatus& now) const;

    // Keeps bytes as the copy of the file at path, whose status was taken
    // before they were read, at readStart.
    void keep(const std::string& path, const FileStatus& status, std::int64_t readStart, const Bytes& bytes);
    // Forgets the copy: the file could not be read whole.
    void forget(const std::string& path);

private:
    struct Copy {
        std::string path;
        FileStatus status;
        bool trusted = false;
        Bytes bytes;
    };
    // The copy of path, looked for from the one after the copy found last:
    // the files are loaded in the same order at every search, so the look
    // usually ends at its first step.
    std::size_t indexOf(const std::string& path) const;

    std::function<std::int64_t()> clock_;
    std::vector<Copy> copies_;  // a few: the templates and the mask
    mutable std::size_t next_ = 0;
};

}  // namespace vpatcher
