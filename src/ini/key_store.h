// The typed values of the patch INI file, asked for by key number.
#pragma once

#include "ini/key_table.h"
#include "ini/key_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vpatcher {

class KeyStore {
public:
    // An empty store over the keys of the table. Lack of memory, here and
    // while values are stored, comes out as std::bad_alloc.
    explicit KeyStore(const KeyTable& table);
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    // Each yields 1 and the value when the key is of the getter's type and
    // present; 0 with the destination untouched otherwise.
    int getString(std::int16_t key, std::string& text) const;
    int getInteger(std::int16_t key, std::uint16_t& number) const;
    int getBoolean(std::int16_t key, std::uint16_t& number) const;

    // Empties the store after a load; does nothing before one.
    void clear();

    // For the reader: the key number of a name (exact, case-sensitive), or
    // -1; dropping every value; storing one value.
    std::int16_t findKey(std::string_view name) const;
    void discardValues();
    void storeValue(std::int16_t key, KeyValue value);

    std::int16_t keyCount = 0;
    std::vector<std::string> keyNames;
    std::vector<ValueType> keyTypes;
    std::vector<std::unique_ptr<KeyValue>> values;
    std::vector<std::uint16_t> present;
    std::uint16_t loaded = 0;

private:
    const KeyValue* presentValue(std::int16_t key, ValueType type) const;
};

}  // namespace vpatcher
