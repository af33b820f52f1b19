#!/usr/bin/env python3
"""An installation killed or cut off by a crash at every point: afterwards the
target's block is wholly old or wholly new, its length unchanged, a new block
is recorded, and the record's revert plan gives back the original bytes.

crash   Records the file-system calls of one installation of a 32767-byte
        block with strace, then builds, for every prefix of them, the state a
        crash would leave: everything written, or only what was flushed (a
        file's bytes and mode at its last fsync, a name made or removed only
        once its folder was flushed); and for the block's write, every prefix
        of its pages (the block's, the rollback record's, the change record's
    line). The next run goes over each state.
kill    Kills a real installation at every system call from its lock on
        (strace -e inject=NAME:signal=SIGKILL:when=K), then the next run goes
        over what it left.

Usage: crash_test.py {crash|kill} VPATCHER VPATCH_CHECK
Exits with 77 (skipped) where strace cannot trace here."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

LENGTH = 32767
OFFSET = 1000  # not page-aligned: the block crosses eight page boundaries
SIZE = 40000
PAGE = 4096
SUFFIX = ".vpatcher-rollback"
TRACED = "openat,lseek,read,pread64,write,pwrite64,fsync,fdatasync,ftruncate,unlink,unlinkat,close,fchmod,flock"


def make_patch(folder):
    rng = random.Random(20261226)
    old = bytes(rng.randrange(256) for _ in range(LENGTH))
    new = bytes(rng.randrange(256) for _ in range(LENGTH))
    mask = bytearray(LENGTH)
    for position in rng.sample(range(LENGTH), 64):
        mask[position] = 1
    entries = {"TITLE": "Crash test", "NR_FILES": 2, "LENGTH": LENGTH, "DEST_MASK": "*.bin", "MULTI_INST": "NO",
               "DESIG0": "Old edition", "FILE0": "t0.tpl", "DESIG1": "New edition", "FILE1": "t1.tpl", "RFILE": "m.msk"}
    files = {"patch.ini": "".join(f"[{k}={v}]\n" for k, v in entries.items()).encode(), "t0.tpl": old, "t1.tpl": new,
             "m.msk": bytes(mask)}
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
    target = bytearray(rng.randrange(256) for _ in range(SIZE))
    block = bytes(target[OFFSET + i] if mask[i] else old[i] for i in range(LENGTH))
    target[OFFSET:OFFSET + LENGTH] = block
    installed = bytearray(target)
    installed[OFFSET:OFFSET + LENGTH] = bytes(target[OFFSET + i] if mask[i] else new[i] for i in range(LENGTH))
    return bytes(target), bytes(installed)


class Scene:
    """The scratch folder, laid anew for each state in place: the target
    keeps its inode, which its rollback record names."""

    def __init__(self, vpatcher, checker):
        self.vpatcher, self.checker = vpatcher, checker
        self.root = tempfile.mkdtemp(prefix="vpatcher-crash-")
        self.folder = os.path.join(self.root, "install")
        self.state = os.path.join(self.root, "state")
        os.makedirs(self.folder)
        os.makedirs(self.state)
        self.original, self.installed = make_patch(self.folder)
        self.target = os.path.join(self.folder, "t.bin")
        self.fixed = {"patch.ini", "t0.tpl", "t1.tpl", "m.msk", "t.bin"}
        self.env = dict(os.environ, VPATCHER_LOG="changes.log", XDG_STATE_HOME=self.state,
                        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        self.env.pop("VPATCHER_FAULTS", None)

    def lay(self, files):
        """files: name -> (bytes, mode) for the target and whatever else
        the state holds in the folder."""
        for name in os.listdir(self.folder):
            if name not in self.fixed:
                os.remove(os.path.join(self.folder, name))
        shutil.rmtree(self.state)
        os.makedirs(self.state)
        if not os.path.exists(self.target):
            open(self.target, "wb").close()
        for name, (data, mode) in files.items():
            path = os.path.join(self.folder, name)
            with open(path, "r+b" if name == "t.bin" else "wb") as file:
                file.write(data)
                file.truncate()
            os.chmod(path, mode)

    def initial(self):
        return {"t.bin": (self.original, 0o444)}

    def run(self, answers, prefix=()):
        return subprocess.run([*prefix, self.vpatcher, "patch.ini"], cwd=self.folder, env=self.env,
                              input=answers, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)

    def check_after(self, label, complete=False):
        """The next run over what the crash left, and the way back. After a
        complete installation ("Patch succeeded" printed) the new block must
        stay."""
        problems = []
        result = self.run(b"y\nx\n")
        data = open(self.target, "rb").read()
        mode = os.stat(self.target).st_mode & 0o7777
        left = [n for n in os.listdir(self.folder) if n.endswith(SUFFIX)] + os.listdir(self.state)
        if result.returncode != 0:
            problems.append(f"the next run exited with {result.returncode}: {result.stdout.decode(errors='replace')}")
        if len(data) != SIZE:
            problems.append(f"t.bin is {len(data)} bytes long, not {SIZE}")
        elif data == self.original:
            if complete:
                problems.append("the installation was complete, but the old block is back")
            if mode != 0o444:
                problems.append(f"t.bin holds the old block with mode {mode:o}, not 444")
        elif data == self.installed:
            record = open(os.path.join(self.folder, "changes.log"), "rb").read() \
                if os.path.exists(os.path.join(self.folder, "changes.log")) else b""
            if self.installed[OFFSET:OFFSET + LENGTH].hex().encode() not in record:
                problems.append("t.bin holds the new block, but the change record has no line for it")
            plan = subprocess.run([self.checker, "--answers", "--log", "changes.log", "patch.ini"], cwd=self.folder,
                                  env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            self.run(plan.stdout)
            if open(self.target, "rb").read() != self.original:
                problems.append("the record's revert plan did not give back the original bytes")
        else:
            torn = sum(a != b for a, b in zip(data, self.original))
            problems.append(f"t.bin's block is neither old nor new ({torn} bytes differ from the old)")
        if left:
            problems.append(f"rollback records left: {left}")
        return [f"{label}: {p}" for p in problems]


def strace_works():
    try:
        return subprocess.run(["strace", "-qq", "-o", os.devnull, "true"], timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def unescape(text):
    return bytes.fromhex(text.replace("\\x", ""))


def record_calls(scene):
    """The file-system calls of one installation as operations on the
    scratch folder's files: (kind, path, ...)."""
    scene.lay(scene.initial())
    log = os.path.join(scene.root, "trace")
    scene.run(b"y\nb\n", ["strace", "-qq", "-s", "1000000", "-xx", "-o", log, "-e", "trace=" + TRACED, "--"])
    scene.traced_run = open(scene.target, "rb").read()
    descriptors = {}  # fd -> [path, position, append]
    operations = []
    for line in open(log, encoding="latin-1"):
        line = re.sub(r"^\d+\s+", "", line.rstrip("\n"))
        call = re.match(r"(\w+)\((.*)\)\s+= (-?\d+)", line)
        if not call or int(call.group(3)) < 0:
            continue
        name, arguments, result = call.group(1), call.group(2), int(call.group(3))
        if name == "openat":
            opened = re.match(r'AT_FDCWD, "((?:\\x[0-9a-f]{2})*)", ([A-Z_|]+)', arguments)
            path = os.path.normpath(os.path.join(scene.folder, unescape(opened.group(1)).decode()))
            if not path.startswith(scene.root + os.sep) and path != scene.folder:
                continue
            flags = opened.group(2)
            if "O_CREAT" in flags and not any(op[0] == "create" and op[1] == path for op in operations):
                operations.append(("create", path))
            descriptors[result] = [path, 0, "O_APPEND" in flags, "O_DIRECTORY" in flags]
            continue
        fd = int(re.match(r"(\d+)", arguments).group(1)) if re.match(r"\d+", arguments) else None
        if name in ("unlink", "unlinkat"):
            target = re.search(r'"((?:\\x[0-9a-f]{2})*)"', arguments)
            path = os.path.normpath(os.path.join(scene.folder, unescape(target.group(1)).decode()))
            operations.append(("unlink", path))
            continue
        if fd not in descriptors:
            continue
        entry = descriptors[fd]
        if name == "close":
            del descriptors[fd]
        elif name == "lseek":
            entry[1] = result
        elif name == "read":
            entry[1] += result
        elif name in ("write", "pwrite64"):
            data = unescape(re.match(r'\d+, "((?:\\x[0-9a-f]{2})*)"', arguments).group(1))[:result]
            offset = int(arguments.rsplit(", ", 1)[1]) if name == "pwrite64" else entry[1]
            operations.append(("write", entry[0], None if entry[2] else offset, data))
            if name == "write":
                entry[1] = offset + result
        elif name in ("fsync", "fdatasync"):
            operations.append(("dirsync" if entry[3] else "fsync", entry[0]))
        elif name == "ftruncate":
            operations.append(("truncate", entry[0], int(arguments.split(", ")[1])))
        elif name == "fchmod":
            operations.append(("chmod", entry[0], int(arguments.split(", ")[1], 8)))
    return operations


def apply(files, operation, data_limit=None):
    kind, path = operation[0], operation[1]
    if kind == "create":
        files.setdefault(path, [b"", 0o644])
    elif kind == "write":
        offset, data = operation[2], operation[3]
        if data_limit is not None:
            data = data[:data_limit]
        content = bytearray(files[path][0])
        offset = len(content) if offset is None else offset
        if len(content) < offset:
            content.extend(bytes(offset - len(content)))
        content[offset:offset + len(data)] = data
        files[path][0] = bytes(content)
    elif kind == "truncate":
        content = files[path][0]
        files[path][0] = content[:operation[2]] + bytes(max(0, operation[2] - len(content)))
    elif kind == "unlink":
        files.pop(path, None)
    elif kind == "chmod":
        files[path][1] = operation[2]


def states(scene, operations):
    """(label, files, complete) for every crash state: files maps a path to
    [bytes, mode]; complete: the crash came after the installation's last
    call."""
    start = {scene.target: [scene.original, 0o444]}
    for k in range(len(operations) + 1):
        everything = {p: list(v) for p, v in start.items()}
        for operation in operations[:k]:
            apply(everything, operation)
        yield f"crash after {k} calls, everything written", everything, k == len(operations)

        # Only what was flushed: a file's bytes and mode as its last fsync
        # found them, a name made or removed once its folder was flushed.
        durable = {p: list(v) for p, v in start.items()}
        volatile = {p: list(v) for p, v in start.items()}
        named = set(start)  # names the folder holds on disk
        for index, operation in enumerate(operations[:k]):
            kind, path = operation[0], operation[1]
            if kind == "dirsync":
                for name in set(volatile) | set(durable):
                    if os.path.dirname(name) == path:
                        if name in volatile:
                            named.add(name)
                        else:
                            named.discard(name)
                continue
            apply(volatile, operation)
            if kind == "fsync" and path in volatile:
                durable[path] = list(volatile[path])
            if kind == "create":
                durable.setdefault(path, [b"", 0o644])
        flushed = {p: durable[p] for p in named if p in durable}
        yield f"crash after {k} calls, only what was flushed", flushed, k == len(operations)

        if k < len(operations) and operations[k][0] == "write":
            offset, data = operations[k][2], operations[k][3]
            if offset is None:  # an append
                offset = len(everything.get(operations[k][1], [b""])[0])
            boundary = (offset // PAGE + 1) * PAGE
            while boundary < offset + len(data):
                torn = {p: list(v) for p, v in everything.items()}
                apply(torn, operations[k], boundary - offset)
                yield f"write {k} ({os.path.basename(operations[k][1])}) torn at {boundary}", torn, False
                boundary += PAGE


def lay_state(scene, files):
    laid = {}
    for path, (data, mode) in files.items():
        if os.path.dirname(path) == scene.folder:
            laid[os.path.basename(path)] = (data, mode)
    if "t.bin" not in laid:
        laid["t.bin"] = (scene.original, 0o444)
    scene.lay(laid)
    for path, (data, mode) in files.items():
        if path.startswith(scene.state + os.sep):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as file:
                file.write(data)


def crash(scene):
    operations = record_calls(scene)
    if scene.traced_run != scene.installed:
        return 0, ["the traced installation did not install the block"]
    if not any(op[0] == "write" and op[1] == scene.target and len(op[3]) == LENGTH for op in operations):
        return 0, ["the trace shows no write of the block"]
    problems, count = [], 0
    for label, files, complete in states(scene, operations):
        lay_state(scene, files)
        problems += scene.check_after(label, complete)
        count += 1
    return count, problems


def calls_of(log):
    """The names of the system calls an strace log holds, in order."""
    return [m.group(1) for m in (re.match(r"(?:\d+\s+)?(\w+)\(", line) for line in open(log)) if m]


def kill_points(names):
    """Every call from the first lock on, as (name, how many calls of that
    name it is), with the strace prefix that kills the program there."""
    locked = names.index("flock")
    for name in sorted(set(names[locked:]) - {"exit_group", "exit"}):
        for when in range(names[:locked].count(name) + 1, names.count(name) + 1):
            yield f"killed at {name} #{when}", ["strace", "-qq", "-o", os.devnull, "-e", f"trace={name}",
                                                "-e", f"inject={name}:signal=SIGKILL:when={when}", "--"]


def kill(scene):
    scene.lay(scene.initial())
    log = os.path.join(scene.root, "all-calls")
    scene.run(b"y\nb\n", ["strace", "-qq", "-o", log, "--"])
    names = calls_of(log)
    if "flock" not in names:
        return 0, ["the installation took no lock"]
    problems, count = [], 0
    for label, prefix in kill_points(names):
        scene.lay(scene.initial())
        killed = scene.run(b"y\nb\n", prefix)
        problems += scene.check_after(f"{label} (exit {killed.returncode})")
        count += 1
    return count, problems


def report(count, problems):
    """The first problems and the count; the exit status of the test."""
    for problem in problems[:40]:
        print(problem)
    print(f"{count} states run, {len(problems)} problems")
    return 1 if problems or count == 0 else 0


def main():
    mode, vpatcher, checker = sys.argv[1:4]
    if not strace_works():
        print("strace cannot trace here: skipped")
        return 77
    scene = Scene(os.path.abspath(vpatcher), os.path.abspath(checker))
    try:
        count, problems = (crash if mode == "crash" else kill)(scene)
    finally:
        shutil.rmtree(scene.root)
    return report(count, problems)


if __name__ == "__main__":
    sys.exit(main())
