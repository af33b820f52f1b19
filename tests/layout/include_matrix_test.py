#!/usr/bin/env python3
"""The layers of src/: which folder may include which.

Reads every #include "..." of the sources under src/ (and of tests/unit,
whose files may use any library but must name real headers), resolves it as
the compiler does (beside the including file first, then from src/), and
fails on any edge between two folders of src/ that ALLOWED below does not
hold, on an include that names no file, and on any system header of an
operating system outside src/platform/; and when README.md's layout table
says otherwise than ALLOWED. A folder's subfolders belong to it
(platform/posix is platform).

    python3 include_matrix_test.py [SOURCE_ROOT]     the checkout (default: ../..)
    python3 include_matrix_test.py --self-test       the checker on small trees
"""

import os
import re
import sys
import tempfile

# Who may include whom: tools on top, the run and the analysis below them,
# the search engine and the INI reader below that, the platform under them,
# and the shared words at the very bottom. The search engine is pure: it
# knows no platform. Keep README.md's layout table in step.
ALLOWED = {
    "words": set(),
    "platform": {"words"},
    "scan": {"words"},
    "ini": {"platform", "words"},
    "options": {"platform", "words"},
    "patch": {"scan", "ini", "platform", "words"},
    "analysis": {"patch", "scan", "ini", "platform", "words"},
    "driver": {"analysis", "options", "patch", "scan", "ini", "platform", "words"},
    "check": {"analysis", "options", "patch", "scan", "ini", "platform", "words"},
    "make": {"analysis", "options", "patch", "scan", "ini", "platform", "words"},
}

# Headers of an operating system (POSIX, Linux, Windows); the C++ library's
# own headers and the processors' intrinsics are fine anywhere.
OS_HEADER = re.compile(
    r"^(sys/.*|linux/.*|asm/.*|mach/.*|windows\.h|winternl\.h|win[a-z0-9]*\.h|nt[a-z0-9]*\.h|"
    r"io\.h|direct\.h|share\.h|process\.h|shlwapi\.h|shellapi\.h|aclapi\.h|sddl\.h|"
    r"unistd\.h|fcntl\.h|dirent\.h|poll\.h|pthread\.h|signal\.h|termios\.h|dlfcn\.h|pwd\.h|grp\.h|"
    r"spawn\.h|sched\.h|syslog\.h|utime\.h|fnmatch\.h|glob\.h|libgen\.h|locale\.h|langinfo\.h|"
    r"semaphore\.h|netdb\.h|netinet/.*|arpa/.*)$")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def sources(folder):
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def top_folder(src, path):
    """The folder of src/ that path lies in, or None for a file beside src/'s lists."""
    parts = os.path.relpath(path, src).split(os.sep)
    return parts[0] if len(parts) > 1 else None


def resolve(src, including, name):
    """The file an #include "name" in including means, or None."""
    for base in (os.path.dirname(including), src):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def faults(root, allowed=ALLOWED):
    """Every broken rule of the tree at root, one line each."""
    src = os.path.join(root, "src")
    found = []
    edges = set()
    checked = [(path, True) for path in sources(src)]
    unit = os.path.join(root, "tests", "unit")
    if os.path.isdir(unit):
        checked += [(path, False) for path in sources(unit)]
    for path, in_src in checked:
        shown = os.path.relpath(path, root).replace(os.sep, "/")
        with open(path, encoding="utf-8", errors="replace") as text:
            content = text.read()
        folder = top_folder(src, path) if in_src else None
        for match in INCLUDE.finditer(content):
            kind, name = match.groups()
            line = content.count("\n", 0, match.start()) + 1
            where = "%s:%d" % (shown, line)
            if kind == "<":
                if OS_HEADER.match(name) and folder != "platform":
                    found.append("%s: <%s> is a header of the operating system: only src/platform/ may include it"
                                 % (where, name))
                continue
            target = resolve(src, path, name)
            if target is None:
                if not in_src and resolve(unit, path, name):
                    continue  # the unit tests' own helpers
                found.append('%s: "%s" names no file' % (where, name))
                continue
            if not in_src:
                continue
            to = top_folder(src, target)
            if folder is None or to is None or to == folder:
                continue
            if folder not in allowed:
                found.append("%s: the folder %s is not in the include matrix" % (where, folder))
            elif to not in allowed[folder]:
                found.append('%s: %s may not include %s ("%s")' % (where, folder, to, name))
            edges.add((folder, to))
    for folder in sorted({f for f in os.listdir(src) if os.path.isdir(os.path.join(src, f))} - set(allowed)):
        found.append("src/%s: the folder is not in the include matrix" % folder)
    return found, edges


def readme_matrix(readme):
    """The matrix as README.md's layout table writes it: {folder: set}."""
    section = re.search(r"^## Source layout\n(.*?)(?=^## )", readme, re.M | re.S)
    matrix = {}
    if not section:
        return matrix
    for row in re.findall(r"^\|(.*)\|(.*)\|\s*$", section.group(1), re.M):
        folders = re.findall(r"`([a-z_]+)/`", row[0])
        for folder in folders:
            matrix[folder] = set(re.findall(r"`([a-z_]+)`", row[1]))
    return matrix


def readme_faults(root, allowed=ALLOWED):
    path = os.path.join(root, "README.md")
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as text:
        written = readme_matrix(text.read())
    if written == allowed:
        return []
    return ["README.md: the layout table says %s -> %s, the test's matrix %s -> %s"
            % (folder, sorted(written.get(folder, ["(no row)"])), folder, sorted(allowed.get(folder, ["(no row)"])))
            for folder in sorted(set(written) | set(allowed)) if written.get(folder) != allowed.get(folder)]


def write(root, files):
    for name, content in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)


def self_test():
    """The checker itself, on small trees: each fault found, and a sound tree passes."""
    allowed = {"words": set(), "platform": {"words"}, "scan": {"words"}, "patch": {"scan", "platform", "words"}}
    sound = {
        "src/words/hex.h": "#pragma once\n#include <string>\n",
        "src/platform/os.cpp": '#include "platform/os.h"\n#include <unistd.h>\n#include "posix/own.h"\n',
        "src/platform/os.h": '#include "words/hex.h"\n',
        "src/platform/posix/own.h": "#include <sys/stat.h>\n",
        "src/scan/a.cpp": '#include "scan/a.h"\n#include "words/hex.h"\n#include <immintrin.h>\n',
        "src/scan/a.h": "",
        "src/patch/run.cpp": '#include "scan/a.h"\n#include "platform/os.h"\n',
    }
    cases = [
        ({}, []),
        ({"src/scan/b.cpp": '#include "platform/os.h"\n'}, ["src/scan/b.cpp:1: scan may not include platform"]),
        ({"src/words/b.cpp": '\n#include "scan/a.h"\n'}, ["src/words/b.cpp:2: words may not include scan"]),
        ({"src/scan/b.cpp": '#include "../platform/os.h"\n'}, ["src/scan/b.cpp:1: scan may not include platform"]),
        ({"src/patch/b.cpp": "#include <windows.h>\n"}, ["src/patch/b.cpp:1: <windows.h> is a header"]),
        ({"src/scan/b.cpp": "#  include <sys/mman.h>\n"}, ["src/scan/b.cpp:1: <sys/mman.h> is a header"]),
        ({"src/patch/b.cpp": '#include "patch/none.h"\n'}, ['src/patch/b.cpp:1: "patch/none.h" names no file']),
        ({"src/extra/b.cpp": '#include "words/hex.h"\n'}, ["src/extra/b.cpp:1: the folder extra is not",
                                                          "src/extra: the folder is not"]),
        ({"tests/unit/t.cpp": '#include "patch/none.h"\n#include "scratch.h"\n#include "scan/a.h"\n',
          "tests/unit/scratch.h": ""}, ['tests/unit/t.cpp:1: "patch/none.h" names no file']),
    ]
    failures = 0
    table = ("# x\n\n## Source layout\n\n| folder | may include |\n|---|---|\n| `words/` | nothing |\n"
             "| `platform/`, `scan/` | `words` |\n| `patch/` (the run) | `scan`, `platform`, `words` |\n\n## Next\n")
    if readme_matrix(table) != allowed:
        failures += 1
        print("self-test: the README table reads as %s" % readme_matrix(table))
    if len(readme_matrix(table.replace("| `scan`, `platform`", "| `scan`"))) != 4:
        failures += 1
    with tempfile.TemporaryDirectory() as root:
        write(root, {"README.md": table.replace("| `scan`, `platform`", "| `scan`")})
        got = readme_faults(root, allowed)
        if len(got) != 1 or not got[0].startswith("README.md: the layout table says patch -> "):
            failures += 1
            print("self-test: a wrong README row went unseen: %s" % readme_faults(root, allowed))
    for extra, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write(root, {**sound, **extra})
            got, _ = faults(root, allowed)
        ok = len(got) == len(expected) and all(g.startswith(e) for g, e in zip(sorted(got), sorted(expected)))
        if not ok:
            failures += 1
            print("self-test: for %s expected %s, got %s" % (sorted(extra), expected, got))
    return failures == 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found, edges = faults(root)
    found += readme_faults(root)
    for line in found:
        print(line)
    if found:
        print("%d include(s) break the layers of src/" % len(found))
        return 1
    print("%d folder edges, all allowed:" % len(edges))
    for folder, to in sorted(edges):
        print("  %s -> %s" % (folder, to))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
