"""vpatch-make: patches made from generated installations of the Velmora
demo, each of which must be the demo patch of examples/make_example.py byte
for byte and is then run through vpatcher ("y", a letter, "x"); the
--from-pair start; patches that are written but not sound; and every refusal,
with its message and exit code, writing nothing."""

import ast
import random
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "examples"))
import make_example as demo  # noqa: E402

from harness import Case, Dir, err, out  # noqa: E402
from texts import analysing, complete, hit, installed, marks_for, not_found, opening  # noqa: E402

L = 32
DESIGNATIONS = [edition[0] for edition in demo.EDITIONS]
TEMPLATE_NAMES = ["templates/standard.tpl", "templates/professional.tpl", "templates/enterprise.tpl"]
MASK = bytes(1 if k in demo.VARIABLE else 0 for k in range(L))
DEMO_PATCH = {"demo.ini": demo.INI, **{name: demo.template(n) for n, name in enumerate(TEMPLATE_NAMES)},
              "templates/edition.msk": MASK}
DEMO_TITLE = "Velmora edition switch (example patch)"
# The options that give the demo patch its title, targets, comment lines and
# file names; the variants and their samples follow.
DEMO_OPTIONS = ["--length", "32", "--out", ".", "--title", DEMO_TITLE, "--dest-mask", "install/*.bin",
                "--multi-inst",
                "--comment", "Example patch for the Velmora demo installation.",
                "--comment", "Lines that do not begin with an opening bracket are comments.",
                "--ini-name", "demo.ini", "--mask-name", "templates/edition.msk",
                "--template-names", ",".join(TEMPLATE_NAMES)]

USAGE = ("Usage: vpatch-make --length L --out DIR [OPTION...] --variant NAME SAMPLE...\n"
         "                   [--variant NAME SAMPLE...]...\n"
         "       vpatch-make --from-pair ORIGINAL CHANGED --out DIR [--length L] [OPTION...]\n"
         "                   [--variant NAME SAMPLE...]...\n"
         "(vpatch-make --help for more)\n")
SOUND = ("The patch is sound: each sample is found as its own variant at its offset,\n"
         "and no two variants are alike at every fixed position.\n")


def block(edition, serial, checksum=b"\xa1\xb2"):
    return demo.block(edition, serial, checksum)


def installation(files, seed=1):
    """Files of pseudo-random bytes with edition blocks in them: name ->
    (size, [(offset, block bytes)])."""
    rng = random.Random(seed)
    return {name: demo.target(rng, size, blocks) for name, (size, blocks) in files.items()}


def serial(n):
    """Four serial bytes and two checksum bytes, all different for each n."""
    return bytes([16 * n + k for k in range(1, 5)]), bytes([16 * n + 8, 16 * n + 9])


def edition_block(edition, n):
    return block(edition, *serial(n))


# --------------------------------------------------------------------------
# The expected output of a make, and of the vpatcher run after it.


def variant_name(n, designation):
    return 'variant %s ("%s")' % ("abcdefghij"[n], designation)


def one_sample_warning(n, designation):
    return ("warning[one-sample]: %s has one sample: the positions where its installations differ could not be learned "
            "(--variable adds them)\n" % variant_name(n, designation))


def help_text():
    """The usage and help texts as the source spells them."""
    source = (Path(__file__).resolve().parents[3] / "src/make/command_line.cpp").read_text()
    texts = []
    for name in ("makeUsage", "makeHelp"):
        body = source[source.index("const char* const %s =" % name):]
        body = body[:body.index(";\n")]
        texts.append("".join(ast.literal_eval('"%s"' % piece) for piece in re.findall(r'^\s*"(.*)"$', body, re.M)))
    return "".join(texts)


def made(variants, written, variable="8-11, 22-23", directory=".", findings=(), sound=True, length=L):
    """vpatch-make's report: variants is a list of (designation, [(file,
    offset, sought)]), written the file names in the order written. What
    was written goes to standard output, the findings to standard error, and
    the verdict with them when it is a fault."""
    text = "Block of %d %s, variable positions: %s\n" % (length, "byte" if length == 1 else "bytes", variable)
    for n, (designation, samples) in enumerate(variants):
        text += "%s: %s\n" % ("abcdefghij"[n], designation)
        for file, offset, sought in samples:
            text += "  %s@%d%s\n" % (file, offset, " (found by search)" if sought else "")
    text += "Written into %s:\n" % directory + "".join("  %s\n" % name for name in written)
    report = [out(text), err("".join(findings)) if findings else None]
    errors = sum(1 for finding in findings if finding.startswith("error"))
    if sound:
        return report + [out(SOUND)]
    return report + [err("The patch is not sound (%d error%s); its files are written, to be looked at.\n" % (
        errors, "" if errors == 1 else "s"))]


DEMO_WRITTEN = ["demo.ini", *TEMPLATE_NAMES, "templates/edition.msk"]


def hit_marks(start, offset, length=L):
    # The block at offset is first whole in window k of the windows of 2 L
    # laid every L bytes from start.
    window = max(0, -(-(offset - start - length) // length))
    return window // 100 + 1


def vpatcher_run(files, templates, mask, designations, answers, multi=True, title=DEMO_TITLE, dest="install/"):
    """The output of vpatcher over the targets that DEST_MASK (dest*.bin)
    names, answering the menus in turn ("x" once the answers run out), and
    the targets afterwards. Blocks are found where the table planted them."""
    answers = list(answers)
    output, after = [opening(title)], {}
    names = sorted((n for n in files if n.startswith(dest) and n.endswith(".bin") and "/" not in n[len(dest):]),
                   key=lambda n: (n.lower(), n))
    for path in names:
        data = bytearray(files[path])
        start, instance = 0, 1
        while True:
            offset = next((o for o in range(start, len(data) - L + 1)
                           if any(all(mask[k] or data[o + k] == t[k] for k in range(L)) for t in templates)), None)
            if offset is None:
                if instance == 1:
                    output += [analysing(path, marks_for(max(1, (len(data) - start) // L))), not_found(path)]
                else:
                    output += [analysing(path, marks_for(max(1, (len(data) - start) // L))), complete(path)]
                break
            variant = next(v for v, t in enumerate(templates)
                           if all(mask[k] or data[offset + k] == t[k] for k in range(L)))
            output.append(hit(designations[variant], path, offset, instance, hit_marks(start, offset),
                              designations=designations))
            answer = answers.pop(0) if answers else "x"
            if answer != "x":
                chosen = ord(answer) - ord("a")
                for k in range(L):
                    if not mask[k]:
                        data[offset + k] = templates[chosen][k]
                output.append(installed(designations[chosen], path))
                after[path] = bytes(data)
            start, instance = offset + L, instance + 1
            if not multi:
                break
    return output, after


def demo_cases(name, files, variants, answer, options=(), findings=(), before=None):
    """Two cases: the make, which must leave the demo patch byte for byte,
    and vpatcher run on what it made. variants: three lists of sample texts
    (FILE@OFFSET or FILE), and the report's (file, offset, sought) per sample."""
    arguments = [*DEMO_OPTIONS, *options]
    shown = []
    for n, samples in enumerate(variants):
        arguments += ["--variant", DESIGNATIONS[n], *(text for text, _ in samples)]
        shown.append((DESIGNATIONS[n], [(text.split("@")[0], offset, "@" not in text) for text, offset in samples]))
    laid = {**files, **(before or {})}
    run, targets = vpatcher_run(files, [demo.template(n) for n in range(3)], MASK, DESIGNATIONS, [answer, "x"])
    return [
        Case(name, binary="vpatch-make", args=arguments, files=laid,
             expect=[*made(shown, DEMO_WRITTEN, findings=findings)], after=DEMO_PATCH),
        Case(name + "_then_vpatcher", first=[("vpatch-make", *arguments)], files=laid, args=["demo.ini"],
             stdin="y\n%s\nx\n" % answer, expect=run, after={**DEMO_PATCH, **targets}),
    ]


# --------------------------------------------------------------------------
# Installations.

# Two installations of each edition, one block each, at various offsets.
TWO_OF_EACH = installation({
    "install/std1.bin": (3000, [(100, edition_block(0, 1))]),
    "install/std2.bin": (2500, [(2000, edition_block(0, 2))]),
    "install/pro1.bin": (1800, [(300, edition_block(1, 3))]),
    "install/pro2.bin": (3100, [(1500, edition_block(1, 4))]),
    "install/ent1.bin": (900, [(64, edition_block(2, 5))]),
    "install/ent2.bin": (2600, [(2500, edition_block(2, 6))]),
})

# Two Standard blocks in one file, blocks at a file's very start and end.
PLACES = installation({
    "install/core.bin": (3000, [(128, edition_block(0, 1)), (2048, edition_block(0, 2))]),
    "install/first.bin": (700, [(0, edition_block(1, 3))]),
    "install/last.bin": (700, [(700 - L, edition_block(1, 4))]),
    "install/ent.bin": (1200, [(1000, edition_block(2, 5))]),
    "other/ent.bin": (1200, [(40, edition_block(2, 6))]),
}, seed=2)

# Standard samples that differ pairwise in part of the variable positions
# only; the others differ in one serial byte.
PARTS = installation({
    "install/s1.bin": (800, [(10, block(0, b"\x01\x02\x03\x04", b"\x05\x06"))]),
    "install/s2.bin": (800, [(20, block(0, b"\x11\x12\x03\x04", b"\x05\x06"))]),
    "install/s3.bin": (800, [(30, block(0, b"\x01\x02\x13\x14", b"\x15\x16"))]),
    "install/p1.bin": (800, [(40, block(1, b"\x01\x02\x03\x04", b"\x05\x06"))]),
    "install/p2.bin": (800, [(50, block(1, b"\x21\x02\x03\x04", b"\x05\x06"))]),
    "install/e1.bin": (800, [(60, block(2, b"\x01\x02\x03\x04", b"\x05\x06"))]),
    "install/e2.bin": (800, [(70, block(2, b"\x31\x02\x03\x04", b"\x05\x06"))]),
}, seed=3)

# The same checksum everywhere, and a single Enterprise installation.
SHARED_CHECKSUM = installation({
    "install/a.bin": (1000, [(200, block(0, b"\x01\x02\x03\x04", b"\xee\xff"))]),
    "install/b.bin": (1000, [(300, block(0, b"\x05\x06\x07\x08", b"\xee\xff"))]),
    "install/c.bin": (1000, [(400, block(1, b"\x09\x0a\x0b\x0c", b"\xee\xff"))]),
    "install/d.bin": (1000, [(500, block(1, b"\x0d\x0e\x0f\x10", b"\xee\xff"))]),
    "install/e.bin": (1000, [(600, block(2, b"\x11\x12\x13\x14", b"\xee\xff"))]),
}, seed=4)

# One installation before and after a change of edition: the Standard
# block at 1000 becomes Professional, serial and checksum kept.
PAIR_BLOCKS = [block(0, b"\x11\x22\x33\x44"), block(1, b"\x11\x22\x33\x44")]
PAIR_ORIGINAL = installation({"install/core.bin": (3000, [(1000, PAIR_BLOCKS[0])])}, seed=5)["install/core.bin"]
PAIR_CHANGED = PAIR_ORIGINAL[:1000] + PAIR_BLOCKS[1] + PAIR_ORIGINAL[1000 + L:]
PAIR = {"install/core.bin": PAIR_ORIGINAL, "changed/core.bin": PAIR_CHANGED}
# STANDARD/PROFESSN, the user limit's low byte and two feature flags differ.
PAIR_FIRST, PAIR_LAST = 1012, 1026


def ini(entries, variants, mask_name="patch.msk"):
    text = "".join("[%s=%s]\n" % item for item in entries) + "\n"
    for n, (designation, template) in enumerate(variants):
        text += "[DESIG%d=%s]\n[FILE%d=%s]\n" % (n, designation, n, template)
    return text + "[RFILE=%s]\n" % mask_name


def pair_cases(name, options, length, start, designations, templates, title=None):
    arguments = ["--from-pair", "install/core.bin", "changed/core.bin", "--out", ".", "--dest-mask", "install/*.bin",
                 *options]
    entries = ([("TITLE", title)] if title else []) + [("NR_FILES", 2), ("LENGTH", length),
                                                       ("DEST_MASK", "install/*.bin"), ("MULTI_INST", "no")]
    blocks = [PAIR_ORIGINAL[start:start + length], PAIR_CHANGED[start:start + length]]
    patch = {"patch.ini": ini(entries, zip(designations, templates)), templates[0]: blocks[0],
             templates[1]: blocks[1], "patch.msk": bytes(length)}
    shown = [(designations[0], [("install/core.bin", start, False)]),
             (designations[1], [("changed/core.bin", start, False)])]
    warnings = [one_sample_warning(n, designations[n]) for n in range(2)]
    return [
        Case(name, binary="vpatch-make", args=arguments, files=PAIR,
             expect=[*made(shown, ["patch.ini", *templates, "patch.msk"], variable="none", findings=warnings,
                          length=length)],
             after=patch),
        # Installing the changed variant over the original makes it the
        # changed file.
        Case(name + "_then_vpatcher", first=[("vpatch-make", *arguments)], files=PAIR, args=["patch.ini"],
             stdin="y\nb\nx\n",
             expect=[opening(title or ""),
                     hit(designations[0], "install/core.bin", start, marks=hit_marks(0, start, length),
                         designations=designations),
                     installed(designations[1], "install/core.bin")],
             after={**patch, "install/core.bin": PAIR_CHANGED}),
    ]


# --------------------------------------------------------------------------
# Refusals: the message, exit code 2, nothing written.


def refused(name, arguments, message, files=TWO_OF_EACH, usage=False, only=None):
    text = "vpatch-make: " + message + ("\n" + USAGE if usage else "; nothing written\n")
    return Case(name, binary="vpatch-make", args=arguments, files=files, expect=[err(text)], exit=2, only=only)


BASE = ["--length", "32", "--out", "."]
STD = ["--variant", "Standard edition", "install/std1.bin@100", "install/std2.bin@2000"]
PRO = ["--variant", "Professional edition", "install/pro1.bin@300", "install/pro2.bin@1500"]
STANDARD = variant_name(0, "Standard edition")

USAGE_ERRORS = [
    ("no_out", ["--length", "32", *STD], "--out DIR is missing"),
    ("no_length", ["--out", ".", *STD], "--length L is missing"),
    ("no_variant", BASE, "no --variant given (or --from-pair)"),
    ("unknown_option", [*BASE, "--lenght", "32", *STD], "unknown option --lenght"),
    ("option_without_value", [*STD, "--out"], "--out needs a value"),
    ("sample_outside_a_variant", [*BASE, "install/std1.bin@100"],
     "the argument install/std1.bin@100 belongs to no --variant"),
    ("variant_without_sample", [*BASE, "--variant", "Standard edition", *PRO],
     "--variant Standard edition names no SAMPLE"),
    ("offset_not_a_number", [*BASE, "--variant", "Standard edition", "install/std1.bin@12x"],
     'the sample install/std1.bin@12x has no usable offset after "@" (decimal, or hexadecimal after 0x)'),
    ("length_not_a_number", ["--length", "0x", "--out", ".", *STD], "--length takes a number, not 0x"),
    ("length_zero", ["--length", "0", "--out", ".", *STD], "--length 0 is outside 1 to 32767"),
    ("length_beyond_limit", ["--length", "32768", "--out", ".", *STD], "--length 32768 is outside 1 to 32767"),
    ("eleven_variants",
     [*BASE, *(arg for n in range(11) for arg in ("--variant", "V%d" % n, "install/std1.bin@100"))],
     "11 variants: a patch holds at most 10"),
    ("variable_beyond_block", [*BASE, "--variable", "30-32", *STD],
     "--variable 30-32 reaches beyond the block: its positions are 0 to 31"),
    ("variable_backwards", [*BASE, "--variable", "11-8", *STD],
     "--variable takes FROM-TO or N, positions counted from 0 with FROM not above TO, not 11-8"),
    ("variant_beside_pair_named_otherwise", [*BASE, "--from-pair", "a", "b", *STD],
     "--variant Standard edition beside --from-pair names neither of its variants (original, changed)"),
    ("names_without_from_pair", [*BASE, "--names", "a,b", *STD],
     "--names names the variants of --from-pair; --variant names its own"),
    ("three_names_for_a_pair", ["--out", ".", "--from-pair", "a", "b", "--names", "x,y,z"],
     "--names takes two designations, A,B"),
    ("template_names_for_another_count", [*BASE, "--template-names", "a.tpl", *STD, *PRO],
     "--template-names gives 1 names for 2 variants"),
    ("designation_with_bracket", [*BASE, "--variant", "Standard]", "install/std1.bin@100"],
     'the DESIG0 value "Standard]" holds "]", which no entry can hold'),
    ("title_with_bracket", [*BASE, "--title", "[x", *STD], 'the TITLE value "[x" holds "[", which no entry can hold'),
    ("comment_with_bracket", [*BASE, "--comment", "see [LENGTH]", *STD],
     'the comment "see [LENGTH]" holds "[": a comment line cannot'),
    ("designation_twice", [*BASE, *STD, "--variant", "Standard edition", "install/pro1.bin@300"],
     'two variants are named "Standard edition"'),
    ("derived_names_alike", [*BASE, "--variant", "Pro edition", "install/std1.bin@100",
                             "--variant", "pro-Edition", "install/pro1.bin@300"],
     "FILE0 and FILE1 would both be pro-edition.tpl (--template-names gives other names)"),
    ("template_named_like_the_mask", [*BASE, "--mask-name", "a.tpl", "--template-names", "A.tpl,b.tpl", *STD, *PRO],
     "FILE0 and RFILE would both be a.tpl"),
    ("name_outside_the_folder", [*BASE, "--ini-name", "../demo.ini", *STD],
     "the file name ../demo.ini for the patch INI file is not a plain name inside DIR"),
    ("flag_with_a_value", [*BASE, "--force=yes", *STD], "--force takes no value"),
    ("value_after_equals_checked", ["--length=0", "--out=.", *STD], "--length 0 is outside 1 to 32767"),
    ("empty_value_after_equals", ["--length=", "--out", ".", *STD], "--length takes a number, not "),
    ("absolute_name", [*BASE, "--mask-name", "/tmp/m.msk", *STD],
     "the file name /tmp/m.msk for RFILE is not relative: files go into DIR"),
]

TWO_IN_ONE = installation({"install/two.bin": (3000, [(100, edition_block(0, 1)), (2000, edition_block(0, 2))])})

FILE_ERRORS = [
    ("sample_missing", [*BASE, "--variant", "Standard edition", "install/std1.bin@100", "install/none.bin@5"],
     "cannot open the sample install/none.bin (no such file)", TWO_OF_EACH),
    ("sample_is_a_folder", [*BASE, "--variant", "Standard edition", "install/std1.bin@100", "install@5"],
     "cannot open the sample install (is a directory)", TWO_OF_EACH),
    ("offset_beyond_the_end", [*BASE, "--variant", "Standard edition", "install/std1.bin@2969"],
     "the sample install/std1.bin@2969 reaches beyond the end of install/std1.bin: it holds no 32 bytes at "
     "offset 2969", TWO_OF_EACH),
    ("sample_sought_in_vain", [*BASE, *STD, "install/pro1.bin"],
     'the block of %s is not found in the sample install/pro1.bin: give its offset as install/pro1.bin@OFFSET, '
     'or --variable for the positions where it differs' % STANDARD, TWO_OF_EACH),
    ("sample_found_twice", [*BASE, *STD, "install/two.bin"],
     "the block of %s is found 2 times in the sample install/two.bin, at offsets 100 and 2000: give the sample's "
     "offset as install/two.bin@OFFSET" % STANDARD, {**TWO_OF_EACH, **TWO_IN_ONE}),
    ("no_sample_with_an_offset", [*BASE, *STD, "--variant", "Professional edition", "install/pro1.bin"],
     'variant b ("Professional edition") has no sample with an offset, so its block is not known: give at least '
     'one as FILE@OFFSET', TWO_OF_EACH),
    ("sample_given_twice", [*BASE, *STD, "install/std1.bin@0x64"],
     "the sample install/std1.bin@100 is given twice for %s" % STANDARD, TWO_OF_EACH),
    ("sample_found_where_given", [*BASE, *STD, "install/std1.bin"],
     "the sample install/std1.bin@100 is given twice for %s" % STANDARD, TWO_OF_EACH),
    ("sample_of_two_variants", [*BASE, *STD, "--variant", "Professional edition", "install/std2.bin@2000"],
     'the sample install/std2.bin@2000 is given for %s and for variant b ("Professional edition")' % STANDARD,
     TWO_OF_EACH),
    ("every_position_variable", [*BASE, "--variable", "0-31", *STD],
     "every position of the block is variable: the samples of a variant have no byte in common, so the block "
     "would be found anywhere", TWO_OF_EACH),
    ("pair_file_missing", ["--out", ".", "--from-pair", "install/core.bin", "new/core.bin"],
     "cannot open the file new/core.bin (no such file)", PAIR),
    ("pair_of_other_lengths", ["--out", ".", "--from-pair", "install/core.bin", "changed/core.bin"],
     "install/core.bin and changed/core.bin differ in length: a patch replaces bytes in place, it cannot insert "
     "or remove any", {**PAIR, "changed/core.bin": PAIR_CHANGED + b"."}),
    ("pair_alike", ["--out", ".", "--from-pair", "install/core.bin", "changed/core.bin"],
     "install/core.bin and changed/core.bin are alike: no byte differs",
     {**PAIR, "changed/core.bin": PAIR_ORIGINAL}),
    ("pair_range_longer_than_length", ["--out", ".", "--length", "14", "--from-pair", "install/core.bin",
                                       "changed/core.bin"],
     "install/core.bin and changed/core.bin differ from offset 1012 to 1026, 15 bytes: more than --length 14", PAIR),
    ("pair_shorter_than_length", ["--out", ".", "--length", "3001", "--from-pair", "install/core.bin",
                                  "changed/core.bin"],
     "install/core.bin holds 3000 bytes, fewer than --length 3001", PAIR),
    # The folder: nothing is replaced without --force, and a folder never.
    ("patch_file_there_already", [*DEMO_OPTIONS, *STD, *PRO, "--variant", "Enterprise edition", "install/ent1.bin@64"],
     "./demo.ini exists already; --force replaces it", {**TWO_OF_EACH, "demo.ini": "an earlier patch"}),
    ("template_there_already", [*DEMO_OPTIONS, *STD, *PRO, "--variant", "Enterprise edition", "install/ent1.bin@64"],
     "./templates/enterprise.tpl exists already; --force replaces it",
     {**TWO_OF_EACH, "templates/enterprise.tpl": "an earlier template"}),
    ("mask_name_is_a_folder", [*DEMO_OPTIONS, "--force", *STD, *PRO, "--variant", "Enterprise edition",
                               "install/ent1.bin@64"],
     "./templates/edition.msk is a folder", {**TWO_OF_EACH, "templates/edition.msk": Dir()}),
    ("folder_in_the_way", [*DEMO_OPTIONS, *STD, *PRO, "--variant", "Enterprise edition", "install/ent1.bin@64"],
     "./templates is in the way: it is not a folder", {**TWO_OF_EACH, "templates": "a file"}),
    ("out_is_a_file", ["--length", "32", "--out", "patch", *STD], "patch is in the way: it is not a folder",
     {**TWO_OF_EACH, "patch": "a file"}),
]

# A file that cannot be written after others were: they, and the folders
# made for them, are removed again.
LONG_NAME = "templates/" + "x" * 300 + ".tpl"
WRITE_FAILS = refused("write_fails_after_other_files", ["--length", "32", "--out", "patch", "--template-names",
                                                        "a.tpl," + LONG_NAME, *STD, *PRO],
                      "cannot write patch/%s (file name too long)" % LONG_NAME, only="posix")

# --------------------------------------------------------------------------
# Written, but not sound: exit 1.


def unsound_case(name, arguments, files, variants, templates, mask, entries, findings, variable):
    designations = [designation for designation, _ in variants]
    names = [designation.lower().replace(" ", "-") + ".tpl" for designation in designations]
    patch = {"patch.ini": ini(entries, zip(designations, names)), **dict(zip(names, templates)), "patch.msk": mask}
    return Case(name, binary="vpatch-make", args=arguments, files=files, exit=1,
                expect=[*made(variants, ["patch.ini", *names, "patch.msk"], variable=variable,
                             findings=findings, sound=False)],
                after=patch)


def zeroed(data, mask):
    return bytes(0 if m else b for b, m in zip(data, mask))


SERIAL_AND_CHECKSUM = ["--variable", "8-11", "--variable", "22-23"]

UNSOUND = [
    # Two Standard installations given as two variants: alike at every
    # fixed position, so the second is found as the first.
    unsound_case("variants_alike_at_fixed_positions",
                 [*BASE, *SERIAL_AND_CHECKSUM, "--variant", "Standard", "install/std1.bin@100",
                  "--variant", "Standard too", "install/std2.bin@2000"], TWO_OF_EACH,
                 [("Standard", [("install/std1.bin", 100, False)]), ("Standard too", [("install/std2.bin", 2000, False)])],
                 [demo.template(0), demo.template(0)], MASK,
                 [("NR_FILES", 2), ("LENGTH", 32), ("DEST_MASK", "install/std1.bin"), ("MULTI_INST", "no")],
                 ['error[never-reported]: variant b ("Standard too") equals variant a ("Standard") at every fixed position: the run '
                  'reports variant a wherever either stands, never variant b\n',
                  'error[sample-not-found]: the sample install/std2.bin@2000 is found as variant a ("Standard"), not as its own '
                  'variant b ("Standard too")\n'],
                 "8-11, 22-23"),
    # Without --multi-inst the run reports only the first block of a file.
    unsound_case("second_instance_unreported",
                 [*BASE, "--variant", "Standard", "install/two.bin@100", "install/two.bin@2000",
                  "--variant", "Professional", "install/pro1.bin@300", "install/pro2.bin@1500"],
                 {**TWO_OF_EACH, **TWO_IN_ONE},
                 [("Standard", [("install/two.bin", 100, False), ("install/two.bin", 2000, False)]),
                  ("Professional", [("install/pro1.bin", 300, False), ("install/pro2.bin", 1500, False)])],
                 [zeroed(edition_block(0, 1), MASK), zeroed(edition_block(1, 3), MASK)], MASK,
                 [("NR_FILES", 2), ("LENGTH", 32), ("DEST_MASK", "install/two.bin"), ("MULTI_INST", "no")],
                 ["error[unreported-instances]: the sample install/two.bin@2000 is found as instance 2 of install/two.bin, which the run "
                  "does not report: MULTI_INST is off (--multi-inst)\n"],
                 "8-11, 22-23"),
]

CASES = [
    *demo_cases("two_samples_of_each", TWO_OF_EACH,
                [[("install/std1.bin@100", 100), ("install/std2.bin@2000", 2000)],
                 [("install/pro1.bin@300", 300), ("install/pro2.bin@1500", 1500)],
                 [("install/ent1.bin@64", 64), ("install/ent2.bin@2500", 2500)]], "c"),
    # Offsets in hexadecimal, two samples in one file, blocks at a file's
    # start and end, and a sample outside the installation.
    *demo_cases("samples_at_various_offsets", PLACES,
                [[("install/core.bin@0x80", 128), ("install/core.bin@2048", 2048)],
                 [("install/first.bin@0", 0), ("install/last.bin@0x29C", 668)],
                 [("install/ent.bin@1000", 1000), ("other/ent.bin@40", 40)]], "b"),
    # Samples without an offset are found by a search for their variant's
    # block as the samples with one define it.
    *demo_cases("samples_found_by_search", PLACES,
                [[("install/core.bin@128", 128), ("install/core.bin@2048", 2048)],
                 [("install/first.bin@0", 0), ("install/last.bin", 668)],
                 [("other/ent.bin", 40), ("install/ent.bin@1000", 1000)]], "c"),
    # The mask is what all the variants' samples differ in, together.
    *demo_cases("mask_learned_from_all_samples", PARTS,
                [[("install/s1.bin@10", 10), ("install/s2.bin@20", 20), ("install/s3.bin@30", 30)],
                 [("install/p1.bin@40", 40), ("install/p2.bin@50", 50)],
                 [("install/e1.bin@60", 60), ("install/e2.bin@70", 70)]], "b"),
    # Positions the samples happen to share are made variable with
    # --variable; a variant with one sample is covered by the positions the
    # others teach, and is not warned about.
    *demo_cases("variable_adds_shared_positions", SHARED_CHECKSUM,
                [[("install/a.bin@200", 200), ("install/b.bin@300", 300)],
                 [("install/c.bin@400", 400), ("install/d.bin@500", 500)],
                 [("install/e.bin@600", 600)]], "c", options=["--variable", "22-23"]),
    # --force replaces an earlier patch of the same names.
    *demo_cases("force_replaces_earlier_files", TWO_OF_EACH,
                [[("install/std1.bin@100", 100), ("install/std2.bin@2000", 2000)],
                 [("install/pro1.bin@300", 300), ("install/pro2.bin@1500", 1500)],
                 [("install/ent1.bin@64", 64), ("install/ent2.bin@2500", 2500)]], "a", options=["--force"],
                before={"demo.ini": "an earlier patch", "templates/standard.tpl": b"old"}),
    # Two versions of one file: the fewest bytes that hold the difference,
    # or a given length around it.
    *pair_cases("from_pair", ["--names", "Standard edition,Professional edition", "--title", "Edition switch"],
                PAIR_LAST - PAIR_FIRST + 1, PAIR_FIRST, ["Standard edition", "Professional edition"],
                ["standard-edition.tpl", "professional-edition.tpl"], title="Edition switch"),
    *pair_cases("from_pair_widened_to_length", ["--length", "32"], 32, PAIR_FIRST - (32 - 15) // 2,
                ["original", "changed"], ["original.tpl", "changed.tpl"]),
    *UNSOUND,
    *[refused(name, arguments, message, usage=True) for name, arguments, message in USAGE_ERRORS],
    *[refused(name, arguments, message, files) for name, arguments, message, files in FILE_ERRORS],
    WRITE_FAILS,
    *[Case("version" + suffix, binary="vpatch-make", args=[option], expect=[out("vpatch-make 1.0.0\n")])
      for suffix, option in (("", "--version"), ("_short", "-V"))],
    Case("help_short", binary="vpatch-make", args=["-h", "--length", "x"], expect=[out(help_text())]),
    # A value after "=" is a fault of the flag, but the help still wins.
    Case("help_with_a_value", binary="vpatch-make", args=["--help=x"], expect=[out(help_text())]),
]



# --------------------------------------------------------------------------
# Pairs whose change is a byte that the file holds in many places: the
# block grows around it until each file holds it once. A plain reference
# of that widening gives the expected block.


def pair_start(first, last, size, length):
    span = last - first + 1
    return min(max(first - (length - span) // 2, 0), size - length)


def places(data, blocks):
    """Every offset where one of the blocks stands, overlapping ones too."""
    return sorted({o for b in blocks for o in range(len(data) - len(b) + 1) if data.startswith(b, o)})


def found_once(original, changed, first, last, length):
    start = pair_start(first, last, len(original), length)
    blocks = [original[start:start + length], changed[start:start + length]]
    return all(len(places(data, blocks)) == 1 for data in (original, changed))


def unique_length(original, changed):
    differ = [k for k in range(len(original)) if original[k] != changed[k]]
    first, last = differ[0], differ[-1]
    length = last - first + 1
    while not found_once(original, changed, first, last, length):
        length += 1
    return first, last, length, pair_start(first, last, len(original), length)


def one_byte_changed(data, offset, value):
    return data[:offset] + bytes([value]) + data[offset + 1:]


def widened_pair_cases(name, original, changed, path="install/core.bin", dest=None, out_dir=".", extra=None):
    """The make of a pair without --length, and vpatcher run from the
    scratch folder on what it made: the changed file's bytes go in."""
    first, last, length, start = unique_length(original, changed)
    files = {path: original, "changed/" + path.split("/")[-1]: changed, **(extra or {})}
    other = "changed/" + path.split("/")[-1]
    arguments = ["--from-pair", path, other, "--out", out_dir]
    prefix = "" if out_dir == "." else out_dir.strip("./").replace("//", "/") + "/"
    entries = [("NR_FILES", 2), ("LENGTH", length), ("DEST_MASK", dest or path), ("MULTI_INST", "no")]
    patch = {prefix + "patch.ini": ini(entries, [("original", "original.tpl"), ("changed", "changed.tpl")]),
             prefix + "original.tpl": original[start:start + length],
             prefix + "changed.tpl": changed[start:start + length], prefix + "patch.msk": bytes(length)}
    shown = [("original", [(path, start, False)]), ("changed", [(other, start, False)])]
    cases = [Case(name, binary="vpatch-make", args=arguments, files=files,
                  expect=made(shown, ["patch.ini", "original.tpl", "changed.tpl", "patch.msk"], variable="none",
                              length=length, directory=out_dir),
                  after=patch)]
    if out_dir == ".":
        cases.append(Case(name + "_then_vpatcher", first=[("vpatch-make", *arguments)], files=files,
                          args=["patch.ini"], stdin="y\nb\nx\n",
                          expect=[opening(""),
                                  hit("original", path, start, marks=hit_marks(0, start, length),
                                      designations=["original", "changed"]),
                                  installed("changed", path)],
                          after={**patch, path: changed}))
    return cases


def system_executable():
    for candidate in ("/bin/ls", "/usr/bin/ls", "/bin/sh"):
        if Path(candidate).is_file():
            return Path(candidate).read_bytes()
    return None


EXECUTABLE = system_executable()
# A conditional jump made unconditional-if-not: 0x74 to 0x75, where 0x74
# stands hundreds of times in the file.
EXECUTABLE_JUMP = EXECUTABLE.find(b"\x74", len(EXECUTABLE) // 3) if EXECUTABLE else -1


def executable_cases():
    if EXECUTABLE_JUMP < 0:
        return [Case("one_byte_in_an_executable", skip="no executable of the system to copy")]
    changed = one_byte_changed(EXECUTABLE, EXECUTABLE_JUMP, 0x75)
    return widened_pair_cases("one_byte_in_an_executable", EXECUTABLE, changed, path="install/ls")


def generated_pair(seed, size=600):
    """Bytes of a small alphabet, so that short blocks repeat, and one or
    a few bytes changed."""
    rng = random.Random(seed)
    data = bytes(rng.choice(b"\x00\x74\x90") for _ in range(size))
    first = rng.randrange(size)
    changed = bytearray(data)
    for k in range(first, min(size, first + rng.randrange(1, 4))):
        changed[k] ^= 1
    return data, bytes(changed)


# The change at the very start or end of the file widens one way only.
EDGE_START = generated_pair(7)
EDGE_START = (EDGE_START[0], one_byte_changed(EDGE_START[0], 0, EDGE_START[0][0] ^ 1))
EDGE_END = (EDGE_START[0], one_byte_changed(EDGE_START[0], 599, EDGE_START[0][599] ^ 1))

# With --length 1 the block stays 1 byte, found at every 0x74 of the file.
JUMPS = generated_pair(3)[0]
JUMP_AT = JUMPS.find(b"\x74", 300)
JUMPED = one_byte_changed(JUMPS, JUMP_AT, 0x75)
JUMP_PLACES = {name: places(data, [b"\x74", b"\x75"]) for name, data in
               (("install/core.bin", JUMPS), ("changed/core.bin", JUMPED))}
JUMP_UNIQUE = unique_length(JUMPS, JUMPED)[2]


def not_unique_finding(path):
    found = JUMP_PLACES[path]
    return ("error[block-not-unique]: the block is found %d times in %s, at offsets %s and more: a block of %d bytes "
            "around the change is found once (--length %d)\n" % (
                len(found), path, ", ".join(str(o) for o in found[:5]), JUMP_UNIQUE, JUMP_UNIQUE))


JUMP_PATCH = {"patch.ini": ini([("NR_FILES", 2), ("LENGTH", 1), ("DEST_MASK", "install/core.bin"),
                                ("MULTI_INST", "no")], [("original", "original.tpl"), ("changed", "changed.tpl")]),
              "original.tpl": b"\x74", "changed.tpl": b"\x75", "patch.msk": b"\0"}
JUMP_MADE = made([("original", [("install/core.bin", JUMP_AT, False)]),
                  ("changed", [("changed/core.bin", JUMP_AT, False)])],
                 ["patch.ini", "original.tpl", "changed.tpl", "patch.msk"], variable="none", length=1,
                 findings=[not_unique_finding("install/core.bin"), not_unique_finding("changed/core.bin")],
                 sound=False)
JUMP_FILES = {"install/core.bin": JUMPS, "changed/core.bin": JUMPED}

# A byte that stands twice in the file: found twice is not unique either.
TWICE = bytes(b if b not in (0x74, 0x75) else 0x20 for b in random.Random(9).randbytes(400))
TWICE = one_byte_changed(one_byte_changed(TWICE, 100, 0x74), 300, 0x74)
TWICE_CHANGED = one_byte_changed(TWICE, 300, 0x75)
TWICE_UNIQUE = unique_length(TWICE, TWICE_CHANGED)[2]


def twice_case():
    finding = ("error[block-not-unique]: the block is found 2 times in %s, at offsets 100 and 300: a block of %d "
               "bytes around the change is found once (--length %d)\n")
    files = {"install/core.bin": TWICE, "changed/core.bin": TWICE_CHANGED}
    return Case("given_length_found_twice", binary="vpatch-make", args=JUMP_ARGS, files=files, exit=1,
                expect=made([("original", [("install/core.bin", 300, False)]),
                             ("changed", [("changed/core.bin", 300, False)])],
                            ["patch.ini", "original.tpl", "changed.tpl", "patch.msk"], variable="none", length=1,
                            findings=[finding % (name, TWICE_UNIQUE, TWICE_UNIQUE)
                                      for name in ("install/core.bin", "changed/core.bin")],
                            sound=False),
                after={**JUMP_PATCH, "patch.ini": JUMP_PATCH["patch.ini"]})
JUMP_ARGS = ["--from-pair", "install/core.bin", "changed/core.bin", "--out", ".", "--length", "1"]

# A further installation of the original, its block elsewhere and its
# serial other: found by the part of the block that the pair's files hold
# once, it makes the serial's positions variable.
FURTHER = installation({"other/core.bin": (2000, [(500, block(0, b"\x55\x66\x77\x88"))])}, seed=8)["other/core.bin"]


def further_sample_case():
    first, last, key_length, _ = unique_length(PAIR_ORIGINAL, PAIR_CHANGED)
    start = pair_start(first, last, len(PAIR_ORIGINAL), L)
    key_start = pair_start(first, last, len(PAIR_ORIGINAL), key_length)
    key = PAIR_ORIGINAL[key_start:key_start + key_length]
    found = FURTHER.find(key) - (key_start - start)
    blocks = [PAIR_ORIGINAL[start:start + L], FURTHER[found:found + L]]
    mask = bytes(1 if blocks[0][k] != blocks[1][k] else 0 for k in range(L))
    variable = ", ".join("%d-%d" % (a, b) if a != b else str(a) for a, b in ranges(mask))
    entries = [("NR_FILES", 2), ("LENGTH", L), ("DEST_MASK", "install/*.bin"), ("MULTI_INST", "no")]
    return Case("pair_and_a_further_sample", binary="vpatch-make",
                args=["--from-pair", "install/core.bin", "changed/core.bin", "--length=32", "--out", ".",
                      "--dest-mask", "install/*.bin", "--variant", "original", "other/core.bin"],
                files={**PAIR, "other/core.bin": FURTHER},
                expect=made([("original", [("install/core.bin", start, False), ("other/core.bin", found, True)]),
                             ("changed", [("changed/core.bin", start, False)])],
                            ["patch.ini", "original.tpl", "changed.tpl", "patch.msk"], variable=variable),
                after={"patch.ini": ini(entries, [("original", "original.tpl"), ("changed", "changed.tpl")]),
                       "original.tpl": zeroed(blocks[0], mask),
                       "changed.tpl": zeroed(PAIR_CHANGED[start:start + L], mask), "patch.msk": mask})


def ranges(mask):
    result, k = [], 0
    while k < len(mask):
        if mask[k]:
            end = k
            while end + 1 < len(mask) and mask[end + 1]:
                end += 1
            result.append((k, end))
            k = end + 1
        else:
            k += 1
    return result


CASES += [
    *executable_cases(),
    *[case for seed in (1, 2, 4, 5) for case in widened_pair_cases("widened_pair_%d" % seed, *generated_pair(seed))],
    *widened_pair_cases("change_at_the_start", *EDGE_START),
    *widened_pair_cases("change_at_the_end", *EDGE_END),
    # The patch runs from DIR: DEST_MASK names the file from there.
    *widened_pair_cases("dest_mask_from_the_out_folder", *EDGE_START, dest="../../install/core.bin",
                        out_dir="./patches//demo/", extra={"patches": Dir()}),
    Case("given_length_not_unique", binary="vpatch-make", args=JUMP_ARGS, files=JUMP_FILES, exit=1,
         expect=JUMP_MADE, after=JUMP_PATCH),
    twice_case(),
    # Findings reach the user when the summary is sent away.
    Case("findings_with_output_sent_away", binary="vpatch-make", args=JUMP_ARGS, files=JUMP_FILES, exit=1,
         streams={"stdout": "/dev/null"}, expect=[s for s in JUMP_MADE if s is not None and s.stream == "err"],
         after=JUMP_PATCH, only="posix"),
    further_sample_case(),
    refused("dest_mask_not_known_from_out", ["--from-pair", "install/core.bin", "changed/core.bin", "--out",
                                             "../patch"],
            "--dest-mask is needed: the patch runs from ../patch, and from there the name of install/core.bin is "
            "not known", files=PAIR, usage=True),
    refused("pair_never_unique", ["--from-pair", "install/core.bin", "changed/core.bin", "--out", "."],
            "even a block of 32767 bytes around the change at offset 40000 is found more than once in "
            "install/core.bin or changed/core.bin: no block of this pair is found only once",
            files={"install/core.bin": bytes(70000), "changed/core.bin": one_byte_changed(bytes(70000), 40000, 1)}),
]
