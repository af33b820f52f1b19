"""A DEST_MASK folder that exists but cannot be listed is no "no files":
the run stops with "Unable to read folder", exit code 2, before any target
is touched. A folder that is not there still holds no files (see
dir_search.py)."""

from harness import Case, Symlink
from texts import ALPHA, err, hit, no_files, opening, patch

TARGETS = {"d/t.bin": b"WXYZ", "t.bin": b"WXYZ"}
# qemu-user holds descriptors of its own, which count against the limit.
EMULATOR_DESCRIPTORS = "the emulator's own open files count against the limit"


def unreadable(folder, reason):
    return err("Unable to read folder " + folder + ", " + reason + "\n")


def folder_case(name, dest, folder, reason, files=None, **fields):
    return Case(name, files={**patch(dest=dest), **TARGETS, **(files or {})}, stdin="y\n",
                expect=[opening(), unreadable(folder, reason)], exit=2, **fields)


def listing_fails(name, dest, folder, files=None, reason="input/output error", only="posix"):
    # The test build's listing fails behind its first entry: EIO, on
    # Windows ERROR_IO_DEVICE.
    return folder_case(name, dest, folder, reason, files=files, binary="vpatcher_faulty",
                       env={"VPATCHER_FAULTS": "dir-read"}, only=only)


CASES = [
    # Too many open files, a real cause as root too: the change record holds
    # the last descriptor the limit leaves when the folder is opened.
    folder_case("too_many_open_files", "d/*.bin", "d/", "too many open files",
                env={"VPATCHER_LOG": "changes.log"}, limits={"NOFILE": 4}, after={"changes.log": b""},
                not_emulated=EMULATOR_DESCRIPTORS, only="posix"),
    # One descriptor more, and the same run finds its target.
    Case("one_descriptor_more_is_enough", files={**patch(dest="d/*.bin"), **TARGETS}, stdin="y\nx\n",
         env={"VPATCHER_LOG": "changes.log"}, limits={"NOFILE": 5}, after={"changes.log": b""},
         expect=[opening(), hit(ALPHA, "d/t.bin", 0)], not_emulated=EMULATOR_DESCRIPTORS, only="posix"),
    # A listing that fails midway: the names read before it are not taken.
    listing_fails("listing_fails_midway", "d/*.bin", "d/"),
    listing_fails("listing_of_the_current_folder_fails", "*.bin", "."),
    listing_fails("listing_fails_without_wildcard", "d/t.bin", "d/"),
    # Wine's words for ERROR_IO_DEVICE, a name kept in capitals.
    listing_fails("listing_fails_midway_on_windows", "d\\*.bin", "d\\", reason="I/O device error", only="windows"),
    # A control byte of the folder's name does not reach the terminal.
    listing_fails("control_byte_in_the_folder_name", "d\x1b/*.bin", "d?/", files={"d\x1b/t.bin": b"WXYZ"}),
    # A link that leads back to itself is there, but opens as no folder.
    folder_case("folder_is_a_link_loop", "loop/*.bin", "loop/", "too many levels of symbolic links",
                files={"loop": Symlink("loop")}, only="posix"),
    # Wine opens no such folder either: ERROR_CANT_RESOLVE_FILENAME, in its words.
    folder_case("folder_is_a_link_loop_on_windows", "loop\\*.bin", "loop\\", "the filename cannot be resolved",
                files={"loop": Symlink("loop")}, only="windows"),
    # Names that lead nowhere, to nothing or back to themselves, are no
    # files: the folder is read all the same.
    Case("links_to_nowhere_among_the_names", stdin="y\nx\n", only="posix",
         files={**patch(dest="d/*.bin"), **TARGETS, "d/gone.bin": Symlink("nowhere"), "d/loop.bin": Symlink("loop.bin")},
         expect=[opening(), hit(ALPHA, "d/t.bin", 0)]),
    # Not there at all: no files, as before, also with the test build's fault.
    Case("missing_folder_with_listing_fault", files={**patch(dest="gone/*.bin"), **TARGETS}, stdin="y\n",
         expect=[opening(), no_files("gone/*.bin")], binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "dir-read"}),
    # vpatch-check gives no plan for such a run, nor the answers of a way
    # back (a checked revert plan finds its targets by their paths).
    *[Case("no_plan_for_an_unreadable_folder" + suffix, binary="vpatch-check", args=[*args, "patch.ini"],
           files={**patch(dest="loop/*.bin"), "loop": Symlink("loop"), "changes.log": b""}, exit=1, only="posix",
           expect=[err("vpatch-check: no plan: the run would stop with exit code 2:\n"
                       "Unable to read folder loop/, too many levels of symbolic links\n")])
      for suffix, args in [("", ["--plan", "*=b"]), ("_to_revert", ["--answers", "--log", "changes.log"])]],
]
