#include "driver/entry.h"
#include "platform/console.h"
#include "platform/program_start.h"

using namespace vpatcher;

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard stream must not be taken
    // over by a target.
    if (!console::secureStandardStreams()) return exitStatus(ExitCode::FileError);
    endRunOnInterrupt();
    int code;
    {
        const ProgramArguments arguments(argc, argv);
        code = runEntry(arguments.count(), arguments.values());
    }
    // A standard output that failed ends every run with 2, whatever else
    // happened.
    if (!console::finish()) code = exitStatus(ExitCode::FileError);
    return code;
}
