#include "driver/entry.h"
#include "platform/console.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    int code;
    try {
        code = runEntry(argc, argv);
    } catch (const ProcessEnd& end) {
        code = end.code;
    }
    console::flush();
    return code;
}
