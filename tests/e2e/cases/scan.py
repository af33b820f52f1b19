"""The masked search of a target: which variant wins, at which offset, with
how many progress marks. Variant a is WXYZ, variant b is ABCD (L = 4); the
menu is left by the end of input, so nothing is written."""

from harness import Case
from texts import ALPHA, BETA, analysing, complete, hit, marks_for, not_found, opening, patch


def scan_case(name, target, expect_after_opening, multi="NO", **patch_options):
    return Case(name, files={**patch(multi=multi, **patch_options), "t.bin": target}, stdin="y\n",
                expect=[opening(), expect_after_opening])


def no_hit(marks):
    return [analysing("t.bin", marks), not_found("t.bin")]


CASES = [
    scan_case("template_alone", b"WXYZ", hit(ALPHA, "t.bin", 0)),
    scan_case("template_at_end_of_103_bytes", b"." * 99 + b"WXYZ", hit(ALPHA, "t.bin", 99)),
    scan_case("two_bytes_then_template", b"..WXYZ", hit(ALPHA, "t.bin", 2)),
    # Within one window the lower variant wins, wherever it lies.
    scan_case("lower_variant_wins_in_window", b"ABCDWXYZ", hit(ALPHA, "t.bin", 4)),
    scan_case("lower_variant_wins_overlapping", b"." * 13 + b"ABCDE....", hit(ALPHA, "t.bin", 14),
              variants=((ALPHA, b"BCDE"), (BETA, b"ABCD"))),
    # An earlier window wins over a lower variant.
    scan_case("earlier_window_wins", b"." * 13 + b"ABCD" + b"..." + b"WXYZ" + b"..", hit(BETA, "t.bin", 13)),
    scan_case("block_cut_by_end_of_file", b"..WXY", no_hit(1)),
    scan_case("empty_target", b"", no_hit(1)),
    scan_case("target_shorter_than_block", b"WX", no_hit(1)),
    # Variable positions 1 and 2 match anything; the verification agrees.
    scan_case("variable_positions_match_anything", b"...W\x00\xffZ.", hit(ALPHA, "t.bin", 3),
              mask=b"\x00\x01\x02\x00"),
    scan_case("fixed_positions_still_compared", b"...W\x00\xffY.", no_hit(1), mask=b"\x00\x01\x02\x00"),
    # A mask byte of any non-zero value marks a variable position.
    scan_case("mask_byte_ff_is_variable", b"QXYZ", hit(ALPHA, "t.bin", 0), mask=b"\xff\x00\x00\x00"),
    # One mark per started hundred windows; a scan without a hit over N
    # bytes searches max(1, N div 4) windows.
    *[scan_case(f"marks_for_{n}_bytes", b"." * n, no_hit(marks))
      for n, marks in [(7, 1), (399, 1), (400, 1), (403, 1), (404, 2), (804, 3), (805, 3), (10000, 25), (10004, 26)]],
    # A hit in window k (from 0) comes after k div 100 + 1 marks: offset
    # 400 lies in window 99, offset 401 first in window 100.
    scan_case("hit_in_window_99", b"." * 400 + b"WXYZ", hit(ALPHA, "t.bin", 400, marks=1)),
    scan_case("hit_in_window_100", b"." * 401 + b"WXYZ", hit(ALPHA, "t.bin", 401, marks=2)),
    # Beyond 64 KiB the full offset is shown: 70000 lies in window 17499.
    scan_case("hit_beyond_64_kib", b"." * 70000 + b"WXYZ" + b"." * 50,
              hit(ALPHA, "t.bin", 70000, marks=marks_for(17500))),
    # Every position variable: found at the start offset while a whole
    # block remains.
    scan_case("all_positions_variable", b"0123456789",
              [hit(ALPHA, "t.bin", 0, 1), hit(ALPHA, "t.bin", 4, 2), analysing("t.bin"), complete("t.bin")],
              multi="YES", mask=b"\x01" * 4),
    # Windows are laid from the start offset: after the instance at 10 the
    # search from 14 finds variant b at 16 in its first window, although
    # windows laid from 0 would hold variant a at 20 in the same window.
    scan_case("windows_laid_from_start_offset", b"." * 10 + b"WXYZ" + b".." + b"ABCD" + b"WXYZ",
              [hit(ALPHA, "t.bin", 10, 1), hit(BETA, "t.bin", 16, 2), hit(ALPHA, "t.bin", 20, 3),
               analysing("t.bin"), complete("t.bin")], multi="YES"),
    scan_case("next_search_skips_to_behind_block", b"." * 10 + b"WXYZ" + b"." * 46 + b"WXYZ",
              [hit(ALPHA, "t.bin", 10, 1), hit(ALPHA, "t.bin", 60, 2, marks=1), analysing("t.bin"),
               complete("t.bin")], multi="YES"),
    # A search that starts at the end of the file finds nothing.
    scan_case("search_from_end_of_file", b"..WXYZ",
              [hit(ALPHA, "t.bin", 2), analysing("t.bin"), complete("t.bin")], multi="YES"),
    # Fewer than L bytes behind the start offset: the scan may see the
    # template in its half-filled window (WX read, YZ left from before),
    # but the verification reads only two bytes and rejects it.
    scan_case("short_tail_never_confirmed", b"WXYZWX",
              [hit(ALPHA, "t.bin", 0), analysing("t.bin"), complete("t.bin")], multi="YES"),
]
