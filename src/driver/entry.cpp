/*
 * Takes the command line to an exit status. Information options and checked runs leave runEntry
 * early; otherwise openPatch shows the banner, loads the patch INI file into the KeyStore and asks
 * for confirmation. The same store then goes to runPatch, with a ConsoleSink carrying the dialogue
 * and, when asked for, the change record. From the banner on, a stop travels as a RunEnd, which
 * end turns into a message and a status.
 */
#include "driver/entry.h"

#include "driver/checked_entry.h"
#include "driver/information_options.h"
#include "driver/console_sink.h"
#include "patch/run.h"
#include "ini/ini_reader.h"
#include "ini/key_store.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/signal_guard.h"

#include <new>
#include <optional>

namespace vpatcher {

namespace {

constexpr std::size_t answerLimit = 98;

}  // namespace

void printBanner() {
    console::write("Velmora Generic Patcher  V1.0");
    console::endLine();
    console::write("vpatcher: a port to Linux and Windows consoles");
    console::endLine();
    console::endLine();
    console::write("THIS IS NOT A KV SUPPORTED PATCH !!\n\n");
}

namespace {

bool confirmed() {
    console::write("Have you read the manual file for this patch?\n\n(Y/N)\n\n");
    // Only the first character counts, so "yes" confirms as well as "Y". An empty answer is tested
    // first and counts as a no.
    std::string answer = console::readLine(answerLimit);
    return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

RunEnd refusal(ExitCode code, StopReason reason, const std::string& message) {
    return RunEnd{code, reason, message, -1, ""};
}

// Up to the confirmation: completed when the user confirmed.
RunEnd openPatch(KeyStore& store, int argumentCount, const char* const* arguments) {
    printBanner();
    if (console::outputFailed()) return outputFailedStop();
    // The program's name is counted too, so exactly one path is accepted. Later uses of
    // arguments[1] rely on this check.
    if (argumentCount != 2)
        return refusal(
            ExitCode::Usage, StopReason::Usage,
            "Syntax: VPATCHER <path>\nWhere <path> is the file path of the INI file for the respective patch\n\n");
    const std::string iniPath = arguments[1];
    IniReader reader;
    if (!reader.load(store, iniPath))
        return patchFileNotFound(iniPath);

    std::string title;  // stays empty when TITLE is missing or unusable
    store.getString(keyTitle, title);
    console::write(title + "\n\n");
    const bool yes = confirmed();
    // Checked before the answer is used: a question that could not be shown must not be taken as
    // confirmed.
    if (console::outputFailed()) return outputFailedStop();
    if (!yes)
        return refusal(ExitCode::NotConfirmed, StopReason::NotConfirmed,
                       "Please read the manual file before executing this patch\n\n");
    return completed();
}

}  // namespace

int end(const RunEnd& stop) {
    if (!stop.message.empty()) console::writeError(stop.message);
    return exitStatus(stop.code);
}

RunEnd storeOutOfMemoryStop() { return RunEnd{ExitCode::Usage, StopReason::OutOfMemory, "out of memory\n", -1, ""}; }

int runEntry(int argumentCount, const char* const* arguments) {
    letOversizedWritesFail();
    // Without the banner: the usage or the version alone, on standard output.
    if (answerInformationOption(argumentCount, arguments)) return 0;
    if (isCheckedRun(argumentCount, arguments)) return runChecked(argumentCount, arguments);
    // The optional lets the store be built inside the try block and still outlive it for runPatch.
    std::optional<KeyStore> store;
    try {
        store.emplace(patchKeyTable);
        if (RunEnd stop = openPatch(*store, argumentCount, arguments); stop.stopped()) return end(stop);
    } catch (const std::bad_alloc&) {
        // Until the confirmation memory goes to the patch INI file's values.
        return end(storeOutOfMemoryStop());
    }
    // The change record opens before any target is touched: a change that
    // could not be recorded is not made.
    ChangeRecord record;
    const std::optional<std::string> recordPath = environmentValue("VPATCHER_LOG");
    // A variable that is set but empty counts as unset, and the sink then gets a null record.
    const bool recording = recordPath && !recordPath->empty();
    if (recording && !record.open(*recordPath, arguments[1])) return end(recordFailedStop(*recordPath));
    // The sink keeps a bare pointer, so the record is declared before it and destroyed after it.
    ConsoleSink dialogue(recording ? &record : nullptr);
    RunOptions options;
    options.restoreInterrupted = true;
    return end(runPatch(*store, dialogue, options));
}

}  // namespace vpatcher
