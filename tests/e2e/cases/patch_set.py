"""The patch set: which INI entry a faulty patch names first, the usable
ranges of NR_FILES and LENGTH, and the smallest and largest patches."""

from harness import Case
from texts import (ALPHA, BETA, analysing, hit, installed, marks_for, not_found, opening, parse_error, patch)


def parse_case(name, key, **entries):
    """A patch with some entries changed or left out (None), whose run stops
    after the confirmation with the parse error naming key. Its target would
    match, but no file is opened before the error."""
    return Case(name, files={**patch(**entries), "t.bin": b"WXYZ"}, stdin="y\n",
                expect=[opening(), parse_error(key)], exit=9)


LONG_NAME = "Build " + "with a long name " * 12
DEEP = "\\".join(["folder-" + "x" * 40] * 3)
DEEP_FOLDER = DEEP.replace("\\", "/")
THREE = ((ALPHA, b"WXYZ"), (BETA, b"ABCD"), ("Gamma build", b"EFGH"))

CASES = [
    # The first key that fails, in the order NR_FILES, LENGTH, DEST_MASK,
    # MULTI_INST, DESIG0, FILE0, DESIG1, FILE1, ..., RFILE.
    parse_case("nr_files_missing", "NR_FILES", NR_FILES=None),
    parse_case("nr_files_not_a_number", "NR_FILES", NR_FILES="two"),
    parse_case("nr_files_hex", "NR_FILES", NR_FILES="0x2"),
    parse_case("nr_files_minus_1", "NR_FILES", NR_FILES="-1"),
    parse_case("nr_files_11", "NR_FILES", NR_FILES="11"),
    parse_case("nr_files_beyond_32_bits", "NR_FILES", NR_FILES="4294967298"),
    parse_case("length_missing", "LENGTH", LENGTH=None),
    parse_case("length_0", "LENGTH", LENGTH="0"),
    parse_case("length_minus_1", "LENGTH", LENGTH="-1"),
    parse_case("length_32768", "LENGTH", LENGTH="32768"),
    parse_case("length_65535", "LENGTH", LENGTH="65535"),
    parse_case("dest_mask_missing", "DEST_MASK", DEST_MASK=None),
    parse_case("multi_inst_missing", "MULTI_INST", MULTI_INST=None),
    parse_case("multi_inst_not_a_boolean_word", "MULTI_INST", MULTI_INST="1"),
    parse_case("multi_inst_y", "MULTI_INST", MULTI_INST="Y"),
    parse_case("multi_inst_with_blank", "MULTI_INST", MULTI_INST="YES "),
    parse_case("desig0_missing", "DESIG0", DESIG0=None),
    parse_case("file0_missing", "FILE0", FILE0=None),
    parse_case("desig1_missing", "DESIG1", DESIG1=None),
    parse_case("rfile_missing", "RFILE", RFILE=None),
    # Several missing at once: only the first in the fetch order is named.
    parse_case("length_before_rfile", "LENGTH", LENGTH=None, RFILE=None),
    parse_case("nr_files_before_length", "NR_FILES", NR_FILES="x", LENGTH="x"),
    parse_case("dest_mask_before_multi_inst", "DEST_MASK", DEST_MASK=None, MULTI_INST=None, DESIG0=None),
    parse_case("file0_before_desig1", "FILE0", FILE0=None, DESIG1=None, RFILE=None),
    parse_case("desig1_before_rfile", "DESIG1", DESIG1=None, RFILE=None),
    Case("file2_missing_of_three", files={**patch(THREE, FILE2=None), "t.bin": b"WXYZ"}, stdin="y\n",
         expect=[opening(), parse_error("FILE2")], exit=9),
    # Variant keys at and above NR_FILES are not read.
    Case("keys_beyond_nr_files_ignored", files={**patch(THREE, NR_FILES="2", DESIG2=None), "t.bin": b"WXYZ"},
         stdin="y\n", expect=[opening(), hit(ALPHA, "t.bin", 0)]),
    # NR_FILES 0 reads no variant key but still needs RFILE.
    parse_case("nr_files_0_still_needs_rfile", "RFILE", NR_FILES="0", DESIG0=None, FILE0=None, DESIG1=None,
               FILE1=None, RFILE=None),
    # NR_FILES 0 with a mask: the whole target is read for nothing.
    Case("nr_files_0_reads_the_whole_target", files={**patch((), length=4), "t.bin": b"WXYZ" * 201},
         stdin="y\n", expect=[opening(), analysing("t.bin", marks_for(201)), not_found("t.bin")]),
    # The largest count: ten variants, the last one chosen by the letter j.
    Case("nr_files_10", files={**patch([(f"Build {n}", bytes([65 + n]) * 4) for n in range(10)]),
                               "t.bin": b"..DDDD.."},
         stdin="y\nj\n",
         expect=[opening(), hit("Build 3", "t.bin", 2, designations=[f"Build {n}" for n in range(10)]),
                 installed("Build 9", "t.bin")],
         after={"t.bin": b"..JJJJ.."}),
    # LENGTH 1 and 32767 are the bounds of the block.
    Case("length_1", files={**patch(((ALPHA, b"W"), (BETA, b"A"))), "t.bin": b"..W.."}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")], after={"t.bin": b"..A.."}),
    Case("length_32767",
         files={**patch(((ALPHA, b"W" * 32767), (BETA, b"A" * 32767))),
                "t.bin": b"." * 40000 + b"W" * 32767 + b"." * 10},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 40000), installed(BETA, "t.bin")],
         after={"t.bin": b"." * 40000 + b"A" * 32767 + b"." * 10}),
    # Texts are taken whole, however long: a designation of 200 characters,
    # template and mask paths beyond 79 and a DEST_MASK beyond 99.
    Case("long_texts_taken_whole",
         files={**patch(((LONG_NAME, b"WXYZ"), (BETA, b"ABCD")), dest=DEEP + "\\*.bin", FILE0=DEEP + "\\t0.tpl",
                        RFILE=DEEP + "\\m.msk"),
                DEEP_FOLDER + "/t0.tpl": b"WXYZ", DEEP_FOLDER + "/m.msk": bytes(4), DEEP_FOLDER + "/t.bin": b"WXYZ"},
         stdin="y\nb\n",
         expect=[opening(), hit(LONG_NAME, DEEP + "\\t.bin", 0, designations=(LONG_NAME, BETA)),
                 installed(BETA, DEEP + "\\t.bin")],
         after={DEEP_FOLDER + "/t.bin": b"ABCD"}),
    # An Integer is kept in 16 bits: 65540 is 4.
    Case("length_taken_modulo_65536", files={**patch(LENGTH="65540"), "t.bin": b"WXYZ"}, stdin="y\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0)]),
]
