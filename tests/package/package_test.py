#!/usr/bin/env python3
"""Checks what `cmake --install` and CPack make of the current build tree.

  install  installs into a scratch prefix and compares the tree, file by
           file (names, contents, permission bits), with the expected one
  deb      builds the Debian package into a scratch folder and checks its
           control fields and its contents (dpkg-deb -f, -c, -x)
  zip      builds the Windows .zip into a scratch folder and checks its
           contents

Nothing is installed into the system and nothing needs root.
"""
import argparse
import glob
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

# The documents the README leads to, installed beside it.
GUIDES = ["docs/tutorial.md", "docs/checked-plans.md", "docs/using.md", "docs/guarantees.md", "docs/transactions.md", "docs/building.md", "docs/internals.md"]

SYNTAX = (b"Syntax: VPATCHER <path>\n"
          b"Where <path> is the file path of the INI file for the respective patch\n\n")

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
    return condition


def read(path):
    with open(path, "rb") as f:
        return f.read()


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def run(command, **kwargs):
    env = dict(os.environ)
    env.pop("DESTDIR", None)  # would redirect the scratch installs
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, **kwargs)
    if result.returncode != 0:
        sys.stdout.write(result.stdout.decode(errors="replace"))
        raise SystemExit("FAILED: %s exited with %d" % (" ".join(command), result.returncode))
    return result.stdout


def example_files(args, scratch):
    """The example as make_example.py lays it down: relative path -> bytes."""
    sys.path.insert(0, os.path.join(args.source, "examples"))
    import make_example
    folder = os.path.join(scratch, "fresh-example")
    make_example.main(folder)
    return {os.path.relpath(p, folder): read(p) for p in walk(folder)}


def walk(root):
    for folder, _, names in os.walk(root):
        for name in names:
            yield os.path.join(folder, name)


def expected_tree(args, scratch, stripped=False):
    """Relative path -> (permission bits or None, contents or None) of an
    installation. A package holds the program stripped: only its presence is
    checked then."""
    src = lambda name: read(os.path.join(args.source, name))
    binary = None if stripped else read(args.binary)
    checker = None if stripped else read(args.checker)
    maker = None if stripped else read(args.maker)
    documents = ["README.md", "LICENSE", "CHANGELOG.md", *GUIDES, "docs/patch-files.md", "docs/vpatch-check.md"]
    if args.layout == "windows":
        tree = {os.path.basename(args.binary): (None, binary),
                os.path.basename(args.checker): (None, checker),
                os.path.basename(args.maker): (None, maker),
                "vpatcher.txt": (None, crlf(src("docs/vpatcher.txt"))),
                "vpatch-check.txt": (None, crlf(src("docs/vpatch-check.txt"))),
                "vpatch-make.txt": (None, crlf(src("docs/vpatch-make.txt")))}
        tree.update({os.path.basename(d): (None, crlf(src(d))) for d in documents})
        tree.update({os.path.join("example", p): (None, data)
                     for p, data in example_files(args, scratch).items()})
        return tree
    doc = "share/doc/vpatcher/"
    tree = {"bin/vpatcher": (0o755, binary),
            "bin/vpatch-check": (0o755, checker),
            "bin/vpatch-make": (0o755, maker),
            "share/man/man1/vpatcher.1": (0o644, src("docs/vpatcher.1")),
            "share/man/man1/vpatch-check.1": (0o644, src("docs/vpatch-check.1")),
            "share/man/man1/vpatch-make.1": (0o644, src("docs/vpatch-make.1")),
            doc + "examples/make_example.py": (0o644, src("examples/make_example.py"))}
    tree.update({doc + os.path.basename(d): (0o644, src(d)) for d in documents})
    return tree


def compare_tree(root, expected, what):
    found = {os.path.relpath(p, root) for p in walk(root)}
    for extra in sorted(found - set(expected)):
        check(False, "%s holds an unexpected file %s" % (what, extra))
    for path, (mode, data) in sorted(expected.items()):
        full = os.path.join(root, path)
        if not check(os.path.isfile(full), "%s lacks %s" % (what, path)):
            continue
        check(data is None or read(full) == data, "%s: %s differs from its source" % (what, path))
        if mode is not None:
            actual = stat.S_IMODE(os.lstat(full).st_mode)
            check(actual == mode, "%s: %s has mode %o, not %o" % (what, path, actual, mode))


def check_runs(binary, what):
    """The installed program starts: banner, then the usage text, exit code 3."""
    result = subprocess.run([binary], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 3, "%s: exit code %d without arguments" % (what, result.returncode))
    check(result.stdout.startswith(b"Velmora Generic Patcher  V1.0\n"), "%s: no banner" % what)
    check(result.stderr == SYNTAX, "%s: usage text %r" % (what, result.stderr))


def check_tool_runs(binary, version, what):
    """An installed tool beside vpatcher starts and names its version."""
    name = os.path.basename(binary)
    result = subprocess.run([binary, "--version"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0 and result.stdout == b"%s %s\n" % (name.encode(), version.encode()),
          "%s: %s --version gave %d, %r" % (what, name, result.returncode, result.stdout))


def test_install(args, scratch):
    prefix = os.path.join(scratch, "prefix")
    run([args.cmake, "--install", args.build, "--prefix", prefix])
    compare_tree(prefix, expected_tree(args, scratch), "installation")
    if args.layout == "windows":
        viewer = os.path.join(prefix, "example", "install", "viewer.bin")
        check(os.path.isfile(viewer) and not os.stat(viewer).st_mode & stat.S_IWUSR,
              "installation: example/install/viewer.bin is not read-only")
        return
    check_runs(os.path.join(prefix, "bin", "vpatcher"), "installation")
    for tool in ["vpatch-check", "vpatch-make"]:
        check_tool_runs(os.path.join(prefix, "bin", tool), args.version, "installation")
    # The installed example script and program work together.
    demo = os.path.join(scratch, "demo")
    run([sys.executable, os.path.join(prefix, "share/doc/vpatcher/examples/make_example.py"), demo])
    session = subprocess.run([os.path.join(prefix, "bin", "vpatcher"), "demo.ini"], cwd=demo, input=b"y\n",
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(session.returncode == 0 and b"The Standard edition was found inside install/core.bin" in session.stdout,
          "installation: the example run failed:\n" + session.stdout.decode(errors="replace"))


def control_fields(deb):
    fields, key = {}, None
    for line in run(["dpkg-deb", "-f", deb]).decode().splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line[1:]
        else:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def package_listing(deb):
    """Path -> (permissions, owner) from dpkg-deb -c."""
    listing = {}
    for line in run(["dpkg-deb", "-c", deb]).decode().splitlines():
        parts = line.split(None, 5)
        listing[parts[5]] = (parts[0], parts[1])
    return listing


def check_gzip(path, original, what):
    """The file's contents, after checking that it holds original (unless None)."""
    data = read(path)
    # Made with gzip -n: no name and no time stamp, so the package is reproducible.
    check(data[3] & 0x08 == 0 and data[4:8] == b"\0\0\0\0", "%s is not compressed with gzip -n" % what)
    contents = gzip.decompress(data)
    check(original is None or contents == original, "%s does not hold its source" % what)
    return contents


def test_deb(args, scratch):
    out = os.path.join(scratch, "out")
    run([args.cpack, "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", out])
    arch = run(["dpkg", "--print-architecture"]).decode().strip()
    debs = glob.glob(os.path.join(out, "*.deb"))
    name = "vpatcher_%s-1_%s.deb" % (args.version, arch)
    if not check([os.path.basename(d) for d in debs] == [name], "packages made: %s, not %s" % (debs, name)):
        return
    deb = debs[0]

    fields = control_fields(deb)
    for key, value in [("Package", "vpatcher"), ("Version", args.version + "-1"), ("Architecture", arch),
                       ("Section", "utils"), ("Priority", "optional"), ("Suggests", "python3")]:
        check(fields.get(key) == value, "field %s is %r, not %r" % (key, fields.get(key), value))
    check(re.fullmatch(r"[^<>]+ <[^@\s<>]+@[^@\s<>]+>", fields.get("Maintainer", "")),
          "field Maintainer %r is not a name and an address" % fields.get("Maintainer"))
    depends = fields.get("Depends", "")
    for library in ["libc6", "libstdc++6"]:
        check(re.search(r"(^|, )%s \(>= [^)]+\)" % re.escape(library), depends),
              "field Depends %r lacks a versioned %s (computed by dpkg-shlibdeps)" % (depends, library))
    description = fields.get("Description", "").split("\n")
    check(len(description) > 1 and description[0] and all(line.strip() for line in description[1:]),
          "field Description %r lacks a synopsis or a long description" % fields.get("Description"))
    check(fields.get("Installed-Size", "").isdigit(), "field Installed-Size missing")

    directories = ["./usr/", "./usr/bin/", "./usr/share/", "./usr/share/doc/", "./usr/share/doc/vpatcher/",
                   "./usr/share/doc/vpatcher/examples/", "./usr/share/man/", "./usr/share/man/man1/"]
    documents = ["README.md", "copyright", "changelog.gz", "changelog.Debian.gz", "patch-files.md",
                 "vpatch-check.md", *(os.path.basename(guide) for guide in GUIDES), "examples/make_example.py"]
    expected = {d: ("drwxr-xr-x", "root/root") for d in directories}
    expected["./usr/bin/vpatcher"] = ("-rwxr-xr-x", "root/root")
    expected["./usr/bin/vpatch-check"] = ("-rwxr-xr-x", "root/root")
    expected["./usr/bin/vpatch-make"] = ("-rwxr-xr-x", "root/root")
    expected["./usr/share/man/man1/vpatcher.1.gz"] = ("-rw-r--r--", "root/root")
    expected["./usr/share/man/man1/vpatch-check.1.gz"] = ("-rw-r--r--", "root/root")
    expected["./usr/share/man/man1/vpatch-make.1.gz"] = ("-rw-r--r--", "root/root")
    expected.update({"./usr/share/doc/vpatcher/" + d: ("-rw-r--r--", "root/root") for d in documents})
    listing = package_listing(deb)
    for path in sorted(set(listing) | set(expected)):
        check(listing.get(path) == expected.get(path),
              "package entry %s is %s, not %s" % (path, listing.get(path), expected.get(path)))

    root = os.path.join(scratch, "unpacked")
    run(["dpkg-deb", "-x", deb, root])
    src = lambda name: read(os.path.join(args.source, name))
    doc = os.path.join(root, "usr/share/doc/vpatcher")
    check_gzip(os.path.join(root, "usr/share/man/man1/vpatcher.1.gz"), src("docs/vpatcher.1"), "the manual page")
    check_gzip(os.path.join(root, "usr/share/man/man1/vpatch-check.1.gz"), src("docs/vpatch-check.1"),
               "the manual page of vpatch-check")
    check_gzip(os.path.join(root, "usr/share/man/man1/vpatch-make.1.gz"), src("docs/vpatch-make.1"),
               "the manual page of vpatch-make")
    check_gzip(os.path.join(doc, "changelog.gz"), src("CHANGELOG.md"), "the changelog")
    debian = check_gzip(os.path.join(doc, "changelog.Debian.gz"), None, "the Debian changelog").decode()
    check(re.match(r"vpatcher \(%s-1\) \w+; urgency=\w+\n\n  \* " % re.escape(args.version), debian) and
          re.search(r"\n -- %s  \w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\n$"
                    % re.escape(fields.get("Maintainer", "")), debian),
          "the Debian changelog is not for version %s-1:\n%s" % (args.version, debian))
    for name, source in [("copyright", "LICENSE"), ("README.md", "README.md"),
                         ("patch-files.md", "docs/patch-files.md"),
                         ("vpatch-check.md", "docs/vpatch-check.md"),
                         *((os.path.basename(guide), guide) for guide in GUIDES),
                         ("examples/make_example.py", "examples/make_example.py")]:
        path = os.path.join(doc, name)
        check(os.path.isfile(path) and read(path) == src(source), "package: %s differs from %s" % (name, source))
    check_runs(os.path.join(root, "usr/bin/vpatcher"), "package")
    for tool in ["vpatch-check", "vpatch-make"]:
        check_tool_runs(os.path.join(root, "usr/bin", tool), args.version, "package")


def test_zip(args, scratch):
    out = os.path.join(scratch, "out")
    run([args.cpack, "-G", "ZIP", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", out])
    zips = glob.glob(os.path.join(out, "*.zip"))
    if not check(len(zips) == 1, "packages made: %s" % zips):
        return
    top = os.path.basename(zips[0])[:-len(".zip")]
    check(re.fullmatch(r"vpatcher-%s-win(32|64)" % re.escape(args.version), top), "package name %s" % top)
    root = os.path.join(scratch, "unpacked")
    with zipfile.ZipFile(zips[0]) as archive:
        archive.extractall(root)
        entries = archive.infolist()
    compare_tree(os.path.join(root, top), expected_tree(args, scratch, stripped=True), "package")

    # Archivers on Windows read the MS-DOS attributes of an entry made on
    # MS-DOS, and ignore or drop those of one made on Unix: the example's
    # read-only file must be read-only there, and nothing else.
    fresh = os.path.join(scratch, "fresh-example")
    read_only = {"%s/example/%s" % (top, os.path.relpath(p, fresh).replace(os.sep, "/"))
                 for p in walk(fresh) if not os.stat(p).st_mode & stat.S_IWUSR}
    check(read_only == {top + "/example/install/viewer.bin"}, "the example's read-only files: %s" % read_only)
    for entry in entries:
        wanted = 0x10 if entry.is_dir() else 0x01 if entry.filename in read_only else 0
        check(entry.create_system == 0 and entry.external_attr == wanted,
              "package entry %s is made on system %d with attributes %#x, not on MS-DOS with %#x"
              % (entry.filename, entry.create_system, entry.external_attr, wanted))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("test", choices=["install", "deb", "zip"])
    for option in ["source", "build", "binary", "checker", "maker", "cmake", "cpack", "version"]:
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--layout", choices=["unix", "windows"], required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="vpatcher-package-")
    try:
        globals()["test_" + args.test](args, scratch)
    finally:
        # The example's read-only file does not stop the clean-up.
        for path in walk(scratch):
            if not os.path.islink(path):
                os.chmod(path, 0o644)
        shutil.rmtree(scratch)
    if failures:
        print("FAILED:", *failures, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
