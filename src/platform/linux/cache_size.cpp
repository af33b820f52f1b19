// The processor's cache as Linux tells it; posix/fallbacks.cpp stands in
// elsewhere.
#include "platform/os_file.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace vpatcher {

namespace os {

// Asks sysconf first and reads sysfs only when that gives no size. A result of 0 means unknown,
// and cacheFittingReadBytes then falls back to 256 KiB.
std::size_t secondLevelCacheBytes() {
#ifdef _SC_LEVEL2_CACHE_SIZE
    const long fromSysconf = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (fromSysconf > 0) return static_cast<std::size_t>(fromSysconf);
#endif
    // Linux names every cache of a processor in sysfs, as "512K".
    for (int index = 0; index < 8; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        unsigned level = 0;
        unsigned long size = 0;
        char unit = 0;
        char type[16] = {};
        std::FILE* file = std::fopen((folder + "level").c_str(), "r");
        // The first index without a readable level file ends the search.
        if (!file) break;
        const bool haveLevel = std::fscanf(file, "%u", &level) == 1;
        std::fclose(file);
        if (!haveLevel || level != 2) continue;
        if ((file = std::fopen((folder + "type").c_str(), "r"))) {
            const bool haveType = std::fscanf(file, "%15s", type) == 1;
            std::fclose(file);
            // An instruction cache doesn't hold file data. If the type can't be read, the entry
            // still counts.
            if (haveType && std::string(type) == "Instruction") continue;
        }
        if (!(file = std::fopen((folder + "size").c_str(), "r"))) continue;
        const int fields = std::fscanf(file, "%lu%c", &size, &unit);
        std::fclose(file);
        if (fields < 1) continue;
        // "512K" gives 512 and 'K', so 512 << 10 = 524288 bytes. Without a suffix the character
        // read is the line's end or nothing, and the number stands as bytes.
        if (fields == 2 && (unit == 'K' || unit == 'k')) size <<= 10;
        if (fields == 2 && (unit == 'M' || unit == 'm')) size <<= 20;
        return static_cast<std::size_t>(size);
    }
    return 0;
}

}  // namespace os

}  // namespace vpatcher
