/*
 * Keeps the values of a patch INI file in parallel vectors indexed by key number and sized once
 * from the key table. A name becomes a number through findKey, storeValue puts a value under that
 * number, and the getters reach it through presentValue, which joins the checks on type and
 * presence. A slot's record and its present flag change together, and clear acts only while loaded
 * is 1.
 */
#include "ini/key_store.h"


#include <new>

namespace vpatcher {

// Counting stops at a null or an empty name: patchKeyTable gives 26. The types are copied by that
// count, so their list must be at least as long.
KeyStore::KeyStore(const KeyTable& table) {
    while (table.names[keyCount] && table.names[keyCount][0] != '\0') ++keyCount;
    keyNames.reserve(static_cast<std::size_t>(keyCount));
    values.resize(static_cast<std::size_t>(keyCount));
    keyTypes.assign(table.types, table.types + keyCount);
    present.assign(static_cast<std::size_t>(keyCount), 0);
    for (std::int16_t key = 0; key < keyCount; ++key) keyNames.emplace_back(table.names[key]);
}

// The key is not checked against the range, so findKey's -1 must be turned away before it gets
// here or to storeValue.
const KeyValue* KeyStore::presentValue(std::int16_t key, ValueType type) const {
    std::size_t slot = static_cast<std::size_t>(key);
    if (keyTypes[slot] != type || present[slot] != 1 || !values[slot]) return nullptr;
    return values[slot].get();
}

int KeyStore::getString(std::int16_t key, std::string& text) const {
    const KeyValue* value = presentValue(key, ValueType::String);
    return value ? value->copyText(ValueType::String, text) : 0;
}

int KeyStore::getInteger(std::int16_t key, std::uint16_t& number) const {
    const KeyValue* value = presentValue(key, ValueType::Integer);
    return value ? value->copyNumber(ValueType::Integer, number) : 0;
}

int KeyStore::getBoolean(std::int16_t key, std::uint16_t& number) const {
    const KeyValue* value = presentValue(key, ValueType::Boolean);
    return value ? value->copyNumber(ValueType::Boolean, number) : 0;
}

void KeyStore::clear() {
    if (loaded != 1) return;
    discardValues();
    loaded = 0;
}

std::int16_t KeyStore::findKey(std::string_view name) const {
    for (std::int16_t key = 0; key < keyCount; ++key)
        if (keyNames[static_cast<std::size_t>(key)] == name) return key;
    return -1;
}

void KeyStore::discardValues() {
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        values[slot].reset();
        present[slot] = 0;
    }
}

void KeyStore::storeValue(std::int16_t key, KeyValue value) {
    std::size_t slot = static_cast<std::size_t>(key);
    // A record that cannot be had leaves the key absent, without a word.
    std::unique_ptr<KeyValue> record(new (std::nothrow) KeyValue);
    if (!record) {
        values[slot].reset();
        present[slot] = 0;
        return;
    }
    *record = std::move(value);
    // The former record is freed here, so of two entries for one key the later counts.
    values[slot] = std::move(record);
    present[slot] = 1;
}

}  // namespace vpatcher
