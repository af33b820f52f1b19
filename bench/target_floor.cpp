// The floor of a run over many targets: the system calls that a run cannot
// do without for each target, and nothing else. For every regular file of
// the folder, in name order: a look at each patch file named (the reload
// that every search makes), at the name of the target's rollback record,
// at the state folder and at the record kept there, at the target itself;
// then, unless --no-read, an open, one read of the whole file and a close;
// then a line on standard output and one on standard error. Prints the
// time per target on standard error at the end.
#include "platform/binary_file.h"
#include "platform/file_status.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vpatcher;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool read = std::erase(args, std::string("--no-read")) == 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_target_floor [--no-read] STATE_FOLDER FOLDER [PATCH_FILE...]\n");
        return 2;
    }
    const std::string state = args[0];
    std::vector<std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator(args[1]))
        if (entry.is_regular_file()) targets.push_back(entry.path().string());
    std::sort(targets.begin(), targets.end());
    const std::vector<std::string> patchFiles(args.begin() + 2, args.end());

    std::vector<unsigned char> buffer;
    unsigned sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& target : targets) {
        for (const std::string& file : patchFiles) sum += fileStatus(file).known;
        sum += fileStatus(target + ".vpatcher-rollback").known;
        const FileStatus status = fileStatus(state);
        const FileStatus own = fileStatus(target);
        sum += fileStatus(state + "/" + std::to_string(own.volume) + "-" + std::to_string(own.file)).known;
        sum += status.known;
        if (read) {
            InputFile file;
            if (!file.open(target)) return 2;
            buffer.resize(static_cast<std::size_t>(std::max<std::int64_t>(file.sizeAtOpen(), 0)) + 1);
            sum += static_cast<unsigned>(file.readAt(0, buffer.data(), buffer.size()));
        }
        const std::string out = "\nAnalysing " + target + "\n.........................................\n";
        const std::string err = "\nTemplate not found in " + target + "\n";
        sum += static_cast<unsigned>(::write(1, out.data(), out.size()) + ::write(2, err.data(), err.size()));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%zu targets, %.1f us a target (%u)\n", targets.size(),
                 targets.empty() ? 0.0 : seconds * 1e6 / static_cast<double>(targets.size()), sum);
    return 0;
}
