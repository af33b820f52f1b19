#include "patch/installation.h"

#include "patch/patch_files.h"
#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/file_attributes.h"
#include "platform/process.h"
#include "platform/signal_guard.h"

namespace {

[[noreturn]] void stopWith(const std::string& text) {
    console::writeError(text);
    console::endLineError();
    endProcess(2);
}

bool matchesAtFixedPositions(const PatchSet& set, const unsigned char* block, const Bytes& pattern) {
    for (std::size_t i = 0; i < set.mask.size(); ++i)
        if (set.mask[i] == 0 && block[i] != pattern[i]) return false;
    return true;
}

}  // namespace

void installVariant(PatchSet& set, const std::string& path, const std::string& native, std::int64_t offset,
                    std::int16_t found, std::int16_t chosen) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    if (!makeWritable(native)) stopWith("Unable to change file attribute of file " + path);

    ReadWriteFile file;
    if (!file.open(native)) reportOpenFailure(path, "output");
    const std::string writeFailure = "Unable to write file " + path;
    unsigned char* block = set.window.data();
    // From the read-back to the close an interrupt waits, so that it cannot
    // leave a half-written block behind.
    SignalGuard deferInterrupts;
    if (!file.seek(offset)) stopWith(writeFailure);
    // The file may have changed while the menu waited: write only over the
    // block that was reported.
    if (file.read(block, length) != length ||
        !matchesAtFixedPositions(set, block, set.templates[static_cast<std::size_t>(found)]))
        stopWith("File " + path + " changed since it was analysed; nothing written");

    const Bytes& pattern = set.templates[static_cast<std::size_t>(chosen)];
    for (std::size_t i = 0; i < length; ++i)
        if (set.mask[i] == 0) block[i] = pattern[i];
    if (!file.seek(offset)) stopWith(writeFailure);

    console::write("Inserting " + set.designations[static_cast<std::size_t>(chosen)] + " into " + path);
    console::endLine();
    if (!file.write(block, length) || !file.sync() || !file.close()) stopWith(writeFailure);
    console::write("Patch succeeded");
    console::endLine();
}
