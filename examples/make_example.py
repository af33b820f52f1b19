#!/usr/bin/env python3
"""Lays down the example patch and a small demo installation in a folder.

The patch changes the edition block of a Velmora installation: a 32-byte
block that exists as Standard, Professional or Enterprise. Its serial number
and checksum differ from one installation to the next, so the mask marks them
as variable positions.

Usage: make_example.py FOLDER
"""
import os
import random
import stat
import sys

BLOCK_LENGTH = 32
# Byte layout of the block: 8 fixed magic bytes, 4 variable serial bytes,
# 8 fixed edition bytes, 2 fixed user-limit bytes, 2 variable checksum bytes,
# 8 fixed feature-flag bytes.
VARIABLE = set(range(8, 12)) | {22, 23}
EDITIONS = [
    ("Standard edition", b"STANDARD", 5, b"\x01\x00\x00\x00\x00\x00\x00\x00"),
    ("Professional edition", b"PROFESSN", 50, b"\x01\x01\x01\x00\x00\x00\x00\x00"),
    ("Enterprise edition", b"ENTERPRS", 65535, b"\x01\x01\x01\x01\x01\x01\x01\x01"),
]


def block(edition, serial, checksum):
    _, name, users, flags = EDITIONS[edition]
    data = b"VLMCFG\x01\x00" + serial + name + users.to_bytes(2, "little") + checksum + flags
    assert len(data) == BLOCK_LENGTH
    return data


def template(edition):
    # The template file holds zeros at the variable positions; they match
    # anything and are never written.
    return block(edition, b"\0\0\0\0", b"\0\0")


def target(rng, size, blocks):
    """size pseudo-random bytes with the given (offset, block) pairs in them."""
    data = bytearray(rng.randbytes(size))
    for offset, content in blocks:
        data[offset:offset + len(content)] = content
    return bytes(data)


INI = """\
Example patch for the Velmora demo installation.
Lines that do not begin with "[" are comments.

[TITLE=Velmora edition switch (example patch)]
[NR_FILES=3]
[LENGTH=32]
[DEST_MASK=install/*.bin]
[MULTI_INST=yes]

[DESIG0=Standard edition]
[FILE0=templates/standard.tpl]
[DESIG1=Professional edition]
[FILE1=templates/professional.tpl]
[DESIG2=Enterprise edition]
[FILE2=templates/enterprise.tpl]
[RFILE=templates/edition.msk]
"""


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def main(folder):
    rng = random.Random(1234)
    write(os.path.join(folder, "demo.ini"), INI.encode())
    for index, name in enumerate(["standard", "professional", "enterprise"]):
        write(os.path.join(folder, "templates", name + ".tpl"), template(index))
    mask = bytes(1 if i in VARIABLE else 0 for i in range(BLOCK_LENGTH))
    write(os.path.join(folder, "templates", "edition.msk"), mask)

    install = os.path.join(folder, "install")
    write(os.path.join(install, "core.bin"),
          target(rng, 20000, [(4096, block(0, b"\x11\x22\x33\x44", b"\xa1\xb2"))]))
    write(os.path.join(install, "editor.bin"),
          target(rng, 30000, [(12345, block(1, b"\x55\x66\x77\x88", b"\xc3\xd4"))]))
    # Read-only, with two instances of the block.
    write(os.path.join(install, "viewer.bin"),
          target(rng, 16000, [(777, block(0, b"\x01\x02\x03\x04", b"\x05\x06")),
                              (9000, block(0, b"\x07\x08\x09\x0a", b"\x0b\x0c"))]),
          stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    # Holds no edition block at all.
    write(os.path.join(install, "help.bin"), target(rng, 5000, []))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
