#!/usr/bin/env python3
"""Lays down the example patch and a small demo installation in a folder.

The patch changes the edition block of a Velmora installation: a 32-byte
block that exists as Standard, Professional or Enterprise. Its serial number
and checksum differ from one installation to the next, so the mask marks them
as variable positions.

Usage: make_example.py [--force] [--samples] FOLDER (make_example.py --help for more)
"""
import argparse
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
Lines that do not begin with an opening bracket are comments.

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


class Refusal(Exception):
    """The example cannot be laid down where asked; nothing has been written."""


# With --samples: files of two other installations, from which vpatch-make
# learns the Professional and Enterprise blocks. Path, size, and the edition,
# offset, serial number and checksum of the block each holds.
SAMPLES = [
    ("samples/professional/core.bin", 20000, 1, 4096, b"\x9a\xbc\xde\xf0", b"\x12\x34"),
    ("samples/enterprise/core.bin", 20000, 2, 4096, b"\x21\x43\x65\x87", b"\x56\x78"),
    ("samples/enterprise/viewer.bin", 16000, 2, 777, b"\x31\x41\x59\x26", b"\x53\x58"),
]


def paths(samples=False):
    """Every file of the example, relative to its folder."""
    templates = ["templates/%s.tpl" % name for name in ["standard", "professional", "enterprise"]]
    targets = ["install/%s.bin" % name for name in ["core", "editor", "viewer", "help"]]
    extra = [sample[0] for sample in SAMPLES] if samples else []
    return ["demo.ini", *templates, "templates/edition.msk", *targets, *extra]


def check_free(folder, force, samples=False):
    """Refuses before anything is written: a file of the example that exists
    already (unless force), or a path that cannot become a folder or file."""
    if os.path.exists(folder) and not os.path.isdir(folder):
        raise Refusal("%s exists and is not a folder" % folder)
    for relative in paths(samples):
        path = os.path.join(folder, *relative.split("/"))
        parent = os.path.dirname(path)
        if os.path.lexists(parent) and not os.path.isdir(parent):
            raise Refusal("%s exists and is not a folder" % parent)
        if os.path.isdir(path) and not os.path.islink(path):
            raise Refusal("%s exists and is a folder" % path)
        if os.path.lexists(path) and not force:
            raise Refusal("%s exists already; --force replaces the example's files" % path)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    if os.path.lexists(path):
        # A file left by an earlier run, perhaps the read-only one: replaced,
        # not written through (a link is removed, not followed).
        if not os.path.islink(path):
            os.chmod(path, stat.S_IRUSR | stat.S_IWUSR)
        os.remove(path)
    with open(path, "wb") as f:
        f.write(data)
    # On Windows this sets or clears the read-only attribute.
    os.chmod(path, mode)


def main(folder, force=False, samples=False):
    check_free(folder, force, samples)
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

    if samples:
        # A generator of their own, so that the demo installation is the
        # same with and without them.
        sample_rng = random.Random(5678)
        for relative, size, edition, offset, serial, checksum in SAMPLES:
            write(os.path.join(folder, *relative.split("/")),
                  target(sample_rng, size, [(offset, block(edition, serial, checksum))]))


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="make_example.py",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Lays down the example patch for vpatcher in FOLDER: demo.ini with its\n"
                    "templates and mask in templates/, and a small demo installation in\n"
                    "install/ (viewer.bin in it is read-only). Then run `vpatcher demo.ini`\n"
                    "in FOLDER.",
        epilog="Exit status: 0 when the example was laid down, 1 when a file of it is in\n"
               "the way or cannot be written, 2 for a usage error. A FOLDER whose name\n"
               "begins with a dash follows `--`.")
    parser.add_argument("folder", metavar="FOLDER",
                        help="where the example goes; made if missing, other files in it are left alone")
    parser.add_argument("--force", action="store_true",
                        help="replace the example's files where FOLDER holds them already "
                             "(to start the demo afresh)")
    parser.add_argument("--samples", action="store_true",
                        help="also lay down samples/: files of a Professional and an Enterprise "
                             "installation, from which vpatch-make can make the demo patch")
    return parser.parse_args(argv)


def cli(argv=None):
    arguments = parse_arguments(argv)
    try:
        main(arguments.folder, arguments.force, arguments.samples)
    except (Refusal, OSError) as error:
        return "make_example.py: %s" % error
    return 0


if __name__ == "__main__":
    sys.exit(cli())
