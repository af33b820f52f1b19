#include "options/tool_main.h"

#include "platform/console.h"
#include "platform/program_start.h"

#include <new>
#include <string>

namespace vpatcher {

int runTool(int argc, char** argv, const ToolStart& start, int (*run)(int count, const char* const* values)) {
    // Before any file is opened, so that none can take a closed stream's place.
    if (!console::secureStandardStreams()) return start.streamsUnsafe;
    endRunOnInterrupt();
    int code;
    try {
        const ProgramArguments arguments(argc, argv);
        code = run(arguments.count(), arguments.values());
    } catch (const std::bad_alloc&) {
        console::writeError(std::string(start.name) + ": out of memory\n");
        code = start.outOfMemory;
    }
    if (!console::finish()) code = start.outputFailed;
    return code;
}

}  // namespace vpatcher
