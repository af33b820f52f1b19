#!/usr/bin/env python3
"""Fails when a vector level's object file defines code that other files can
link to.

Usage: level_symbols.py NM ARCHIVE KERNELS_DIR

The levels' files are the sources of KERNELS_DIR but the table and the
portable level, which are compiled without flags.

Each level's file is compiled with its level's instructions allowed. A
function defined there with external linkage (an inline function or a
template instance from a header, emitted as a weak symbol, or a function
outside the unnamed namespace) may be the one copy the linker keeps for
every caller, and then run on processors without those instructions. Data
(the level's KernelSet) is fine; code must stay local to the file.
"""
import os
import subprocess
import sys

# Compiled without a level's flags.
PLAIN = {'kernel_table.cpp', 'portable.cpp'}

# nm's letters for defined code or weak and unique symbols seen from outside.
SHARED = set('TWVui')


def main():
    nm, archive, folder = sys.argv[1:4]
    members = {name + '.o' for name in os.listdir(folder) if name.endswith('.cpp') and name not in PLAIN}
    listing = subprocess.run([nm, '-A', '-C', archive], capture_output=True, text=True, check=True).stdout
    seen, bad = set(), []
    for line in listing.splitlines():
        # archive:member:value letter name
        parts = line.split(':', 2)
        if len(parts) < 3 or parts[1] not in members:
            continue
        seen.add(parts[1])
        fields = parts[2].split(None, 2)
        if len(fields) == 3 and fields[1] in SHARED:
            bad.append(f'{parts[1]}: {fields[1]} {fields[2]}')
    if bad:
        print('code a level file shares with other files:', *bad, sep='\n  ')
        return 1
    if not seen:
        # A processor without vector levels: their files are empty.
        print(f'no symbols in {", ".join(sorted(members))}: no vector level in this build')
        return 0
    print(f'{len(seen)} level files checked: {", ".join(sorted(seen))}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
