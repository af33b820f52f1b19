#include "platform/program_start.h"

#include "platform/windows/command_line.h"

#include <windows.h>

namespace vpatcher {

namespace {

// Ctrl+C, and the error status Windows' own handling gives it.
constexpr DWORD controlCExit = 0xC000013A;

std::string utf8Of(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    // A lone surrogate becomes U+FFFD: such a name could not be opened.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

BOOL WINAPI endWithControlCExit(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    ExitProcess(controlCExit);
}

}  // namespace

ProgramArguments::ProgramArguments(int count, char** values) {
    const wchar_t* line = GetCommandLineW();
    if (line != nullptr) {
        for (const std::wstring& word : windows::splitCommandLine(line)) texts_.push_back(utf8Of(word));
    } else {
        for (int i = 0; i < count && values[i] != nullptr; ++i) texts_.emplace_back(values[i]);
    }
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
}

void endRunOnInterrupt() { SetConsoleCtrlHandler(endWithControlCExit, TRUE); }

}  // namespace vpatcher
