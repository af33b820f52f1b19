#!/usr/bin/env python3
"""vpatch-check's memory stays bounded whatever the patch file holds: each
case writes a patch file of 10 MB with a million records (a tenth of them
under the address sanitizer), runs the check on it for people and as JSON
at once, under an address-space limit, and checks
the peak resident memory and the long output, which is read as it comes and
never kept whole. Since the check reads the patch file more than once, one
more case changes the file between two readings.

Usage: memory_test.py --list
       memory_test.py --checker PATH [--sanitized] CASE
"""
import argparse
import os
import re
import resource
import subprocess
import sys
import tempfile
import threading

MiB = 1 << 20
PEAK_LIMIT = 64 * MiB        # what a check may use at most
ADDRESS_LIMIT = 256 * MiB    # a run that grows with the file fails at once


class Case:
    def __init__(self, name, unit, repeat, counts, tail):
        self.name = name
        self.unit = unit      # the patch file is this text, repeated
        self.repeat = repeat
        self.counts = counts  # (output, pattern) -> occurrences
        self.tail = tail      # output -> texts at the end of that output

    def write(self, path):
        # In blocks: this process stays small, since its children's peak
        # memory counts what they shared with it before they started.
        with open(path, "w") as f:
            for done in range(0, self.repeat, 10000):
                f.write(self.unit * min(10000, self.repeat - done))


STOP_TEXT = "Verdict: the run would stop with exit code 9: PARSE ERROR: Could not find INI entry NR_FILES\n"
STOP_JSON = '"exitCode": 9,'

def million_entries(n):
    """Every entry overrides the one before it: n entries."""
    return Case("million_entries", "[TITLE=x]\n", n,
                {("text", b"\n  line "): n,
                 ("text", b": note[overridden]: TITLE is set again on line "): n - 1,
                 ("text", b"overridden on line %d\n" % n): 1,
                 ("json", b'"kind": "entry"'): n,
                 ("json", b'"fate": "overridden"'): n - 1,
                 ("json", b'"overriddenBy": %d' % n): 1},
                {"text": [STOP_TEXT], "json": [STOP_JSON, '"exitStatus": 1\n}\n']})


def void_and_skipped(n):
    """Nothing but void entries and skipped lines, n of each."""
    return Case("void_and_skipped", "[TITLE]\n [x]\n", n,
                {("text", b"\n  line "): 2 * n,
                 ("text", b"warning[void-entry]: void entry"): n,
                 ("text", b"warning[line-begins-with-blank]: line skipped, entries in it included: it begins with a blank"): n,
                 ("json", b'"kind": "void"'): n,
                 ("json", b'"kind": "skipped-line"'): n},
                {"text": ["p.ini: note[no-title]: no TITLE", STOP_TEXT], "json": [STOP_JSON, '"exitStatus": 1\n}\n']})


# A million records each. Under the address sanitizer, where no peak is
# measured and the run is many times slower, a tenth of them is enough to
# look for memory errors.
CASE_MAKERS = {"million_entries": (million_entries, 1000000), "void_and_skipped": (void_and_skipped, 500000)}
SANITIZED_SHARE = 10


class Output:
    """Reads a stream to its end, counting patterns and keeping the tail."""

    def __init__(self, stream, patterns):
        self.counts = {pattern: 0 for pattern in patterns}
        self.tail = b""
        self.size = 0
        self.thread = threading.Thread(target=self.read, args=(stream,))
        self.thread.start()

    def read(self, stream):
        overlap = max((len(p) for p in self.counts), default=1) - 1
        carry = b""
        while True:
            chunk = stream.read(1 << 20)
            if not chunk:
                break
            self.size += len(chunk)
            data = carry + chunk
            for pattern in self.counts:
                # Only matches that end in the new chunk: none is counted twice.
                self.counts[pattern] += data.count(pattern) - carry.count(pattern)
            carry = data[-overlap:] if overlap else b""
            self.tail = (self.tail + chunk)[-65536:]


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_LIMIT, ADDRESS_LIMIT))


def run_case(case, checker, sanitized):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        case.write(os.path.join(folder, "p.ini"))
        runs = {}
        for output, options in (("text", []), ("json", ["--json"])):
            process = subprocess.Popen([checker] + options + ["p.ini"], cwd=folder, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE,
                                       preexec_fn=None if sanitized else limit_address_space)
            patterns = [p for (o, p) in case.counts if o == output]
            runs[output] = (process, Output(process.stdout, patterns))
        for output, (process, reader) in runs.items():
            reader.thread.join()
            error = process.stderr.read()
            status = process.wait()
            if status != 1 or error:
                failures.append("%s: exit status %d, stderr %r" % (output, status, error[:500]))
            tail = reader.tail.decode("latin-1")
            for text in case.tail[output]:
                if text not in tail:
                    failures.append("%s: the end of the output lacks %r: %r" % (output, text, tail[-300:]))
            for (o, pattern), expected in case.counts.items():
                if o == output and reader.counts[pattern] != expected:
                    failures.append("%s: %r %d times, expected %d" % (output, pattern, reader.counts[pattern],
                                                                   expected))
        # Both runs are children of this process, and nothing else is.
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        print("peak resident memory %.1f MiB, outputs of %d and %d bytes"
              % (peak / MiB, runs["text"][1].size, runs["json"][1].size))
        if not sanitized and peak >= PEAK_LIMIT:
            failures.append("peak resident memory %.1f MiB, the limit is %d MiB" % (peak / MiB, PEAK_LIMIT // MiB))
    return failures


def changed_while_read(checker):
    """The patch file changes once the listing of its entries has begun: the
    check must say so, not pass the mixed report off as sound."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "p.ini")
        with open(path, "w") as f:
            f.write("[TITLE=x]\n" * 100000)
        process = subprocess.Popen([checker, "p.ini"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # The first bytes come once the first reading is done; the listing
        # then waits on the full pipe, far from the end of the file.
        first = process.stdout.read(1)
        with open(path, "r+b") as f:
            f.seek(-len(b"x]\n"), os.SEEK_END)
            f.write(b"y]\n")
        out = (first + process.stdout.read()).decode("latin-1")
        error = process.stderr.read()
        status = process.wait()
        if status != 1 or error:
            failures.append("exit status %d, stderr %r" % (status, error[:500]))
        if "p.ini: error[patch-changed]: the patch file changed while it was read" not in out:
            failures.append("no finding that the patch file changed: %r" % out[-2000:])
        if "\n  line 100000: [TITLE=y]\n" not in out:
            failures.append("the listing does not show the changed entry")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--checker")
    parser.add_argument("--sanitized", action="store_true",
                        help="the checker is built with the address sanitizer: no memory limits")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join([*CASE_MAKERS, "changed_while_read"]))
        return 0
    if options.case == "changed_while_read":
        failures = changed_while_read(os.path.abspath(options.checker))
    else:
        make, records = CASE_MAKERS[options.case]
        case = make(records // SANITIZED_SHARE if options.sanitized else records)
        failures = run_case(case, os.path.abspath(options.checker), options.sanitized)
    if failures:
        print("FAILED %s:" % options.case, *failures, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
