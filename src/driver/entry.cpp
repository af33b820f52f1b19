#include "driver/entry.h"

#include "driver/information_options.h"
#include "patch/patch_set.h"
#include "patch/target_loop.h"
#include "ini/ini_reader.h"
#include "ini/key_store.h"
#include "platform/console.h"
#include "platform/signal_guard.h"

#include <new>

namespace {

constexpr std::size_t answerLimit = 98;

void printBanner() {
    console::write("Velmora Generic Patcher  V1.0");
    console::endLine();
    console::write("vpatcher: a port to Linux and Windows consoles");
    console::endLine();
    console::endLine();
    console::write("THIS IS NOT A KV SUPPORTED PATCH !!\n\n");
}

bool confirmed() {
    console::write("Have you read the manual file for this patch?\n\n(Y/N)\n\n");
    std::string answer = console::readLine(answerLimit);
    return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

// Up to the confirmation: 0 when the user confirmed, else the exit code.
int openPatch(KeyStore& store, int argumentCount, const char* const* arguments) {
    printBanner();
    if (argumentCount != 2) {
        console::writeError(
            "Syntax: VPATCHER <path>\nWhere <path> is the file path of the INI file for the respective patch\n\n");
        return 3;
    }
    const std::string iniPath = arguments[1];
    IniReader reader;
    if (!reader.load(store, iniPath)) {
        console::writeError("ERROR: file " + iniPath + "not found\n\n");
        return 5;
    }

    std::string title;  // stays empty when TITLE is missing or unusable
    store.getString(keyTitle, title);
    console::write(title + "\n\n");
    if (!confirmed()) {
        console::writeError("Please read the manual file before executing this patch\n\n");
        return 7;
    }
    return 0;
}

}  // namespace

int runEntry(int argumentCount, const char* const* arguments) {
    letOversizedWritesFail();
    // Without the banner: the usage or the version alone, on standard output.
    if (answerInformationOption(argumentCount, arguments)) return 0;
    KeyStore store(patchKeyTable);
    try {
        if (int refusal = openPatch(store, argumentCount, arguments)) return refusal;
    } catch (const std::bad_alloc&) {
        // Before the confirmation memory goes to the patch INI file's values:
        // the store's own stop.
        reportStoreOutOfMemory();
    }

    try {
        PatchSet set;
        TargetSelection selection;
        buildPatchSet(store, set, selection);
        processAllTargets(set, selection);
    } catch (const std::bad_alloc&) {
        // Wherever it ran out, the patch set's buffers are released by now. A
        // block is never half-written by it: everything an installation
        // needs is allocated before its write begins.
        reportOutOfMemory();
    }
    return 0;
}
