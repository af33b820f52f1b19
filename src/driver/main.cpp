#include "driver/entry.h"
#include "platform/console.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard stream must not be taken
    // over by a target.
    if (!console::secureStandardStreams()) return 2;
    int code;
    try {
        code = runEntry(argc, argv);
    } catch (const ProcessEnd& end) {
        code = end.code;
    }
    // A standard output that failed ends every run with 2, whatever else
    // happened.
    if (!console::finish()) code = 2;
    return code;
}
