"""Runs one end-to-end case of vpatcher and checks everything it leaves behind.

A case (see README.md) lays down files in a fresh scratch folder, runs the
binary there with the case's arguments, standard input and environment, and
then compares the exit code, standard output, standard error, the order of
the two, and every file of the folder with what the case expects.

Each case runs twice, in separate scratch folders: once with standard output
and standard error on separate pipes, and once with both on one pipe, which
shows the order in which the program wrote them. A case that starts the
program with a standard stream closed or on a device runs once, as there is
no order of the two to show.
"""

from __future__ import annotations

import dataclasses
import difflib
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path
from typing import Callable, Iterable, Sequence

# --------------------------------------------------------------------------
# Expected output: an ordered list of segments, each tagged by its stream.


@dataclasses.dataclass(frozen=True)
class Segment:
    stream: str  # "out" or "err"
    text: str


def out(text: str) -> Segment:
    """Text the program writes to standard output."""
    return Segment("out", text)


def err(text: str) -> Segment:
    """Text the program writes to standard error."""
    return Segment("err", text)


def flatten(items) -> list[Segment]:
    """Segments from nested lists and tuples, in order; None is left out."""
    result: list[Segment] = []
    for item in items:
        if item is None:
            continue
        if isinstance(item, Segment):
            result.append(item)
        elif isinstance(item, (list, tuple)):
            result.extend(flatten(item))
        else:
            raise TypeError(f"expected output holds {item!r}, which is no out(...) or err(...)")
    return result


def to_bytes(text) -> bytes:
    """Texts stand for bytes one to one (code points 0 to 255)."""
    return text if isinstance(text, bytes) else text.encode("latin-1")


# --------------------------------------------------------------------------
# Files of the scratch folder.


@dataclasses.dataclass(frozen=True)
class File:
    """A regular file with its bytes and permission bits."""
    data: bytes | str = b""
    mode: int = 0o644


@dataclasses.dataclass(frozen=True)
class Sparse:
    """A large regular file made of holes, with data only at given offsets.

    Compared afterwards region by region, so a file of several GiB costs
    no more than its data."""
    size: int
    chunks: dict  # offset -> bytes
    mode: int = 0o644

    def expected(self, start: int, length: int) -> bytes:
        buffer = bytearray(length)
        for offset, data in self.chunks.items():
            lo, hi = max(start, offset), min(start + length, offset + len(data))
            if lo < hi:
                buffer[lo - start:hi - start] = data[lo - offset:hi - offset]
        return bytes(buffer)


@dataclasses.dataclass(frozen=True)
class Matching:
    """A regular file whose bytes match a regular expression as a whole, for
    contents that hold the time of the run."""
    pattern: bytes
    mode: int = 0o644


@dataclasses.dataclass(frozen=True)
class Dir:
    mode: int = 0o755


@dataclasses.dataclass(frozen=True)
class Fifo:
    mode: int = 0o644


@dataclasses.dataclass(frozen=True)
class Symlink:
    target: str


GONE = object()  # in Case.after: the file is expected to be gone

# In Case.streams: the program starts with that descriptor closed, or with
# standard output or error on a pipe whose reading end is already closed.
CLOSED = "closed"
BROKEN_PIPE = "broken pipe"
STREAMS = ("stdin", "stdout", "stderr")


@dataclasses.dataclass(frozen=True)
class ScratchFile:
    """In Case.streams: the stream is a regular file of the scratch folder,
    as a shell's < or > gives it: read from where it was laid down, or
    written to a file made anew (mode 0644), compared afterwards like any."""
    name: str


def normalise_entry(entry):
    if isinstance(entry, (bytes, str)):
        return File(to_bytes(entry))
    if isinstance(entry, File):
        return File(to_bytes(entry.data), entry.mode)
    if isinstance(entry, (Sparse, Matching, Dir, Fifo, Symlink)):
        return entry
    raise TypeError(f"unknown file kind {entry!r}")


# --------------------------------------------------------------------------
# Interaction with a waiting program.


@dataclasses.dataclass(frozen=True)
class Send:
    """Writes bytes to the program's standard input."""
    data: bytes | str


@dataclasses.dataclass(frozen=True)
class Wait:
    """Waits until text appears on standard output (on the shared pipe in
    the merged run), after the text of the previous Wait."""
    text: str


@dataclasses.dataclass(frozen=True)
class Do:
    """Runs action(context) while the program waits; context has .scratch
    (a Path), .pid and .path(name). An AssertionError fails the case."""
    action: Callable[["Context"], None]


@dataclasses.dataclass(frozen=True)
class Into:
    """In a `first` command: its standard output goes into this file of the
    scratch folder."""
    name: str


@dataclasses.dataclass(frozen=True)
class From:
    """In a `first` command, or as a case's `stdin`: standard input is this
    file of the scratch folder, as it is when the command starts."""
    name: str


@dataclasses.dataclass(frozen=True)
class Env:
    """In a `first` command: extra environment for it."""
    values: dict


@dataclasses.dataclass
class Context:
    scratch: Path
    pid: int
    # A command that starts another of the built binaries, as the case's
    # own is started (launcher included), and the environment it runs in.
    command: object = None
    env: dict = dataclasses.field(default_factory=dict)

    def path(self, name: str) -> Path:
        return self.scratch / name


# --------------------------------------------------------------------------
# The case record.

DEFAULT_TIMEOUT = 60.0


@dataclasses.dataclass
class Case:
    name: str
    expect: list = dataclasses.field(default_factory=list)  # or a function returning it
    exit: int = 0
    files: dict = dataclasses.field(default_factory=dict)
    ini: str | None = None  # shorthand for files["patch.ini"]
    args: Sequence[str] = ("patch.ini",)
    stdin: bytes | str | From = b""  # From(name): a file of the scratch folder once `first` has run
    dialogue: list | None = None  # Send/Wait/Do steps instead of stdin; stdin closes after them
    after: dict = dataclasses.field(default_factory=dict)
    env: dict = dataclasses.field(default_factory=dict)
    # Files left in the user's state folder (XDG_STATE_HOME) afterwards:
    # rollback records that wait for the next run.
    state_files: int = 0
    binary: str = "vpatcher"  # or "vpatcher_faulty", "vpatch-check", "vpatch-make"
    # Commands run in the scratch folder before the binary, one after the
    # other: a binary's name as in `binary`, then its arguments, among which
    # Into(name), From(name) and Env({...}) redirect its standard output and
    # input and add to its environment; or a Do(action) step. Each must exit
    # with 0; their output is not compared.
    first: Sequence = ()
    streams: dict = dataclasses.field(default_factory=dict)  # "stdout" -> CLOSED, BROKEN_PIPE, ScratchFile, a device
    ignored_signals: Sequence[str] = ()  # e.g. ("PIPE",): ignored when the program starts
    launcher: Sequence[str] = ()  # a command that runs the binary with its arguments, standing in its output's way
    only: str | None = None  # "posix" for cases that need POSIX files
    limits: dict = dataclasses.field(default_factory=dict)  # resource limits of the run: {"DATA": bytes}
    skip: str | None = None  # why the case cannot run on this machine, or None
    # Why the case cannot run under qemu-user: a reason, or a dict from the
    # emulator's program name ("qemu-s390x-static") to one; None when it can.
    not_emulated: str | dict | None = None
    labels: Sequence[str] = ()
    timeout: float = DEFAULT_TIMEOUT
    group: str = ""  # set by the loader from the case file's name

    @property
    def id(self) -> str:
        return f"{self.group}.{self.name}"

    @property
    def merges(self) -> bool:
        """Whether the case also runs with standard error on standard output's pipe."""
        return not any(name in self.streams for name in ("stdout", "stderr"))

    def laid_down(self) -> dict:
        """Every entry of the scratch folder at the start, parents included."""
        files = dict(self.files)
        if self.ini is not None:
            files["patch.ini"] = self.ini
        return _with_parents({name: normalise_entry(entry) for name, entry in files.items()})

    def expected_files(self) -> dict:
        """Every entry of the scratch folder afterwards, parents included."""
        before = self.laid_down()
        result = dict(before)
        for name, entry in self.after.items():
            if entry is GONE:
                result.pop(name, None)
            elif isinstance(entry, (bytes, str)) and isinstance(before.get(name), File):
                result[name] = File(to_bytes(entry), before[name].mode)
            else:
                result[name] = normalise_entry(entry)
        return _with_parents(result)


def _with_parents(entries: dict) -> dict:
    result = dict(entries)
    for name in entries:
        parent = os.path.dirname(name)
        while parent:
            result.setdefault(parent, Dir())
            parent = os.path.dirname(parent)
    return result


# --------------------------------------------------------------------------
# Running.


@dataclasses.dataclass
class Config:
    binaries: dict  # "vpatcher" / "vpatcher_faulty" -> path
    launcher: list = dataclasses.field(default_factory=list)
    crlf: bool = False
    keep: bool = False


class CaseFailure(Exception):
    pass


_sanitized: dict = {}
MEMORY_LIMITS = {"AS", "DATA", "RSS", "STACK", "MEMLOCK"}


def _built_with_sanitizers(binary: str) -> bool:
    if binary not in _sanitized:
        try:
            _sanitized[binary] = b"__asan_init" in Path(binary).read_bytes()
        except OSError:
            _sanitized[binary] = False
    return _sanitized[binary]


def skip_reason(case: Case, config: Config) -> str | None:
    """Why the case does not run here, or None."""
    if case.skip:
        return case.skip
    binary = config.binaries.get(case.binary)
    if set(case.limits) & MEMORY_LIMITS and binary and _built_with_sanitizers(binary):
        return "the address sanitizer cannot start under a memory limit"
    if "NOFILE" in case.limits and binary and _built_with_sanitizers(binary):
        return "the sanitizers' runtime needs file descriptors of its own"
    if under_emulator(config):
        reason = case.not_emulated
        if isinstance(reason, dict):
            reason = reason.get(os.path.basename(config.launcher[0]))
        if reason:
            return reason
        if set(case.limits) & MEMORY_LIMITS:
            return "the emulator's own memory counts against the limit"
    return None


# Sets the case's resource limits, then becomes the program (same process,
# so a dialogue's signals reach it). A wrapper rather than preexec_fn, which
# is unsafe while other threads run cases. Python ignores SIGPIPE and
# SIGXFSZ, and an ignored signal stays ignored across exec: the program gets
# their default actions back, as a shell would start it.
_LIMITER = ("import os, resource, signal, sys\n"
            "for name, value in zip(sys.argv[1::2], sys.argv[2::2]):\n"
            "    if name == '--':\n"
            "        break\n"
            "    kind = getattr(resource, 'RLIMIT_' + name)\n"
            "    resource.setrlimit(kind, (int(value), resource.getrlimit(kind)[1]))\n"
            "for number in (signal.SIGPIPE, signal.SIGXFSZ):\n"
            "    signal.signal(number, signal.SIG_DFL)\n"
            "command = sys.argv[sys.argv.index('--') + 1:]\n"
            "os.execv(command[0], command)\n")


class _Collector:
    """Reads one pipe to its end in the background."""

    def __init__(self, pipe):
        self.data = bytearray()
        self.done = False
        self.changed = threading.Condition()
        self._pipe = pipe
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        fd = self._pipe.fileno()
        while True:
            chunk = os.read(fd, 65536)
            with self.changed:
                if chunk:
                    self.data += chunk
                else:
                    self.done = True
                self.changed.notify_all()
            if not chunk:
                return

    def join(self, timeout):
        self._thread.join(timeout)
        self._pipe.close()


def _lay_down(scratch: Path, files: dict):
    # Parents first, so that "d/x" finds "d"; modes last, so that a
    # read-only directory can still be filled.
    for name in sorted(files, key=lambda n: n.count("/")):
        entry = files[name]
        path = scratch / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(entry, File):
            path.write_bytes(entry.data)
        elif isinstance(entry, Sparse):
            with open(path, "wb") as handle:
                handle.truncate(entry.size)
                for offset, data in entry.chunks.items():
                    handle.seek(offset)
                    handle.write(data)
        elif isinstance(entry, Dir):
            path.mkdir(exist_ok=True)
        elif isinstance(entry, Fifo):
            os.mkfifo(path)
        elif isinstance(entry, Symlink):
            os.symlink(entry.target, path)
    for name, entry in files.items():
        if not isinstance(entry, Symlink):
            os.chmod(scratch / name, entry.mode)


# What qemu-user itself writes when the program it runs is ended by a signal
# whose default action leaves a core file; the program has no part in it.
_EMULATOR_SIGNAL_NOTE = re.compile(rb"qemu: uncaught target signal \d+ \([^)\n]*\) - core dumped\n")


def under_emulator(config: "Config") -> bool:
    """Whether the binaries run under qemu-user."""
    return bool(config.launcher) and os.path.basename(config.launcher[0]).startswith("qemu-")


def _normalise(data: bytes, config: "Config") -> bytes:
    if config.crlf:
        data = data.replace(b"\r\n", b"\n")
    if under_emulator(config):
        data = _EMULATOR_SIGNAL_NOTE.sub(b"", data)
    return data


def _text_diff(label: str, expected: bytes, actual: bytes, limit: int = 60) -> str:
    def lines(data: bytes):
        return [repr(line)[2:-1] + "\n" for line in data.splitlines(keepends=True)]
    want, got = lines(expected), lines(actual)
    if len(want) + len(got) > 4000:
        # difflib is too slow for long output: show where it starts to differ.
        first = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
        lo = max(0, first - 3)
        return (f"{len(want)} lines expected, {len(got)} lines seen; first difference in line {first + 1}\n"
                + "".join("  expected: " + line for line in want[lo:first + 5])
                + "".join("  actual:   " + line for line in got[lo:first + 5]))
    diff = list(difflib.unified_diff(want, got, "expected " + label, "actual " + label, n=2))
    if len(diff) > limit:
        diff = diff[:limit] + [f"... ({len(diff) - limit} more diff lines)\n"]
    return "".join(diff)


class _Run:
    """One run of the binary in its own scratch folder."""

    def __init__(self, case: Case, config: Config, merged: bool):
        self.case, self.config, self.merged = case, config, merged
        self.label = "merged run" if merged else "separate run"
        self.problems: list[str] = []
        self.stdout = b""
        self.stderr = b""
        self.code = None

    def execute(self):
        case = self.case
        scratch = Path(tempfile.mkdtemp(prefix=f"vpatcher-e2e-{case.id}-"))
        # The user's state folder, where rollback records go when a target's
        # folder cannot take them: one of the run's own, empty at the end
        # unless the case says otherwise.
        self.state = Path(tempfile.mkdtemp(prefix=f"vpatcher-e2e-{case.id}-state-"))
        try:
            _lay_down(scratch, case.laid_down())
            self._run_first(scratch)
            self._run_binary(scratch)
            if self.code != case.exit:
                self.problems.append(f"exit code {self.code}, expected {case.exit}")
            # A file that received standard output or error is compared as
            # that output is, line ends read as the build writes them.
            outputs = {how.name for name, how in case.streams.items()
                       if name != "stdin" and isinstance(how, ScratchFile)}
            self.problems.extend(_compare_files(scratch, case.expected_files(), outputs, self.config))
            left = sorted(str(p.relative_to(self.state)) for p in self.state.rglob("*") if not p.is_dir())
            if len(left) != case.state_files:
                self.problems.append(f"state folder holds {left}, expected {case.state_files} file(s)")
        except CaseFailure as failure:
            self.problems.append(str(failure))
        except Exception:  # a fault of the harness or of the case table
            self.problems.append(traceback.format_exc())
        finally:
            if self.config.keep:
                print(f"{case.id}, {self.label}: scratch folder kept: {scratch}, state folder: {self.state}")
            else:
                shutil.rmtree(scratch)
                shutil.rmtree(self.state)

    def _context(self, scratch: Path, pid: int) -> Context:
        def command(name, *arguments):
            return [*self.config.launcher, self.config.binaries[name], *arguments]
        return Context(scratch, pid, command, _program_env(self.state))

    def _command(self):
        binary = self.config.binaries.get(self.case.binary)
        if not binary:
            raise CaseFailure(f"no path given for the binary {self.case.binary}")
        command = [*self.case.launcher, *self.config.launcher, binary, *self.case.args]
        # A descriptor is closed, and a signal ignored, by a shell that then
        # becomes the program: what it leaves is what the program starts with.
        closed = [f"{fd}{'<' if fd == 0 else '>'}&-" for fd, name in enumerate(STREAMS)
                  if self.case.streams.get(name) == CLOSED]
        if closed or self.case.ignored_signals:
            traps = "".join(f"trap '' {name}; " for name in self.case.ignored_signals)
            command = ["/bin/sh", "-c", traps + 'exec "$@" ' + " ".join(closed), "sh", *command]
        limiter = []
        if self.case.limits:
            limiter = [sys.executable, "-S", "-c", _LIMITER]
            for name, value in self.case.limits.items():
                limiter += [name, str(value)]
            limiter.append("--")
        return [*limiter, *command]

    def _run_first(self, scratch: Path):
        for step in self.case.first:
            if isinstance(step, Do):
                step.action(self._context(scratch, 0))
                continue
            name, *rest = step
            binary = self.config.binaries.get(name)
            if not binary:
                raise CaseFailure(f"no path given for the binary {name}")
            arguments = [a for a in rest if isinstance(a, str)]
            into = next((a.name for a in rest if isinstance(a, Into)), None)
            source = next((a.name for a in rest if isinstance(a, From)), None)
            env = _program_env(self.state)
            for extra in (a for a in rest if isinstance(a, Env)):
                env.update(extra.values)
            command = [*self.config.launcher, binary, *arguments]
            stdin = (scratch / source).read_bytes() if source else b""
            result = subprocess.run(command, cwd=scratch, env=env, input=stdin, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE if into else subprocess.STDOUT, timeout=self.case.timeout)
            if result.returncode != 0:
                raise CaseFailure(f"{shlex.join(command)} exited with {result.returncode} before the binary ran:\n"
                                  + (result.stderr if into else result.stdout).decode(errors="replace"))
            if into:
                (scratch / into).write_bytes(_normalise(result.stdout, self.config))

    def _stream(self, name: str, held: list, scratch: Path):
        """What Popen gets for one of the standard streams."""
        how = self.case.streams.get(name)
        if how is None:
            if name == "stderr" and self.merged:
                return subprocess.STDOUT
            return subprocess.PIPE
        if how == CLOSED:
            return subprocess.DEVNULL  # closed by the shell of _command
        if how == BROKEN_PIPE:
            reading, writing = os.pipe()
            os.close(reading)
            held.append(writing)
            return writing
        if isinstance(how, ScratchFile):
            flags = os.O_RDONLY if name == "stdin" else os.O_WRONLY | os.O_CREAT | os.O_TRUNC
            path = scratch / how.name
            descriptor = os.open(path, flags, 0o644)
            if name != "stdin":
                os.chmod(path, 0o644)  # whatever the umask
            held.append(descriptor)
            return descriptor
        device = os.open(how, os.O_RDONLY if name == "stdin" else os.O_WRONLY)
        held.append(device)
        return device

    def _run_binary(self, scratch: Path):
        case = self.case
        env = _program_env(self.state)
        env.update(case.env)
        held: list[int] = []  # descriptors given to the program, closed here once it started
        try:
            process = subprocess.Popen(
                self._command(), cwd=scratch, env=env, stdin=self._stream("stdin", held, scratch),
                stdout=self._stream("stdout", held, scratch), stderr=self._stream("stderr", held, scratch))
        finally:
            for fd in held:
                os.close(fd)
        out_collector = _Collector(process.stdout) if process.stdout else None
        err_collector = _Collector(process.stderr) if process.stderr else None
        collectors = [c for c in (out_collector, err_collector) if c]
        deadline = time.monotonic() + case.timeout
        try:
            if process.stdin is None:
                pass  # standard input is closed or a device
            elif isinstance(case.stdin, From):
                self._feed(process, (scratch / case.stdin.name).read_bytes())
            elif case.dialogue is None:
                self._feed(process, to_bytes(case.stdin))
            else:
                self._converse(process, out_collector, self._context(scratch, process.pid), deadline)
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                raise CaseFailure(f"no exit within {case.timeout:g} s")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            for collector in collectors:
                collector.join(10)
            self.code = process.returncode
            if out_collector:
                self.stdout = _normalise(bytes(out_collector.data), self.config)
            if err_collector:
                self.stderr = _normalise(bytes(err_collector.data), self.config)

    @staticmethod
    def _feed(process, data: bytes):
        def write():
            try:
                if data:
                    process.stdin.write(data)
                process.stdin.close()
            except (BrokenPipeError, OSError):
                pass  # the program ended without reading all of it
        threading.Thread(target=write, daemon=True).start()

    def _converse(self, process, collector: _Collector, context: Context, deadline: float):
        cursor = 0
        for step in self.case.dialogue:
            if isinstance(step, Send):
                try:
                    process.stdin.write(to_bytes(step.data))
                    process.stdin.flush()
                except (BrokenPipeError, OSError):
                    raise CaseFailure(f"the program stopped reading before {step!r}")
            elif isinstance(step, Wait):
                cursor = self._wait_for(collector, to_bytes(step.text), cursor, deadline)
            elif isinstance(step, Do):
                try:
                    step.action(context)
                except AssertionError as failure:
                    raise CaseFailure(f"while the program waited: {failure}")
            else:
                raise TypeError(f"unknown dialogue step {step!r}")
        try:
            process.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    def _wait_for(self, collector: _Collector, text: bytes, cursor: int, deadline: float) -> int:
        with collector.changed:
            while True:
                seen = _normalise(bytes(collector.data), self.config)
                found = seen.find(text, cursor)
                if found >= 0:
                    return found + len(text)
                remaining = deadline - time.monotonic()
                if collector.done or remaining <= 0:
                    tail = seen[cursor:][-300:]
                    raise CaseFailure(f"{text!r} never appeared on standard output; after the previous "
                                      f"wait it shows ...{tail!r}")
                collector.changed.wait(min(remaining, 1.0))


# --------------------------------------------------------------------------
# Comparing the folder afterwards.

LARGE = 16 << 20  # files above this are compared region by region


def _program_env(state: Path) -> dict:
    env = os.environ.copy()
    env["XDG_STATE_HOME"] = str(state)
    env.pop("VPATCHER_FAULTS", None)
    env.pop("VPATCHER_LOG", None)  # a record only where a case asks for one
    return env


def _snapshot(root: Path) -> dict:
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            entries[os.path.relpath(path, root).replace(os.sep, "/")] = os.lstat(path)
    return entries


def _kind(entry) -> str:
    return {File: "regular file", Sparse: "regular file", Matching: "regular file", Dir: "directory",
            Fifo: "FIFO", Symlink: "symbolic link"}[type(entry)]


def _actual_kind(info) -> str:
    if stat.S_ISREG(info.st_mode):
        return "regular file"
    if stat.S_ISDIR(info.st_mode):
        return "directory"
    if stat.S_ISFIFO(info.st_mode):
        return "FIFO"
    if stat.S_ISLNK(info.st_mode):
        return "symbolic link"
    return "other"


def _compare_files(root: Path, expected: dict, outputs: set = frozenset(), config: "Config" = None) -> list[str]:
    problems = []
    actual = _snapshot(root)
    for name in sorted(set(actual) - set(expected)):
        problems.append(f"unexpected {_actual_kind(actual[name])} {name} in the scratch folder")
    for name in sorted(set(expected) - set(actual)):
        problems.append(f"{_kind(expected[name])} {name} is missing afterwards")
    for name in sorted(set(expected) & set(actual)):
        entry, info = expected[name], actual[name]
        if _kind(entry) != _actual_kind(info):
            problems.append(f"{name} is a {_actual_kind(info)}, expected a {_kind(entry)}")
            continue
        if isinstance(entry, Symlink):
            target = os.readlink(root / name)
            if target != entry.target:
                problems.append(f"symbolic link {name} points to {target!r}, expected {entry.target!r}")
            continue
        if stat.S_IMODE(info.st_mode) != entry.mode:
            problems.append(f"{name} has mode {stat.S_IMODE(info.st_mode):04o}, expected {entry.mode:04o}")
        if isinstance(entry, File):
            data = (root / name).read_bytes()
            problem = _compare_bytes(name, _normalise(data, config) if name in outputs else data, entry.data)
        elif isinstance(entry, Sparse):
            problem = _compare_sparse(name, root / name, entry)
        elif isinstance(entry, Matching):
            data = (root / name).read_bytes()
            problem = None if re.fullmatch(entry.pattern, data, re.S) else (
                f"{name}: {data[:400]!r} does not match {entry.pattern[:400]!r}")
        else:
            problem = None
        if problem:
            problems.append(problem)
    return problems


def _compare_bytes(name: str, actual: bytes, expected: bytes) -> str | None:
    if actual == expected:
        return None
    first = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b), min(len(actual), len(expected)))
    lo = max(0, first - 8)
    return (f"{name}: {len(actual)} bytes, expected {len(expected)}; first difference at offset {first}: "
            f"has {actual[lo:first + 16]!r}, expected {expected[lo:first + 16]!r} (from offset {lo})")


def _compare_sparse(name: str, path: Path, entry: Sparse) -> str | None:
    size = path.stat().st_size
    if size != entry.size:
        return f"{name}: {size} bytes, expected {entry.size}"
    # Holes read as zeros, and so does every expected byte outside the
    # chunks; what is left to compare is the data regions and the chunks.
    regions = [(offset, len(data)) for offset, data in entry.chunks.items()]
    with open(path, "rb") as handle:
        fd = handle.fileno()
        position = 0
        try:
            while position < size:
                start = os.lseek(fd, position, os.SEEK_DATA)
                end = os.lseek(fd, start, os.SEEK_HOLE)
                regions.append((start, end - start))
                position = end
        except OSError:
            pass  # no more data
        for start, length in sorted(regions):
            for piece in range(start, start + length, 1 << 20):
                count = min(1 << 20, start + length - piece)
                handle.seek(piece)
                problem = _compare_bytes(f"{name} from offset {piece}", handle.read(count),
                                         entry.expected(piece, count))
                if problem:
                    return problem
    return None


# --------------------------------------------------------------------------
# The verdict of one case.


def run_case(case: Case, config: Config) -> list[str]:
    """Problems found, empty when the case passed."""
    segments = flatten(case.expect() if callable(case.expect) else case.expect)
    expected_out = b"".join(to_bytes(s.text) for s in segments if s.stream == "out")
    expected_err = b"".join(to_bytes(s.text) for s in segments if s.stream == "err")
    expected_merged = b"".join(to_bytes(s.text) for s in segments)

    runs = [_Run(case, config, merged=False)]
    if case.merges:
        runs.append(_Run(case, config, merged=True))
    threads = [threading.Thread(target=run.execute) for run in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    problems = [f"{run.label}: {p}" for run in runs for p in run.problems]
    comparisons = [("stdout", expected_out, runs[0].stdout), ("stderr", expected_err, runs[0].stderr)]
    if case.merges:
        comparisons.append(("stdout+stderr", expected_merged, runs[1].stdout))
    for label, expected, actual in comparisons:
        if expected != actual:
            problems.append(f"{label} differs:\n" + _text_diff(label, expected, actual))
    if problems:
        command = [*case.launcher, *config.launcher, config.binaries.get(case.binary, case.binary), *case.args]
        streams = "".join(f" ({name}: {how})" for name, how in case.streams.items())
        signals = "".join(f" (SIG{name} ignored)" for name in case.ignored_signals)
        problems.insert(0, "command: " + shlex.join(command) + streams + signals)
    return problems


BINARIES = ("vpatcher", "vpatcher_faulty", "vpatch-check", "vpatch-make")


def check_cases(cases: Iterable[Case]):
    """Mistakes in the case tables, reported when they are loaded."""
    seen = set()
    for case in cases:
        if not case.name.replace("_", "").isalnum() or case.name != case.name.lower():
            raise ValueError(f"case name {case.name!r} should be lower case letters, digits and _")
        if case.id in seen:
            raise ValueError(f"case {case.id} is defined twice")
        if case.only not in (None, "posix", "windows"):
            raise ValueError(f"case {case.id}: only= should be None, 'posix' or 'windows'")
        for binary in [case.binary, *(command[0] for command in case.first if not isinstance(command, Do))]:
            if binary not in BINARIES:
                raise ValueError(f"case {case.id}: unknown binary {binary!r}")
        if case.dialogue is not None and case.stdin:
            raise ValueError(f"case {case.id}: give either stdin or dialogue")
        for name, how in case.streams.items():
            if name not in STREAMS or not isinstance(how, (str, ScratchFile)) or (
                    name == "stdin" and how == BROKEN_PIPE):
                raise ValueError(f"case {case.id}: streams= takes stdin, stdout or stderr: CLOSED, "
                                 f"BROKEN_PIPE (not for stdin), a ScratchFile or a device path, not {name}: {how!r}")
        if "stdin" in case.streams and (case.stdin or case.dialogue is not None):
            raise ValueError(f"case {case.id}: standard input is {case.streams['stdin']}: no stdin or dialogue")
        if "stdout" in case.streams and any(isinstance(step, Wait) for step in case.dialogue or ()):
            raise ValueError(f"case {case.id}: Wait needs standard output on its pipe")
        if any(not name.isalnum() or not name.isupper() for name in case.ignored_signals):
            raise ValueError(f"case {case.id}: ignored_signals= takes names such as 'PIPE'")
        seen.add(case.id)
