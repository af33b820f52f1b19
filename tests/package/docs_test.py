#!/usr/bin/env python3
"""Checks that the documents say what the program does.

  manual       the manual pages render without warnings, docs/vpatcher.txt,
               docs/vpatch-check.txt and docs/vpatch-make.txt are their current renderings, and the
               manual page, the README and the
               patch-file reference list the same exit codes and the version
               of the build
  readme       the transcript that the README's front door leads to (docs/using.md)
               is what the built program prints
  tutorial     the commands of docs/tutorial.md, run one after another in an
               empty folder, print what it shows
  checked-plans  the same for docs/checked-plans.md
  patch-files  the worked example of docs/patch-files.md (with vpatch-make, then
               by hand), run step by step,
               prints what it shows and makes byte for byte the example patch
               of examples/make_example.py

In the Markdown files, a code block after a "<!-- run -->" line is run with
bash (in the source folder for docs/using.md, in a demo installation for the
reference, in an empty folder for the tutorial), with the built vpatcher,
vpatch-check and vpatch-make first on the PATH; the code block after a
following "<!-- output -->" line is its expected output, standard error
merged.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
    return condition


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def fenced(lines, i):
    """The fenced code block starting at line i or after blank lines: (text, next line)."""
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i >= len(lines) or not lines[i].startswith("```"):
        raise SystemExit("FAILED: no code block at line %d" % (i + 1))
    end = lines.index("```", i + 1)
    return "".join(line + "\n" for line in lines[i + 1:end]), end + 1


def runnable_blocks(text):
    """(code, expected output or None, line number) for every block marked to run."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() != "<!-- run -->":
            i += 1
            continue
        start = i + 1
        code, i = fenced(lines, i + 1)
        j = i
        while j < len(lines) and not lines[j].strip():
            j += 1
        expected = None
        if j < len(lines) and lines[j].strip() == "<!-- output -->":
            expected, i = fenced(lines, j + 1)
        yield code, expected, start


def run_blocks(document, text, cwd, binaries, scratch, after_block=lambda where: None):
    folders = [os.path.dirname(os.path.abspath(binary)) for binary in binaries]
    env = dict(os.environ, LC_ALL="C", TMPDIR=scratch, XDG_STATE_HOME=os.path.join(scratch, "state"),
               PATH=os.pathsep.join([*folders, os.environ.get("PATH", "")]))
    count = 0
    for code, expected, line in runnable_blocks(text):
        count += 1
        result = subprocess.run(["bash", "-c", code], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = result.stdout.decode(errors="replace")
        where = "%s, block at line %d" % (document, line)
        check(result.returncode == 0, "%s exited with %d:\n%s" % (where, result.returncode, output))
        if expected is not None and output != expected:
            diff = difflib.unified_diff(expected.splitlines(True), output.splitlines(True), "shown", "printed")
            check(False, "%s prints other text:\n%s" % (where, "".join(diff)))
        after_block(where)
    check(count > 0, "%s has no block marked to run" % document)


def exit_codes_of_table(text):
    """The codes of the first Markdown table whose header is | code | meaning |."""
    match = re.search(r"^\| code \| meaning \|\n\|[-|]+\|\n((?:\|.*\n)+)", text, re.M)
    return sorted(int(row.split("|")[1]) for row in match.group(1).splitlines()) if match else []


def exit_codes_of_manual(page):
    section = page.split('.SH "EXIT STATUS"', 1)[1].split("\n.SH", 1)[0]
    return sorted(int(code) for code in re.findall(r"^\.TP\n\.B (\d+)$", section, re.M))


def test_manual(args, scratch):
    page_path = os.path.join(args.source, "docs", "vpatcher.1")
    lint = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page_path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(lint.returncode == 0 and not lint.stderr, "groff warns: %s" % lint.stderr.decode(errors="replace"))
    if shutil.which("man"):
        env = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8")
        shown = subprocess.run(["man", "-l", page_path], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(shown.returncode == 0 and not shown.stderr, "man -l fails or warns: %s" % shown.stderr.decode())
        for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "THE PATCH INI FILE", "THE DIALOGUE", "EXIT STATUS",
                        "FILES", "EXAMPLES"]:
            check(("\n%s\n" % heading).encode() in shown.stdout, "the manual page lacks the section " + heading)

    for name in ["vpatcher", "vpatch-check", "vpatch-make"]:
        text_path = os.path.join(args.source, "docs", name + ".txt")
        fresh = os.path.join(scratch, name + ".txt")
        subprocess.run(["bash", os.path.join(args.source, "scripts", "render-manual.sh"), name, fresh], check=True)
        if read_text(fresh) != read_text(text_path):
            diff = difflib.unified_diff(read_text(text_path).splitlines(True), read_text(fresh).splitlines(True),
                                        "docs/%s.txt" % name, "rendered")
            check(False, "docs/%s.txt is not the current rendering of docs/%s.1;"
                         " run scripts/render-manual.sh:\n" % (name, name) + "".join(diff))

    make_page_path = os.path.join(args.source, "docs", "vpatch-make.1")
    lint = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", make_page_path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(lint.returncode == 0 and not lint.stderr,
          "groff warns on vpatch-make.1: %s" % lint.stderr.decode(errors="replace"))
    check(re.search(r'^\.TH VPATCH-MAKE 1 \S+ "vpatcher %s"' % re.escape(args.version), read_text(make_page_path),
                    re.M), "the manual page of vpatch-make is not for version " + args.version)

    page = read_text(page_path)
    codes = exit_codes_of_manual(page)
    check(codes, "the manual page lists no exit codes")
    for document in ["docs/using.md", "docs/patch-files.md"]:
        listed = exit_codes_of_table(read_text(os.path.join(args.source, document)))
        check(listed == codes, "%s lists the exit codes %s, the manual page %s" % (document, listed, codes))

    check(re.search(r'^\.TH VPATCHER 1 \S+ "vpatcher %s"' % re.escape(args.version), page, re.M),
          "the manual page is not for version " + args.version)
    changelog = read_text(os.path.join(args.source, "CHANGELOG.md"))
    # Changes not released yet are gathered under "## Unreleased", above the
    # latest release.
    latest = re.search(r"^## (?!Unreleased$)(\S+)", changelog, re.M)
    check(latest and latest.group(1) == args.version,
          "the latest release in CHANGELOG.md is %s, the build's version %s"
          % (latest and latest.group(1), args.version))


def test_readme(args, scratch):
    readme = read_text(os.path.join(args.source, "README.md"))
    for link in ["docs/tutorial.md", "docs/using.md"]:
        check("](%s)" % link in readme, "the README does not lead to " + link)
    run_blocks("docs/using.md", read_text(os.path.join(args.source, "docs", "using.md")), args.source, args.binaries,
               scratch)


def test_tutorial(args, scratch):
    folder = os.path.join(scratch, "tutorial")
    os.mkdir(folder)
    run_blocks("docs/tutorial.md", read_text(os.path.join(args.source, "docs", "tutorial.md")), folder,
               args.binaries, scratch)


def test_checked_plans(args, scratch):
    folder = os.path.join(scratch, "checked-plans")
    os.mkdir(folder)
    run_blocks("docs/checked-plans.md", read_text(os.path.join(args.source, "docs", "checked-plans.md")), folder,
               args.binaries, scratch)


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def test_patch_files(args, scratch):
    sys.path.insert(0, os.path.join(args.source, "examples"))
    import make_example
    reference = os.path.join(scratch, "reference")
    make_example.main(reference, samples=True)
    text = read_text(os.path.join(args.source, "docs", "patch-files.md"))

    shown = re.search(r"^```ini\n(.*?)^```$", text, re.M | re.S)
    check(shown and shown.group(1) == make_example.INI,
          "the patch INI file that docs/patch-files.md shows is not examples/make_example.py's")

    # The installation as the reader has it, without the patch, which the
    # worked example writes anew.
    demo = os.path.join(scratch, "demo")
    make_example.main(demo, samples=True)
    os.remove(os.path.join(demo, "demo.ini"))
    shutil.rmtree(os.path.join(demo, "templates"))
    wanted = files_under(reference)

    def compare(where, complete=False):
        # Every file a step makes must be the example's; at the end all are there.
        made = files_under(demo)
        for path in sorted(set(made) | (set(wanted) if complete else set())):
            check(made.get(path) == wanted.get(path),
                  "%s leaves %s %s" % (where, path, "missing" if path not in made else
                                       "extra" if path not in wanted else "different"))

    run_blocks("docs/patch-files.md", text, demo, args.binaries, scratch, compare)
    compare("the worked example", complete=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("test", choices=["manual", "readme", "tutorial", "checked-plans", "patch-files"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--maker", required=True, help="vpatch-make, which the documents run as well")
    parser.add_argument("--checker", required=True, help="vpatch-check, which the documents run as well")
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    args.binaries = [args.binary, args.maker, args.checker]
    scratch = tempfile.mkdtemp(prefix="vpatcher-docs-")
    try:
        globals()["test_" + args.test.replace("-", "_")](args, scratch)
    finally:
        for folder, _, names in os.walk(scratch):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o644)
        shutil.rmtree(scratch)
    if failures:
        print("FAILED:", *failures, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
