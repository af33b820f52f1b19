#include "scan/scan_cases.h"

Bytes allBytes() {
    Bytes result(256);
    for (int i = 0; i < 256; ++i) result[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    return result;
}

Bytes letters(const std::string& chosen) { return Bytes(chosen.begin(), chosen.end()); }

Bytes periodic(const std::string& unit, std::size_t count, std::size_t phase) {
    Bytes result(count);
    for (std::size_t i = 0; i < count; ++i) result[i] = static_cast<unsigned char>(unit[(i + phase) % unit.size()]);
    return result;
}

void plant(Bytes& data, std::size_t at, const Bytes& pattern, const Bytes& mask) {
    if (at > data.size() || data.size() - at < pattern.size()) return;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (mask[k] == 0) data[at + k] = pattern[k];
}

ScanCase randomCase(CaseMaker& maker, const std::string& name, std::size_t length, std::size_t count,
                    const Bytes& alphabet, double variableShare) {
    ScanCase c;
    c.name = name;
    c.length = static_cast<std::int16_t>(length);
    c.variantCount = static_cast<std::int16_t>(count);
    c.mask = maker.mask(length, variableShare);
    for (std::size_t v = 0; v < count; ++v) c.templates.push_back(maker.bytes(length, alphabet));
    return c;
}
