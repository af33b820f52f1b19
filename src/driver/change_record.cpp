#include "driver/change_record.h"

namespace vpatcher {

namespace {

std::string twoDigits(unsigned value) {
    char text[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
    return text;
}

std::string utcTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    return std::to_string(static_cast<int>(date.year())) + "-" + twoDigits(static_cast<unsigned>(date.month())) +
           "-" + twoDigits(static_cast<unsigned>(date.day())) + "T" +
           twoDigits(static_cast<unsigned>(time.hours().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.minutes().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.seconds().count())) + "Z";
}

std::string hex(const unsigned char* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::string variant(const PatchSet& set, VariantIndex index) {
    return std::string(1, static_cast<char>('a' + index)) + "\t" +
           shownName(set.designations[static_cast<std::size_t>(index)]);
}

}  // namespace

bool ChangeRecord::open(const std::string& path) {
    path_ = path;
    return file_.open(path);
}

bool ChangeRecord::add(const PatchSet& set, const TargetPath& target, const InstalledBlock& block) {
    return file_.appendDurably(changeLine(std::chrono::system_clock::now(), set, target, block));
}

std::string changeLine(std::chrono::system_clock::time_point when, const PatchSet& set, const TargetPath& target,
                       const InstalledBlock& block) {
    return utcTime(when) + "\t" + shownName(target.shown) + "\t" + std::to_string(block.offset) + "\t" +
           variant(set, block.found) + "\t" + variant(set, block.chosen) + "\t" + hex(block.before, block.length) +
           "\t" + hex(block.after, block.length) + "\n";
}

}  // namespace vpatcher
