"""The search for target files through DEST_MASK: separators, wildcards,
which entries count as files, and their order. Targets hold no block unless
said otherwise, so each shows as its analysis and the miss."""

from harness import Case, Dir, Fifo, Symlink
from texts import ALPHA, analysing, hit, no_files, not_found, opening, patch


def missed(*paths):
    return [[analysing(path), not_found(path)] for path in paths]


def search_case(name, dest, targets, expect_tail, only=None):
    return Case(name, files={**patch(dest=dest), **targets}, stdin="y\n", expect=[opening(), expect_tail],
                only=only)


MIXED = {"d/plain": b"..", "d/x.bin": b"..", "d/y.tar.gz": b"..", "d/Data": b"..", "d/data.x": b"..",
         "d/database": b"..", "d/ab.bin": b".."}

CASES = [
    # "\" and "/" both separate folders; the path is shown as DEST_MASK
    # wrote it, followed by the found name.
    search_case("backslash_separator", "data\\*.bin", {"data/t.bin": b"WXYZ"}, hit(ALPHA, "data\\t.bin", 0)),
    search_case("slash_separator", "data/*.bin", {"data/t.bin": b"WXYZ"}, hit(ALPHA, "data/t.bin", 0)),
    search_case("mixed_separators", "data\\sub/*.bin", {"data/sub/t.bin": b"WXYZ"},
                hit(ALPHA, "data\\sub/t.bin", 0)),
    search_case("dot_folders", ".\\data\\..\\data\\*.bin", {"data/t.bin": b"WXYZ"},
                hit(ALPHA, ".\\data\\..\\data\\t.bin", 0)),
    # Wildcards: "*" any run (dots included, possibly none), "?" one
    # character, letters without regard to case, "*.*" also names without
    # a dot.
    search_case("star_dot_star_matches_names_without_dot", "d\\*.*", MIXED,
                missed(*[f"d\\{n}" for n in ("ab.bin", "Data", "data.x", "database", "plain", "x.bin",
                                              "y.tar.gz")])),
    search_case("bare_star_matches_every_name", "d/*", MIXED,
                missed(*[f"d/{n}" for n in ("ab.bin", "Data", "data.x", "database", "plain", "x.bin",
                                             "y.tar.gz")])),
    search_case("name_dot_star_matches_name_without_dot", "d/data.*", MIXED, missed("d/Data", "d/data.x")),
    search_case("star_matches_nothing_too", "d/x*.bin", {"d/x.bin": b"..", "d/xy.bin": b"..", "d/ax.bin": b".."},
                missed("d/x.bin", "d/xy.bin")),
    search_case("star_spans_dots", "d/*.gz", MIXED, missed("d/y.tar.gz")),
    search_case("question_mark_is_one_character", "d/?.bin", {**MIXED, "d/B.bin": b".."},
                missed("d/B.bin", "d/x.bin")),
    search_case("letters_without_regard_to_case", "d/*.BIN", {"d/x.bin": b"..", "d/Y.Bin": b"..", "d/z.bit": b".."},
                missed("d/x.bin", "d/Y.Bin")),
    search_case("name_without_wildcard", "d/T.BIN", {"d/t.bin": b"..", "d/tt.bin": b".."}, missed("d/t.bin")),
    # Ordinary files only: folders, FIFOs and hidden files are passed over.
    search_case("folders_skipped", "d/*.bin", {"d/sub.bin": Dir(), "d/sub.bin/x": b"..", "d/t.bin": b".."},
                missed("d/t.bin")),
    search_case("fifos_skipped", "d/*.bin", {"d/f.bin": Fifo(), "d/t.bin": b".."}, missed("d/t.bin"), only="posix"),
    search_case("hidden_files_skipped", "d/*", {"d/.hidden.bin": b"WXYZ", "d/.x": b"WXYZ", "d/t.bin": b".."},
                missed("d/t.bin"), only="posix"),
    search_case("link_to_folder_skipped", "d/*", {"e/x": b"..", "d/link.bin": Symlink("../e"), "d/t.bin": b".."},
                missed("d/t.bin"), only="posix"),
    # Names in ascending order without regard to case, ties byte by byte.
    search_case("name_order", "d/*.bin",
                {"d/b.bin": b"..", "d/C.bin": b"..", "d/a2.bin": b"..", "d/A1.bin": b"..", "d/10.bin": b"..",
                 "d/9.bin": b".."},
                missed("d/10.bin", "d/9.bin", "d/A1.bin", "d/a2.bin", "d/b.bin", "d/C.bin")),
    search_case("name_order_ties_by_byte", "d/*.bin",
                {"d/b.bin": b"..", "d/a.bin": b"..", "d/B.bin": b"..", "d/A.bin": b"..", "d/b.BIN": b".."},
                missed("d/A.bin", "d/a.bin", "d/B.bin", "d/b.BIN", "d/b.bin"), only="posix"),
    search_case("shorter_name_first", "d/*", {"d/ab": b"..", "d/a": b"..", "d/a.b": b".."},
                missed("d/a", "d/a.b", "d/ab")),
    # Nothing found: the two-line hint, and the run ends well.
    search_case("no_matching_name", "*.xyz", {"t.bin": b"WXYZ"}, no_files("*.xyz")),
    search_case("missing_folder", "nowhere\\*.bin", {"t.bin": b"WXYZ"}, no_files("nowhere\\*.bin")),
    search_case("wildcard_in_folder_part", "d*\\*.bin", {"data/t.bin": b"WXYZ"}, no_files("d*\\*.bin")),
    # Also when a folder of that very name exists (where names may hold "*").
    search_case("wildcard_in_folder_part_never_literal", "d*\\*.bin", {"d*/t.bin": b"WXYZ"},
                no_files("d*\\*.bin"), only="posix"),
    search_case("question_mark_in_folder_part", "dat?/t.bin", {"data/t.bin": b"WXYZ"}, no_files("dat?/t.bin")),
    search_case("folder_part_is_a_file", "t.bin/*.bin", {"t.bin": b"WXYZ"}, no_files("t.bin/*.bin")),
    search_case("empty_last_component", "data\\", {"data/t.bin": b"WXYZ"}, no_files("data\\")),
    search_case("only_folders_match", "*.d", {"x.d": Dir(), "y.d/t.bin": b"WXYZ"}, no_files("*.d")),
]
