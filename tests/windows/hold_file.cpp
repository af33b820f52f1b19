// hold_file NAME [exclusive]: opens NAME for reading and writing, sharing
// only reading (or, exclusive, nothing), as a running program holds its own
// files; says "held" on standard output
// and keeps it open until standard input ends. For the end-to-end cases of a
// target in use (tests/e2e/hold_file.py).
#include <cstdio>
#include <string>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "exclusive")) return 2;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, argc == 3 ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char byte;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got == 1) {
    }
    CloseHandle(file);
    return 0;
}
