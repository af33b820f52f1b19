// A line of the change record (VPATCHER_LOG), written by vpatcher and read
// back by vpatch-check --log: both forms live here, so that they cannot
// drift apart.
//
// Version 2, the form written, has thirteen fields separated by tabs:
//
//   v2, time (UTC, 2026-12-24T08:40:00Z), absolute path of the target,
//   absolute path of the patch INI file, offset, letter and designation of
//   the variant found, letter and designation of the variant installed, the
//   block's bytes before and after in hexadecimal, the permission bits
//   before and after in octal (0644)
//
// The paths and designations are escaped: "\t", "\n" and "\\" for tab, end
// of line and backslash, "\xHH" for the other bytes 0x00-0x1F and 0x7F; any
// other byte stands for itself, so that every name comes back exactly.
//
// Version 1, the form of earlier releases, is still read: nine fields
// without a version tag, the target path as the run printed it (relative to
// the folder the run was started in, control bytes shown as "?"), no patch
// INI file and no permission bits.
#pragma once

#include "patch/patch_set.h"
#include "scan/variants.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vpatcher {

struct ChangeLine {
    int version = 2;
    std::string time;    // as written, 2026-12-24T08:40:00Z
    std::string target;  // version 2: absolute; version 1: as printed
    std::string patch;   // version 2 only
    std::int64_t offset = 0;
    VariantIndex found = noVariant;
    std::string foundName;
    VariantIndex installed = noVariant;
    std::string installedName;
    Bytes before;
    Bytes after;
    std::uint32_t modeBefore = 0;  // version 2 only
    std::uint32_t modeAfter = 0;
};

// A line as read: its number in the record (from 1), and either its fields
// or, in fault, why it is not a line of the record.
struct ReadChangeLine {
    std::size_t number = 0;
    std::string fault;
    ChangeLine change;
};

std::string escapeField(std::string_view text);
// The text escapeField made; false for a malformed escape or a raw control
// byte.
bool unescapeField(std::string_view field, std::string& text);

// 2026-12-24T08:40:00Z.
std::string utcTime(std::chrono::system_clock::time_point when);

// The version 2 line, end of line included.
std::string formatChangeLine(const ChangeLine& change);

// One line of either version, without its end of line (a CR before it is
// dropped).
ReadChangeLine parseChangeLine(std::size_t number, std::string_view text);

// Cuts the record into lines as it is read, a piece at a time. A last line
// without an end of line is a line all the same.
class ChangeLineReader {
public:
    void feed(const unsigned char* data, std::size_t size);
    // The end of the record.
    void finish();
    std::vector<ReadChangeLine>& lines() { return lines_; }

private:
    void endLine();

    std::vector<ReadChangeLine> lines_;
    std::string line_;
    bool tooLong_ = false;
};

}  // namespace vpatcher
