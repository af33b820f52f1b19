#!/usr/bin/env python3
"""Writes the seed corpus of the scanner fuzz target (corpus/scanner/).

The target reads its input as: a shape byte (block length L = 1 + shape % 40
below 0xF0, else 40 * (shape - 0xEF) + the next byte), the variant count
(mod 11), L mask bytes (0xE0 and above: variable), L bytes per template, the
number of planted template copies (mod 5) with variant, position word and
delta byte for each, the start offset word, a byte no longer used (once
what the scan's window held before the first scan), a gap word (that many filler bytes, put in the
middle of the target) and its filler byte; the rest is the target.

Usage: make_scanner_seeds.py [FOLDER]   (default: corpus/scanner beside this)
"""
import os
import random
import struct
import sys


def encode(length, templates, mask=None, plants=(), start=0, stale=0, gap=0, filler=0, target=b""):
    mask = mask or [0] * length
    data = bytearray()
    if length <= 40:
        data.append(length - 1)
    else:
        data += bytes([0xEF + length // 40, length % 40])
    data.append(len(templates))
    data += bytes(0xE1 if variable else 0 for variable in mask)
    for template in templates:
        assert len(template) == length
        data += template
    data.append(len(plants))
    for variant, where, delta in plants:
        data += bytes([variant]) + struct.pack("<H", where) + struct.pack("<b", delta)
    data += struct.pack("<H", start) + bytes([stale]) + struct.pack("<H", gap) + bytes([filler]) + target
    return bytes(data)


def near_chunk(k, delta):
    """A plant near start + k * 4096: an odd position word."""
    return 2 * k + 1, delta


def seeds():
    rng = random.Random(9)
    wxyz, abcd = b"WXYZ", b"ABCD"
    yield "two-variants-same-window", encode(4, [wxyz, abcd], target=b"ABCDWXYZ....")
    yield "earlier-window-wins", encode(4, [wxyz, abcd], target=b"." * 13 + b"ABCD...WXYZ..")
    yield "overlap-bcde", encode(4, [b"BCDE", abcd], target=b"." * 13 + b"ABCDE....")
    yield "variable-positions", encode(4, [wxyz], mask=[0, 1, 1, 0], target=b"...W??Z...")
    yield "start-offset", encode(4, [wxyz], start=14, target=b"." * 10 + wxyz + b"." * 46 + wxyz + b"..")
    yield "short-tail-stale-window", encode(4, [wxyz], start=2, stale=ord("W"), target=b"..WX")
    yield "all-variable", encode(3, [b"abc"], mask=[1, 1, 1], start=5, target=b"0123456789")
    yield "many-windows-one-byte", encode(1, [b"!"], target=b"." * 450 + b"!" + b"." * 30 + b"!")
    yield "no-variants", encode(4, [], target=b"." * 404)
    yield "ten-variants", encode(2, [bytes([65 + i]) * 2 for i in range(10)],
                                 plants=[(9, 200, 0), (3, 600, 0), (3, 602, 0)], target=rng.randbytes(1000))
    yield "long-block", encode(200, [rng.randbytes(200) for _ in range(3)],
                               mask=[rng.random() < 0.1 for _ in range(200)],
                               plants=[(1, 1400, 0), (2, 1296, 0), (0, 3000, 0)], start=7, target=rng.randbytes(3000))
    yield "start-beyond-end", encode(4, [wxyz], start=40, target=b"..WXYZ..")
    # Hits across the places where page-sized reads meet, in a target of
    # about 64 KiB.
    yield "chunk-boundaries", encode(16, [rng.randbytes(16), rng.randbytes(16)], mask=[k in (3, 9) for k in range(16)],
                                     plants=[(0, *near_chunk(1, -8)), (1, *near_chunk(3, -1)), (0, *near_chunk(7, 0)),
                                             (1, *near_chunk(15, -15))],
                                     start=3, gap=65000, filler=0x2E, target=rng.randbytes(600))
    yield "filler-matches-everywhere", encode(5, [b"....."], gap=2000, filler=0x2E, target=b"ab")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "scanner")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
