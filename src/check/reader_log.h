// Collects what the patch INI reader tells its observer into the report's
// records, in file order.
#pragma once

#include "check/report.h"
#include "ini/ini_observer.h"

#include <vector>

class ReaderLog : public IniObserver {
public:
    explicit ReaderLog(std::vector<ReaderRecord>& records) : records_(records) {}

    void entryRead(std::size_t line, std::string_view key, std::string_view value, EntryEnd end) override;
    void entryVoid(std::size_t line, VoidReason why, std::string_view text) override;
    void lineSkipped(std::size_t line, std::string_view text) override;
    void valueStored(std::size_t line, std::int16_t key, const KeyValue& value) override;
    void keyUnknown(std::size_t line, std::string_view key) override;
    void valueRejected(std::size_t line, std::int16_t key, ConversionFault why) override;

private:
    std::vector<ReaderRecord>& records_;
    std::vector<std::size_t> lastStored_;  // per key number, the record that holds its value
};
