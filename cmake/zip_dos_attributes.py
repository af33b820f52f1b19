#!/usr/bin/env python3
"""Gives every entry of a .zip the attributes that Windows reads.

CPack's ZIP generator records each entry as made on Unix, with its Unix mode
and no MS-DOS attributes. Archivers on Windows take the attributes of such an
entry from the MS-DOS part only, or drop them, so a read-only file comes out
writable there. This rewrites each central-directory record, in place, as made
on MS-DOS (FAT), the way a Windows archiver writes it: the read-only attribute
for a file without the owner's write permission, the directory attribute for
a folder, and nothing else. The compressed data and the local headers are
left as they are.

Usage: zip_dos_attributes.py ARCHIVE.zip
"""
import stat
import struct
import sys

END_SIGNATURE = b"PK\x05\x06"
ENTRY_SIGNATURE = b"PK\x01\x02"
ENTRY_SIZE = 46
HOST_FAT = 0
HOST_UNIX = 3
READ_ONLY = 0x01
DIRECTORY = 0x10


def dos_attributes(made_by, external, name):
    mode = external >> 16
    if made_by >> 8 != HOST_UNIX or not mode:
        raise SystemExit("%s: entry %r carries no Unix mode to convert" % (sys.argv[1], name))
    if stat.S_ISDIR(mode) or name.endswith(b"/"):
        return DIRECTORY
    return 0 if mode & stat.S_IWUSR else READ_ONLY


def convert(data):
    end = data.rfind(END_SIGNATURE, max(0, len(data) - 65557))
    if end < 0:
        raise SystemExit("%s: no end of central directory record" % sys.argv[1])
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    if 0xFFFFFFFF in (size, offset) or count == 0xFFFF:
        raise SystemExit("%s: ZIP64 archives are not handled" % sys.argv[1])
    position = offset
    for _ in range(count):
        if data[position:position + 4] != ENTRY_SIGNATURE:
            raise SystemExit("%s: broken central directory at %d" % (sys.argv[1], position))
        made_by, = struct.unpack_from("<H", data, position + 4)
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, position + 28)
        external, = struct.unpack_from("<I", data, position + 38)
        name = bytes(data[position + ENTRY_SIZE:position + ENTRY_SIZE + name_length])
        struct.pack_into("<H", data, position + 4, (HOST_FAT << 8) | (made_by & 0xFF))
        struct.pack_into("<I", data, position + 38, dos_attributes(made_by, external, name))
        position += ENTRY_SIZE + name_length + extra_length + comment_length
    if position != offset + size:
        raise SystemExit("%s: central directory size does not match its entries" % sys.argv[1])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "r+b") as archive:
        data = bytearray(archive.read())
        convert(data)
        archive.seek(0)
        archive.write(data)


if __name__ == "__main__":
    main()
