// Reads a patch INI file, a loose sequence of bracketed entries such as
// [LENGTH=16], into a KeyStore. What is not a usable entry is passed over in
// silence; a key left absent is reported by whoever asks for it.
#pragma once

#include "ini/ini_observer.h"
#include "ini/key_store.h"
#include "platform/text_file.h"

#include <cstddef>
#include <string>

namespace vpatcher {

inline constexpr std::size_t entryLimit = 2560;  // characters from the "[" on
inline constexpr std::size_t keyLimit = 31;

struct IniReader {
    TextFile stream;
    // Told about every entry and suspicious line; none for the program.
    IniObserver* observer = nullptr;

    // Reads on up to and including the next well-formed entry: 1 with its
    // key and value, 0 when the input ends without one.
    int readEntry(std::string& key, std::string& value);

    // Fills the store from the file: 1 once the file opened, whatever it
    // held; 0 when it cannot be opened.
    int load(KeyStore& store, const std::string& path);

    // The same load in steps, for a tool that keeps several readers of one
    // file at different places: start() opens the file (0 when it cannot be
    // opened), and each loadNext() reads and stores one more entry, 0 once
    // the input has ended.
    int start(KeyStore& store, const std::string& path);
    int loadNext(KeyStore& store);

private:
    bool collectEntry(std::string& key, std::string& value);
    void skipLine(int first);

    std::size_t entryLine_ = 0;  // where the entry read last began
    std::string key_, value_;    // of the entry read last, kept for their buffers
};

}  // namespace vpatcher
