"""The program's recurring texts and a builder for patch folders, so that a
case states only what is particular to it."""

from __future__ import annotations

import re

from harness import err, out

# --------------------------------------------------------------------------
# Entry dialogue.

BANNER = ("Velmora Generic Patcher  V1.0\n"
          "vpatcher: a port to Linux and Windows consoles\n"
          "\n"
          "THIS IS NOT A KV SUPPORTED PATCH !!\n\n")
QUESTION = "Have you read the manual file for this patch?\n\n(Y/N)\n\n"
TITLE = "Demo patch 1.2"


def banner():
    return out(BANNER)


def opening(title: str = TITLE):
    """Banner, title and the read-the-manual question."""
    return [banner(), out(title + "\n\n" + QUESTION)]


def usage():
    return err("Syntax: VPATCHER <path>\n"
               "Where <path> is the file path of the INI file for the respective patch\n\n")


def ini_not_found(path: str):
    return err("ERROR: file " + path + "not found\n\n")


def refused():
    return err("Please read the manual file before executing this patch\n\n")


def parse_error(key: str):
    return err("PARSE ERROR: Could not find INI entry " + key + "\n")


# --------------------------------------------------------------------------
# Targets.


def no_files(mask: str):
    return out("\aUnable to find any files matching " + mask + "\n"
               "Make sure V_PATCH is run from the Velmora main directory\n\n\n")


def analysing(path: str, marks: int = 1):
    """The analysis line and the progress marks of the scan behind it."""
    return out("\nAnalysing " + path + "\n" + "." * marks)


def marks_for(windows: int) -> int:
    """One progress mark per started hundred of windows searched."""
    return (windows + 99) // 100


def ordinal(number: int) -> str:
    if number % 100 in (11, 12, 13):
        return f"{number}th"
    return f"{number}" + {1: "st", 2: "nd", 3: "rd"}.get(number % 10, "th")


def report(designation: str, path: str, offset: int, instance: int = 1):
    return out(f"\n\n\nThe {designation} was found inside {path}\n"
               f" at offset {offset} ({ordinal(instance)} instance)\n\n")


def menu(designations):
    lines = "".join(f"{chr(ord('a') + j)}: Install {d}\n" for j, d in enumerate(designations))
    return out("Options: \n\n" + lines + "x: Do nothing\n")


def not_found(path: str):
    return err("\nTemplate not found in " + path + "\n")


def complete(path: str):
    return out("\nPatching complete for file " + path + "\n")


def installed(designation: str, path: str):
    return out("Inserting " + designation + " into " + path + "\nPatch succeeded\n")


def inserting(designation: str, path: str):
    """The installation line alone, for installations that then fail."""
    return out("Inserting " + designation + " into " + path + "\n")


def cannot_open(name: str, direction: str = "input"):
    return err("unable to open file " + name + " for " + direction + "\n")


def length_mismatch(name: str, length: int):
    return err(f"Filelength mismatch: File {name} should be {length} bytes long\n")


def attribute_failed(path: str):
    return err("Unable to change file attribute of file " + path + "\n")


def write_failed(path: str):
    return err("Unable to write file " + path + "\n")


def changed(path: str):
    return err("File " + path + " changed since it was analysed; nothing written\n")


# --------------------------------------------------------------------------
# The standard patch: two variants of a 4-byte block, no variable positions.

ALPHA, BETA = "Alpha build", "Beta build"
WXYZ, ABCD = b"WXYZ", b"ABCD"
VARIANTS = ((ALPHA, WXYZ), (BETA, ABCD))
DESIGNATIONS = (ALPHA, BETA)
MENU = menu(DESIGNATIONS)


def hit(designation: str, path: str, offset: int, instance: int = 1, marks: int = 1,
        designations=DESIGNATIONS):
    """A found instance: analysis, report and option menu."""
    return [analysing(path, marks), report(designation, path, offset, instance), menu(designations)]


def ini_text(entries: dict) -> str:
    """One bracketed entry per line; entries whose value is None are left out."""
    return "".join(f"[{key}={value}]\n" for key, value in entries.items() if value is not None)


def patch(variants=VARIANTS, *, title=TITLE, dest="*.bin", multi="NO", mask=None, length=None,
          mask_name="m.msk", **entries) -> dict:
    """Files of a patch: patch.ini, one template file per variant (t0.tpl,
    t1.tpl, ...) and the mask file. Keyword arguments named after INI keys
    replace their entries (None leaves the entry out). A template given as
    None, or mask=False, is not laid down."""
    if length is None:
        length = len(variants[0][1])
    values = {"TITLE": title, "NR_FILES": len(variants), "LENGTH": length, "DEST_MASK": dest,
              "MULTI_INST": multi}
    files = {}
    for n, (designation, template) in enumerate(variants):
        values[f"DESIG{n}"] = designation
        values[f"FILE{n}"] = f"t{n}.tpl"
        if template is not None:
            files[f"t{n}.tpl"] = template
    values["RFILE"] = mask_name
    mask = bytes(length) if mask is None else mask
    if mask is not False:
        files[mask_name] = mask
    values.update(entries)
    files["patch.ini"] = ini_text(values)
    return files


def read_failed(name: str):
    return err("Unable to read file " + name + "\n")


def out_of_memory():
    return err("ERROR: Out of memory error\n\n")


# --------------------------------------------------------------------------
# The change record (VPATCHER_LOG).

RECORD_TIME = rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"


def escape_field(text: bytes) -> bytes:
    """A path or designation as a record line escapes it."""
    escaped = bytearray()
    for byte in text:
        if byte == 0x09:
            escaped += b"\\t"
        elif byte == 0x0A:
            escaped += b"\\n"
        elif byte == 0x5C:
            escaped += b"\\\\"
        elif byte < 0x20 or byte == 0x7F:
            escaped += b"\\x%02x" % byte
        else:
            escaped.append(byte)
    return bytes(escaped)


def recorded_path(relative) -> bytes:
    """A pattern for the absolute, escaped path of a file of the scratch
    folder: "/" between the names, or on Windows an escaped "\\"."""
    names = relative.encode() if isinstance(relative, str) else relative
    separator = rb"(?:/|\\\\)"
    return (rb"(?:/|[A-Za-z]:\\\\)[^\t\n]*vpatcher-e2e-[^\t\n/\\]*" + separator +
            separator.join(re.escape(escape_field(part)) for part in names.split(b"/")))


def recorded_mode(mode: int) -> bytes:
    """The permission bits as POSIX has them, or as Windows gives them."""
    return rb"(?:%04o|%04o)" % (mode, 0o666 if mode & 0o200 else 0o444)


def record_line(path, offset, found, chosen, before, after, modes=(0o644, 0o644), patch_file="patch.ini"):
    """A pattern for one version 2 line: found and chosen are (letter,
    designation). modes None: any permission bits."""
    bits = [recorded_mode(mode) for mode in modes] if modes else [rb"[0-7]{4}"] * 2
    fixed = [str(offset).encode(), found[0].encode(), escape_field(found[1].encode()), chosen[0].encode(),
             escape_field(chosen[1].encode()), before.hex().encode(), after.hex().encode()]
    return (b"v2\t" + RECORD_TIME + b"\t" + recorded_path(path) + b"\t" + recorded_path(patch_file) + b"\t" +
            re.escape(b"\t".join(fixed)) + b"\t" + bits[0] + b"\t" + bits[1] +
            b"\n")
