#!/usr/bin/env python3
"""The command line of examples/make_example.py, run as a user runs it: the
usage, the options, the errors, and what each run leaves in its folder.

Each case runs the script in an empty scratch folder and compares its exit
status, what it wrote to standard output and standard error, and every file
of the scratch folder afterwards (bytes and, where it matters, the owner's
write permission) with what it should be.
"""
import os
import stat
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "make_example.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import make_example  # noqa: E402

USAGE = "usage: make_example.py [-h] [--force] [--samples] FOLDER\n"


def tree(root):
    """Relative path -> (bytes or "folder", writable by its owner)."""
    found = {}
    for folder, names, files in os.walk(root):
        for name in names + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            data = "folder" if os.path.isdir(path) else open(path, "rb").read()
            found[relative] = (data, bool(os.stat(path).st_mode & stat.S_IWUSR))
    return found


def example(folder, samples=False):
    """The example's tree, as the module lays it down, under folder."""
    with tempfile.TemporaryDirectory() as scratch:
        make_example.main(os.path.join(scratch, "x"), samples=samples)
        made = tree(os.path.join(scratch, "x"))
    result = {}
    parts = folder.split("/")
    for depth in range(1, len(parts) + 1):
        result["/".join(parts[:depth])] = ("folder", True)
    result.update({"%s/%s" % (folder, path): entry for path, entry in made.items()})
    return result


EXAMPLE = example("demo")

# Laid down before a case runs: relative path -> bytes, or "folder".
STALE = {"demo/install/core.bin": b"patched by an earlier demo"}


def prepared_demo(root):
    make_example.main(os.path.join(root, "demo"))
    with open(os.path.join(root, "demo", "install", "core.bin"), "wb") as f:
        f.write(STALE["demo/install/core.bin"])


def demo_with_stale_core():
    return {**EXAMPLE, "demo/install/core.bin": (STALE["demo/install/core.bin"], True)}


def lay_down(root, files):
    for path, data in files.items():
        full = os.path.join(root, *path.split("/"))
        if data == "folder":
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)


# name, arguments, set-up (function of the scratch root, or files to lay
# down), exit status, standard output (exact, or a prefix ending in "..."),
# standard error (the same), the scratch folder afterwards.
CASES = [
    ("help", ["--help"], {}, 0, USAGE + "...", "", {}),
    ("help_short", ["-h"], {}, 0, USAGE + "...", "", {}),
    # A help request wins over a folder named with it.
    ("help_with_folder", ["demo", "--help"], {}, 0, USAGE + "...", "", {}),
    ("no_folder", [], {}, 2, "",
     USAGE + "make_example.py: error: the following arguments are required: FOLDER\n", {}),
    ("unknown_option", ["--bogus", "demo"], {}, 2, "",
     USAGE + "make_example.py: error: unrecognized arguments: --bogus\n", {}),
    ("unknown_short_option", ["-x", "demo"], {}, 2, "",
     USAGE + "make_example.py: error: unrecognized arguments: -x\n", {}),
    ("two_folders", ["demo", "other"], {}, 2, "",
     USAGE + "make_example.py: error: unrecognized arguments: other\n", {}),
    ("new_folder", ["demo"], {}, 0, "", "", EXAMPLE),
    ("nested_new_folder", ["a/b"], {}, 0, "", "", example("a/b")),
    ("force_in_a_new_folder", ["--force", "demo"], {}, 0, "", "", EXAMPLE),
    # The samples come beside the example, which stays as it is without them.
    ("samples", ["--samples", "demo"], {}, 0, "", "", example("demo", samples=True)),
    # A folder whose name begins with a dash, after "--".
    ("dash_folder_after_double_dash", ["--", "--help"], {}, 0, "", "", example("--help")),
    # Other files of an existing folder are left alone.
    ("existing_folder_with_other_files", ["demo"], {"demo/notes.txt": b"mine"}, 0, "", "",
     {**EXAMPLE, "demo/notes.txt": (b"mine", True)}),
    # A second run refuses and writes nothing: the earlier demo's state stays.
    ("example_there_already", ["demo"], prepared_demo, 1, "",
     "make_example.py: %s exists already; --force replaces the example's files\n"
     % os.path.join("demo", "demo.ini"), demo_with_stale_core()),
    # --force lays it down afresh, the read-only file included.
    ("force_replaces_the_example", ["--force", "demo"], prepared_demo, 0, "", "", EXAMPLE),
    ("force_after_the_folder", ["demo", "--force"], prepared_demo, 0, "", "", EXAMPLE),
    # Paths in the way: refused before anything is written.
    ("folder_is_a_file", ["demo"], {"demo": b"a file"}, 1, "",
     "make_example.py: demo exists and is not a folder\n", {"demo": (b"a file", True)}),
    ("install_is_a_file", ["demo"], {"demo/install": b"a file"}, 1, "",
     "make_example.py: %s exists and is not a folder\n" % os.path.join("demo", "install"),
     {"demo": ("folder", True), "demo/install": (b"a file", True)}),
    ("template_is_a_folder", ["--force", "demo"], {"demo/templates/standard.tpl": "folder"}, 1, "",
     "make_example.py: %s exists and is a folder\n" % os.path.join("demo", "templates", "standard.tpl"),
     {"demo": ("folder", True), "demo/templates": ("folder", True),
      "demo/templates/standard.tpl": ("folder", True)}),
]


def matches(actual, expected):
    if expected.endswith("..."):
        return actual.startswith(expected[:-3])
    return actual == expected


def run_case(name, arguments, setup, status, stdout, stderr, after):
    failures = []
    with tempfile.TemporaryDirectory() as root:
        if callable(setup):
            setup(root)
        else:
            lay_down(root, setup)
        result = subprocess.run([sys.executable, SCRIPT, *arguments], cwd=root,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = result.stdout.decode(), result.stderr.decode()
        if result.returncode != status:
            failures.append("exit status %d, not %d" % (result.returncode, status))
        if not matches(out, stdout):
            failures.append("standard output %r" % out)
        if not matches(err, stderr):
            failures.append("standard error %r" % err)
        found = tree(root)
        for path in sorted(set(found) | set(after)):
            if found.get(path) != after.get(path):
                failures.append("%s is %s" % (path, "missing" if path not in found else
                                                  "unexpected" if path not in after else "different"))
        # The example's read-only file must not stop the clean-up.
        for folder, _, files in os.walk(root):
            for file in files:
                os.chmod(os.path.join(folder, file), 0o644)
    return ["%s: %s" % (name, failure) for failure in failures]


def main():
    assert not EXAMPLE["demo/install/viewer.bin"][1] and EXAMPLE["demo/install/core.bin"][1]
    with_samples = example("demo", samples=True)
    assert all(with_samples[path] == entry for path, entry in EXAMPLE.items())
    assert {path for path in with_samples if path.startswith("demo/samples/")} == {
        "demo/samples/professional", "demo/samples/enterprise", "demo/samples/professional/core.bin",
        "demo/samples/enterprise/core.bin", "demo/samples/enterprise/viewer.bin"}
    failures = [failure for case in CASES for failure in run_case(*case)]
    if failures:
        print("FAILED:", *failures, sep="\n  ")
        return 1
    print("%d cases passed" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
