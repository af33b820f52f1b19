"""Standard streams that are closed at the start, or that cannot be written.

A descriptor closed at the start must not be given to a file the program
opens: the dialogue would be written into a target. A standard output that
fails (a full device, a pipe nobody reads) must not let a run pass for a
success: "Unable to write to standard output" on standard error, exit code 2,
and nothing written to a target after the failure.
"""

from harness import BROKEN_PIPE, CLOSED, Case, Do, ScratchFile, Send, Wait, err, flatten, to_bytes
from texts import ALPHA, BETA, changed, hit, inserting, installed, opening, patch, refused

UNWRITABLE = err("Unable to write to standard output\n")
TARGET = b"..WXYZ.."   # variant a at offset 2
PATCHED = b"..ABCD.."  # variant b installed there
CHANGED = b"..QQQQ.."


def files():
    return {**patch(), "t.bin": TARGET}


def rewrite_in_place(data):
    # The same file, new bytes: only the block check can tell.
    return Do(lambda context: context.path("t.bin").write_bytes(data))


# With a descriptor closed, the target would be opened on it. (Under Wine,
# Wine's own start-up takes the closed descriptors before the program runs:
# the Windows side of this is shown by tests/windows/standard_streams_test.cpp.)
CLOSED_CASES = [
    # Every line of the dialogue, "Inserting ..." included, goes to the null
    # device; the target gets the block and nothing else.
    Case("closed_stdout_installs_the_block_only", files=files(), stdin="y\nb\n", streams={"stdout": CLOSED},
         expect=[], after={"t.bin": PATCHED}, only="posix"),
    # The error messages written while the target is open for writing.
    Case("closed_stderr_target_changed_at_the_menu", files=files(), streams={"stderr": CLOSED},
         dialogue=[Send("y\n"), Wait("x: Do nothing\n"), rewrite_in_place(CHANGED), Send("b\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 2)], after={"t.bin": CHANGED}, exit=2, only="posix"),
    Case("closed_stderr_write_fails", files=files(), stdin="y\nb\n", streams={"stderr": CLOSED},
         binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "write"},
         expect=[opening(), hit(ALPHA, "t.bin", 2), inserting(BETA, "t.bin")], exit=2, only="posix"),
    # A closed standard input is an empty one: the confirmation is refused.
    Case("closed_stdin_refuses", files=files(), streams={"stdin": CLOSED}, expect=[opening(), refused()], exit=7,
         only="posix"),
    Case("all_three_closed", files=files(), streams={"stdin": CLOSED, "stdout": CLOSED, "stderr": CLOSED},
         expect=[], exit=7, only="posix"),
]

# Standard output fails at the banner already, long before any block. (The
# devices and pipes are the build machine's, under Wine too.)
FAILING_CASES = [
    Case("stdout_on_full_device", files=files(), stdin="y\nb\n", streams={"stdout": "/dev/full"},
         expect=[UNWRITABLE], exit=2),
    # Standard error cannot carry the message either: the exit code still tells.
    Case("stdout_and_stderr_on_full_device", files=files(), stdin="y\nb\n",
         streams={"stdout": "/dev/full", "stderr": "/dev/full"}, expect=[], exit=2),
    # A pipe nobody reads ends the run by SIGPIPE, as for any program ...
    Case("stdout_on_broken_pipe", files=files(), stdin="y\nb\n", streams={"stdout": BROKEN_PIPE},
         expect=[], exit=-13, only="posix"),
    # ... unless SIGPIPE is ignored: then the write fails like any other,
    Case("stdout_on_broken_pipe_sigpipe_ignored", files=files(), stdin="y\nb\n", streams={"stdout": BROKEN_PIPE},
         ignored_signals=("PIPE",), expect=[UNWRITABLE], exit=2),
    # ... as it always does on Windows, which has no SIGPIPE.
    Case("stdout_on_broken_pipe_without_sigpipe", files=files(), stdin="y\nb\n", streams={"stdout": BROKEN_PIPE},
         expect=[UNWRITABLE], exit=2, only="windows"),
]


def check_case(name, args, stream, exit=2, expect=(UNWRITABLE,), patch_files=None, only=None, **fields):
    """vpatch-check's report lost on standard output: exit 2, never 0 or 1."""
    return Case("check_" + name, binary="vpatch-check", args=args, files=patch_files or files(),
                streams={"stdout": stream}, expect=list(expect), exit=exit, only=only, **fields)


# A patch the run would stop at (exit status 1 when the report gets out).
STOPPING = {**files(), "patch.ini": files()["patch.ini"].replace("[LENGTH=4]\n", "")}

CHECK_CASES = [
    check_case("report_on_full_device", ["patch.ini"], "/dev/full"),
    check_case("json_on_full_device", ["--json", "patch.ini"], "/dev/full"),
    check_case("json_of_a_stopping_patch_on_full_device", ["--json", "patch.ini"], "/dev/full",
               patch_files=STOPPING),
    check_case("help_on_full_device", ["--help"], "/dev/full"),
    check_case("json_on_broken_pipe_sigpipe_ignored", ["--json", "patch.ini"], BROKEN_PIPE,
               ignored_signals=("PIPE",)),
    check_case("json_on_broken_pipe", ["--json", "patch.ini"], BROKEN_PIPE, exit=-13, expect=(), only="posix"),
    # A closed standard output is the null device: the report is dropped
    # unseen and the verdict stands.
    check_case("json_to_closed_stdout", ["--json", "patch.ini"], CLOSED, exit=0, expect=(), only="posix"),
]

# Regular files as the streams, as `vpatcher patch.ini < answers > log` gives
# them: taken for what they are, not for closed streams (Wine hands such a
# file to a program as a handle that answers some questions about it only).
INSTALLED = [opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")]
ANSWERS = {**files(), "answers.txt": b"y\nb\n"}
FILE_CASES = [
    Case("answers_from_a_file", files=ANSWERS, streams={"stdin": ScratchFile("answers.txt")}, expect=INSTALLED,
         after={"t.bin": PATCHED}),
    Case("answers_from_a_file_dialogue_into_another", files=ANSWERS,
         streams={"stdin": ScratchFile("answers.txt"), "stdout": ScratchFile("dialogue.txt")}, expect=[],
         after={"t.bin": PATCHED, "dialogue.txt": b"".join(to_bytes(s.text) for s in flatten(INSTALLED))}),
]

CASES = CLOSED_CASES + FAILING_CASES + FILE_CASES + CHECK_CASES
