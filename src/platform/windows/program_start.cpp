#include "platform/os_process.h"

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

namespace os {

// The C runtime's argv holds the arguments in the ANSI code page, which has
// no form for most names: they are read wide from the command line itself.
std::vector<std::string> commandLineArguments(int count, char** values) {
    std::vector<std::string> texts;
    const wchar_t* line = GetCommandLineW();
    if (line != nullptr) {
        for (const std::wstring& word : windows::splitCommandLine(line)) texts.push_back(utf8Of(word));
    } else {
        for (int i = 0; i < count && values[i] != nullptr; ++i) texts.emplace_back(values[i]);
    }
    return texts;
}

void endRunOnInterrupt() { SetConsoleCtrlHandler(endWithControlCExit, TRUE); }

}  // namespace os

}  // namespace vpatcher
