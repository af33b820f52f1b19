#!/usr/bin/env python3
"""Prints the byte-frequency table of src/scan/byte_frequency.cpp.

Counts every byte value over the ELF executables and libraries of a Debian
system (x86-64) and prints, for each value, how often it occurs per 2^20
bytes (at least 1, so that no value counts as impossible). Run it on a
machine of the kind the patched installations come from and paste the output
into the table.
"""
import os
import sys

ROOTS = ['/usr/bin', '/usr/sbin', '/usr/lib/x86_64-linux-gnu', '/usr/libexec', '/usr/lib/gcc']


def elf_files(roots):
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    with open(path, 'rb') as handle:
                        if handle.read(4) == b'\x7fELF':
                            yield path
                except OSError:
                    pass


def main():
    counts = [0] * 256
    total = 0
    files = 0
    for path in elf_files(ROOTS):
        with open(path, 'rb') as handle:
            data = handle.read()
        for value in range(256):
            counts[value] += data.count(value)
        total += len(data)
        files += 1
    scaled = [max(1, round(c * (1 << 20) / total)) for c in counts]
    print(f'    // {files} files, {total} bytes', file=sys.stderr)
    for row in range(0, 256, 8):
        print('    ' + ' '.join(f'{v:6},' for v in scaled[row:row + 8]) + f'  // 0x{row:02x}')


if __name__ == '__main__':
    main()
