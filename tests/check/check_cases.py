"""The table of patches that vpatch-check is run on, sound and faulty.

Each case lays out a patch INI file (p.ini) and the files it names in a
scratch folder, and says what the check must report. Unless `compare` is off,
vpatcher is run on the same patch afterwards and must end as the check said.

The fields, all optional but `name`:
  ini         the patch file's text (str, written byte for byte) or None for none
  files       name -> bytes, (bytes, mode), or a Special file: DIRECTORY, FIFO, link(target)
  args        further arguments after p.ini (TARGET files)
  options     options before p.ini, such as --strict
  directory   lay the patch and its files out in this folder and check them from
              above it with -C; vpatcher runs in the folder
  status      vpatch-check's exit status
  stop        the key the run stops at with its parse error
  stop_line   the line the error is reported on (0: none)
  file_error  the program's message for the file error that stops the run
  findings    (severity, code, line or None, text in the message): in the JSON and
              as "p.ini:LINE: severity[code]: message" in the text for people
  entries     (line, fate or kind, {JSON field: value}) among the entries
  instances   the reported instances: (designation, path, offset, instance)
  json        "dotted.path": value in the JSON document
  human       texts in the output for people
  install     with --show-bytes: vpatcher installs this variant over the first
              reported instance and must write what the check showed
  clean       no warning or error at all
  cli         a command-line case: only status, stdout and stderr are checked
  unreadable  files whose permission bits forbid reading: the case is skipped where they open all the same
  only        "posix" or "windows": the system the case needs
"""
import errno
import os


class Special:
    """A file that is not a plain file with bytes."""

    def __init__(self, kind, target=None):
        self.kind = kind
        self.target = target

    def make(self, path):
        if self.kind == "directory":
            os.makedirs(path)
        elif self.kind == "fifo":
            os.mkfifo(path)
        else:
            os.symlink(self.target, path)


DIRECTORY = Special("directory")
FIFO = Special("fifo")


def link(target):
    return Special("link", target)

import errno


def _mem_read_fails():
    try:
        with open("/proc/self/mem", "rb", buffering=0) as memory:
            memory.read(1)
    except OSError as error:
        return error.errno == errno.EIO
    return False


# Where the system gives a real I/O error to read.
MEM_READ_FAILS = _mem_read_fails()


class Case:
    def __init__(self, name, ini=None, files=None, args=(), status=0, stop=None, stop_line=None, file_error=None,
                 findings=(), entries=(), instances=None, json=None, clean=False, compare=True, cli=False,
                 stdout=(), stderr=(), unreadable=(), only=None, options=(), directory=None, human=(), install=None):
        self.name = name
        self.ini = ini
        self.files = dict(FILES if files is None else files)
        if directory:
            self.files = {directory + "/" + path: content for path, content in self.files.items()}
            if ini is not None:
                self.files[directory + "/p.ini"] = ini.encode("latin-1")
                self.ini = None
        self.args = list(args)
        self.options = list(options)
        self.directory = directory
        self.human = list(human)
        self.install = install
        self.status = status
        self.stop = stop
        self.stop_line = stop_line
        self.file_error = file_error
        self.findings = list(findings)
        self.entries = list(entries)
        self.instances = instances
        self.json = json or {}
        self.clean = clean
        self.compare = compare and not cli
        self.cli = cli
        self.stdout = list(stdout)
        self.stderr = list(stderr)
        self.unreadable = list(unreadable)
        self.only = only


BASE = """\
[TITLE=Check test]
[NR_FILES=2]
[LENGTH=4]
[DEST_MASK=t/*.bin]
[MULTI_INST=yes]
[DESIG0=Alpha]
[FILE0=a.tpl]
[DESIG1=Beta]
[FILE1=b.tpl]
[RFILE=m.msk]
"""

# Variant a is WXYZ, variant b ABCD. In one.bin, a wins over the earlier b of
# the same window; a second a follows. two.bin holds b.
FILES = {
    "a.tpl": b"WXYZ",
    "b.tpl": b"ABCD",
    "m.msk": b"\0\0\0\0",
    "t/one.bin": b"ABCDWXYZ" + b"." * 10 + b"WXYZ",
    "t/two.bin": (b"..ABCD..", 0o444),
}
BASE_INSTANCES = [("Alpha", "t/one.bin", 4, 1), ("Alpha", "t/one.bin", 18, 2), ("Beta", "t/two.bin", 2, 1)]


def edit(old, new, ini=BASE):
    assert old in ini, old
    return ini.replace(old, new)


def files(**changes):
    """FILES with some files replaced (by their name, "/" as "__") or removed (None)."""
    result = dict(FILES)
    for name, content in changes.items():
        name = name.replace("__", "/").replace("_dot_", ".")
        if content is None:
            result.pop(name, None)
        else:
            result[name] = content
    return result


LONG_VALUE = "a" * (2560 - len("[TITLE="))


def system_words(code):
    """The system's text for an error number, begun in lower case as vpatch-check shows it."""
    text = os.strerror(code)
    return text[0].lower() + text[1:]

CASES = [
    # Sound patches.
    Case("sound", BASE, instances=BASE_INSTANCES, clean=True,
         json={"patchSet.NR_FILES": 2, "patchSet.MULTI_INST": True, "files.mask.variablePositions": 0,
               "files.destMaskMatches": ["t/one.bin", "t/two.bin"], "run.exitCode": 0}),
    Case("sound_crlf_and_comments", "Comment line\r\n\r\n" + BASE.replace("\n", "\r\n") + "trailing words\r\n",
         instances=BASE_INSTANCES, clean=True, entries=[(3, "stored", {"key": "TITLE", "value": "Check test"})]),
    Case("variable_positions", BASE, files=files(m_dot_msk=b"\0\1\1\0", t__one_dot_bin=b"..W--Z..AxyD",
                                                          t__two_dot_bin=b"WXYZ"),
         instances=[("Alpha", "t/one.bin", 2, 1), ("Beta", "t/one.bin", 8, 2), ("Alpha", "t/two.bin", 0, 1)],
         json={"files.mask.variablePositions": 2}),
    Case("offset_beyond_64k", BASE, files=files(t__one_dot_bin=b"." * 200003 + b"ABCD", t__two_dot_bin=None),
         instances=[("Beta", "t/one.bin", 200003, 1)]),
    Case("target_arguments", BASE, args=["t/two.bin", "t/one.bin"],
         instances=[("Beta", "t/two.bin", 2, 1), ("Alpha", "t/one.bin", 4, 1), ("Alpha", "t/one.bin", 18, 2)],
         json={"targetsFromArguments": True}, compare=False),

    # What the reader passes over in silence.
    Case("key_with_blank", edit("[TITLE=Check test]", "[TITLE = Check test]"),
         findings=[("warning", "unknown-key", 1, 'unknown key "TITLE " ignored: did you mean TITLE?'),
                   ("note", "no-title", None, "no TITLE")],
         entries=[(1, "unknown-key", {"nearestKey": "TITLE", "value": " Check test"})]),
    Case("key_in_lower_case", edit("[NR_FILES=2]", "[nr_files=2]"), status=1, stop="NR_FILES", stop_line=2,
         findings=[("warning", "unknown-key", 2, "did you mean NR_FILES?"), ("error", "missing-entry", 2, 'no entry sets NR_FILES (line 2 sets the unknown key "nr_files")')]),
    Case("entry_after_blank_on_one_line", edit("[NR_FILES=2]\n[LENGTH=4]", "[NR_FILES=2] [LENGTH=4]"),
         status=1, stop="LENGTH", stop_line=2,
         findings=[("warning", "rest-of-line-skipped", 2, "the rest of the line after an entry is skipped")],
         entries=[(2, "skipped-line", {"text": " [LENGTH=4]"})]),
    Case("line_begins_with_blank", edit("[RFILE=m.msk]", "  [RFILE=m.msk]"), status=1, stop="RFILE", stop_line=10,
         findings=[("warning", "line-begins-with-blank", 10, "it begins with a blank"),
                   ("error", "missing-entry", 10, "no entry sets RFILE (line 10 holds it, but is skipped)")]),
    Case("entries_side_by_side", edit("[NR_FILES=2]\n[LENGTH=4]", "[NR_FILES=2][LENGTH=4]"),
         instances=BASE_INSTANCES, clean=True, entries=[(2, "stored", {"key": "LENGTH", "stored": 4})]),
    Case("entry_closed_by_next_entry", edit("[TITLE=Check test]", "[TITLE=Check test [NR_FILES=2]"),
         findings=[("note", "unclosed-entry", 1, 'its value is "Check test "')],
         entries=[(1, "stored", {"key": "TITLE", "stored": "Check test ", "end": "next-entry"})]),
    Case("entry_over_two_lines", edit("[DESIG0=Alpha]", "[DESIG0=Al\npha]").replace("[RFILE=m.msk]", "[RFILE m.msk]"),
         status=1, stop="RFILE", stop_line=11, findings=[("error", "missing-entry", 11, "(the entry on line 11 is void)")],
         entries=[(6, "stored", {"stored": "Alpha"}), (11, "void", {"reason": "no-equals"})]),
    Case("multi_inst_on", edit("[MULTI_INST=yes]", "[MULTI_INST=on]"), status=1, stop="MULTI_INST", stop_line=5,
         findings=[("warning", "not-converted", 5, "does not convert (not one of YES, NO, TRUE, FALSE)")],
         entries=[(5, "not-converted", {"reason": "not-a-boolean"})]),
    Case("nr_files_not_a_number", edit("[NR_FILES=2]", "[NR_FILES=two]"), status=1, stop="NR_FILES", stop_line=2,
         entries=[(2, "not-converted", {"reason": "not-a-number"})]),
    Case("length_beyond_32_bits", edit("[LENGTH=4]", "[LENGTH=4294967300]"), status=1, stop="LENGTH", stop_line=3,
         entries=[(3, "not-converted", {"reason": "beyond-32-bits"})]),
    # A patch file saved as UTF-16 by a Windows editor: named as such, with
    # or without a byte order mark, in either byte order.
    Case("saved_as_utf16", b"\xff\xfe" + BASE.encode("utf-16-le"), status=1, stop="NR_FILES",
         findings=[("error", "patch-utf16", None, "saved as UTF-16: save it as ANSI or UTF-8")]),
    Case("saved_as_utf16_big_endian", b"\xfe\xff" + BASE.encode("utf-16-be"), status=1, stop="NR_FILES",
         findings=[("error", "patch-utf16", None, "saved as UTF-16: save it as ANSI or UTF-8")]),
    Case("saved_as_utf16_without_byte_order_mark", BASE.encode("utf-16-le"), status=1, stop="NR_FILES",
         findings=[("error", "patch-utf16", None, "saved as UTF-16: save it as ANSI or UTF-8")]),
    Case("nr_files_out_of_range", edit("[NR_FILES=2]", "[NR_FILES=11]"), status=1, stop="NR_FILES", stop_line=2,
         findings=[("error", "out-of-range", 2, "NR_FILES is 11, outside 0..10")],
         entries=[(2, "stored", {"stored": 11, "outOfRange": True})], json={"patchSet.stopsAt.outOfRange": True}),
    Case("length_minus_one", edit("[LENGTH=4]", "[LENGTH=-1]"), status=1, stop="LENGTH", stop_line=3,
         findings=[("error", "out-of-range", 3, "LENGTH is -1, outside 1..32767")]),
    Case("length_wraps_to_16_bits", edit("[LENGTH=4]", "[LENGTH=65540]"), instances=BASE_INSTANCES,
         entries=[(3, "stored", {"stored": 4})]),
    Case("later_entry_overrides", edit("[RFILE=m.msk]", "[RFILE=m.msk]\n[LENGTH=8]\n[LENGTH=x]\n[LENGTH=4]"),
         instances=BASE_INSTANCES,
         findings=[("note", "overridden", 3, "LENGTH is set again on line 11"), ("note", "overridden", 11, "LENGTH is set again on line 13"),
                   ("warning", "not-converted", 12, "LENGTH keeps the value of line 11")],
         entries=[(3, "overridden", {"overriddenBy": 11}), (12, "not-converted", {}), (13, "stored", {})]),
    Case("file_missing", BASE.replace("[NR_FILES=2]", "[NR_FILES=3]").replace("[RFILE", "[DESIG2=Gamma]\n[RFILE"),
         status=1, stop="FILE2", stop_line=0, json={"patchSet.variants.2.designation": "Gamma",
                                                  "patchSet.variants.2.template": None}),
    Case("void_entries", edit("[TITLE=Check test]", "[TITLE]\n[" + "K" * 32 + "=x]\n[" + "K" * 31 + "=x]"),
         instances=BASE_INSTANCES,
         findings=[("warning", "void-entry", 1, "no \"=\""), ("warning", "void-entry", 2, "the key is longer than 31 characters")],
         entries=[(1, "void", {"reason": "no-equals"}), (2, "void", {"reason": "key-too-long"}),
                  (3, "unknown-key", {"key": "K" * 31})]),
    Case("entry_cut_at_limit", "[TITLE=" + LONG_VALUE + "[LENGTH=4]\n" + edit("[LENGTH=4]\n", ""),
         instances=BASE_INSTANCES, findings=[("warning", "void-entry", 1, "cut at the 2560-character entry limit")],
         entries=[(1, "void", {"reason": "entry-limit"}), (1, "stored", {"key": "LENGTH"})]),
    Case("entry_of_exactly_2560", "[TITLE=" + LONG_VALUE[:-1] + "]\n" + edit("[TITLE=Check test]\n", ""),
         instances=BASE_INSTANCES, entries=[(1, "stored", {"key": "TITLE", "stored": LONG_VALUE[:-1]})]),
    Case("long_line_pieces", "x" * 2560 + "[NR_FILES=2]\n" + edit("[NR_FILES=2]\n", ""), instances=BASE_INSTANCES,
         entries=[(1, "stored", {"key": "NR_FILES"})]),
    Case("end_of_file_byte", edit("[DESIG1=Beta]", "\x1a[DESIG1=Beta]"), status=1, stop="DESIG1", stop_line=0),
    Case("unused_variant_keys", edit("[RFILE=m.msk]", "[RFILE=m.msk]\n[DESIG4=Delta]"), instances=BASE_INSTANCES,
         findings=[("note", "unused-key", 11, "DESIG4 is not used: NR_FILES is 2")], entries=[(11, "stored", {"unused": True})]),
    Case("bytes_beyond_ascii", edit("[DESIG0=Alpha]", "[DESIG0=Alpha \xe9\xff]"),
         instances=[("Alpha \xe9\xff", "t/one.bin", 4, 1), ("Alpha \xe9\xff", "t/one.bin", 18, 2),
                    ("Beta", "t/two.bin", 2, 1)]),

    # The patch's files.
    Case("template_missing", edit("[FILE1=b.tpl]", "[FILE1= b.tpl]"), status=1, stop_line=9,
         file_error="unable to open file  b.tpl for input",
         findings=[("note", "blank-in-value", 9, "begins with a blank"), ("error", "template-open", 9, '" b.tpl", cannot be opened (no such file)')],
         json={"files.templates.1.openFailure": {"reason": "no-such-file", "reasonText": "no such file"},
               "files.templates.0.openFailure": None}),
    Case("template_too_long", BASE, files=files(b_dot_tpl=b"ABCDE"), status=1, stop_line=9,
         file_error="Filelength mismatch: File b.tpl should be 4 bytes long",
         findings=[("error", "template-length", 9, "holds 5 bytes, not LENGTH 4")],
         json={"files.templates.1.size": 5, "files.templates.1.lengthMatches": False}),
    # Several faults at once: both tools stop at the first in the run's own
    # order (templates by variant, then the mask, then the targets), since
    # the check runs the run itself.
    Case("several_faults_stop_at_the_first_in_run_order", BASE, files=files(b_dot_tpl=b"ABCDE", m_dot_msk=None),
         status=1, stop_line=9, file_error="Filelength mismatch: File b.tpl should be 4 bytes long"),
    Case("template_too_short", BASE, files=files(a_dot_tpl=b"WXY"), status=1, stop_line=7,
         file_error="Filelength mismatch: File a.tpl should be 4 bytes long"),
    # Where the check runs need not be where the patch is applied: a broken
    # template fails the check all the same, though vpatcher would end with 0 here.
    Case("template_missing_without_target", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=none/*.bin]"),
         files=files(a_dot_tpl=None), status=1,
         findings=[("error", "template-open", 7, "cannot be opened (no such file): the run stops (once a target is found)"),
                   ("note", "dest-mask-no-match", 4, "matches no file now")],
         json={"run.exitCode": 2, "run.proceeds": False, "run.atFirstTarget": True, "run.stop": "file-error",
               "exitStatus": 1, "counts": {"errors": 1, "warnings": 0, "notes": 1}},
         human=["Verdict: the run would stop with exit code 2 at the first target (none here)\n"
                "Check: 1 error, 0 warnings, 1 note; exit status 1\n"]),
    Case("template_too_long_without_target", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=none/*.bin]"),
         files=files(b_dot_tpl=b"ABCDE"), status=1,
         findings=[("error", "template-length", 9, "holds 5 bytes, not LENGTH 4: the run stops (once a target is found)")],
         json={"findings.0.key": "FILE1", "findings.0.file": "b.tpl"}),
    Case("mask_missing_without_target", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=none/*.bin]"),
         files=files(m_dot_msk=None), status=1,
         findings=[("error", "mask-open", 10, "cannot be opened (no such file): the run stops (once a target is found)")],
         json={"findings.0.key": "RFILE", "findings.0.file": "m.msk"}),
    Case("mask_missing", BASE, files=files(m_dot_msk=None), status=1, stop_line=10,
         file_error="unable to open file m.msk for input",
         findings=[("error", "mask-open", 10, 'the mask file "m.msk" cannot be opened (no such file)')]),
    Case("mask_shorter_than_length", BASE, files=files(m_dot_msk=b"\0\0", t__one_dot_bin=b"..WXYZ"),
         findings=[("warning", "mask-short", 10, "positions 2 to 3 are fixed positions")],
         instances=[("Alpha", "t/one.bin", 2, 1), ("Beta", "t/two.bin", 2, 1)]),
    Case("mask_all_variable", BASE, files=files(m_dot_msk=b"\1\1\1\1\1", t__one_dot_bin=b"123456789",
                                                 t__two_dot_bin=None),
         findings=[("warning", "mask-all-variable", 10, "every position of the mask is variable"), ("note", "mask-long", 10, "only the first 4")],
         instances=[("Alpha", "t/one.bin", 0, 1), ("Alpha", "t/one.bin", 4, 2)]),
    Case("variant_never_reported", BASE, files=files(b_dot_tpl=b"WQYZ", m_dot_msk=b"\0\1\0\0"),
         findings=[("warning", "never-reported", 9, "the run reports variant a wherever either stands, never variant b")],
         json={"files.neverReported": [{"variant": "b", "equals": "a"}]},
         instances=[("Alpha", "t/one.bin", 4, 1), ("Alpha", "t/one.bin", 18, 2)]),
    Case("single_instance_only", edit("[MULTI_INST=yes]", "[MULTI_INST=No]"),
         findings=[("warning", "unreported-instances", 5, "1 further instance in \"t/one.bin\" not reported: MULTI_INST is off")],
         instances=[("Alpha", "t/one.bin", 4, 1), ("Beta", "t/two.bin", 2, 1)]),
    Case("dest_mask_matches_nothing", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=t/*.none]"),
         findings=[("note", "dest-mask-no-match", 4, "matches no file now")], clean=True,
         json={"targets": [], "findings.0.key": "DEST_MASK", "findings.0.file": None}),
    Case("dest_mask_matches_nothing_targets_required", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=t/*.none]"),
         options=["--targets-required"], status=1,
         findings=[("error", "dest-mask-no-match", 4, "matches no file now")]),
    # A folder that is there but cannot be listed (here a link that leads
    # back to itself, which holds as root too) is an error, not "no file".
    Case("dest_mask_folder_unreadable", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=loop/*.bin]"),
         files=files(loop=link("loop")), status=1, only="posix",
         file_error="Unable to read folder loop/, " + system_words(errno.ELOOP),
         findings=[("error", "folder-unreadable", 4, 'the folder "loop/" of DEST_MASK cannot be read: the run stops '
                    'with "Unable to read folder loop/, ' + system_words(errno.ELOOP) + '" before any target')],
         json={"targets": [], "files.destMaskMatches": [], "findings.0.key": "DEST_MASK", "findings.0.file": "loop/",
               "run.exitCode": 2, "counts": {"errors": 1, "warnings": 0, "notes": 0}},
         human=['  DEST_MASK\'s folder "loop/" cannot be read now\n',
                "Verdict: the run would stop with exit code 2: Unable to read folder loop/, "]),
    # Even with the targets given, which the check then searches.
    Case("dest_mask_folder_unreadable_targets_given", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=loop/*.bin]"),
         files=files(loop=link("loop")), args=["t/two.bin"], status=1, compare=False, only="posix",
         findings=[("error", "folder-unreadable", 4, 'the folder "loop/" of DEST_MASK cannot be read')],
         instances=[("Beta", "t/two.bin", 2, 1)]),
    # Wildcards are read in the last part of DEST_MASK only: in the folder
    # part they match no folder, wherever the patch is applied.
    *[Case("dest_mask_wildcard_in_folder_" + name, edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=%s]" % mask), args=args,
           status=1, compare=not args,
           findings=[("error", "dest-mask-folder-wildcard", 4,
                      "DEST_MASK \"%s\" has a wildcard in its folder part \"%s\": wildcards are read in the last "
                      "part only, so it matches no file" % (mask.replace("\\", "\\\\"), folder))])
      for name, mask, folder, args in [("star", "t*/one.bin", "t*/", []), ("question", "?/*.bin", "?/", []),
                                       ("deeper", "t/x*/y/*.bin", "t/x*/y/", []),
                                       ("with_targets", "t*/one.bin", "t*/", ["t/two.bin"])]],
    Case("dest_mask_wildcard_in_last_part_only", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=t/*.none]"),
         findings=[("note", "dest-mask-no-match", 4, "matches no file now")], clean=True),
    # A byte order mark makes the first line a skipped line, its entry lost.
    Case("byte_order_mark", "\xef\xbb\xbf" + BASE, instances=BASE_INSTANCES,
         findings=[("warning", "byte-order-mark", 1, "begins with a UTF-8 byte order mark (the bytes EF BB BF, as "
                    "Notepad writes it)"), ("note", "no-title", None, "no TITLE")]),
    Case("byte_order_mark_on_a_later_line", edit("[DESIG0=Alpha]", "\xef\xbb\xbf[DESIG0=Alpha]"), status=1,
         stop="DESIG0", stop_line=6,
         findings=[("note", "line-skipped", 6, "only a line that begins with \"[\" holds entries")]),
    # Control bytes in the values the run shows reach the terminal raw.
    Case("control_bytes_shown", edit("[TITLE=Check test]", "[TITLE=\x1bc]", edit("[DESIG1=Beta]", "[DESIG1=Be\x07ta]",
                                     edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=t/*.bin\x7f]"))),
         findings=[("warning", "control-byte", 1, "the value of TITLE holds the control byte \\x1b (ESC), which the "
                    "run writes to the terminal as it is"),
                   ("warning", "control-byte", 4, "the value of DEST_MASK holds the control byte \\x7f,"),
                   ("warning", "control-byte", 8, "the value of DESIG1 holds the control byte \\x07,")]),
    Case("tab_in_title_is_no_control_byte", edit("[TITLE=Check test]", "[TITLE=Check\ttest]"),
         instances=BASE_INSTANCES, clean=True),
    *[Case("control_byte_in_a_template_name_not_shown_%d" % n, edit("[FILE%d=%s]" % (n, name),
                                                                    "[FILE%d=\x01%s]" % (n, name)),
           files={**FILES, "\x01" + name: FILES[name]}, instances=BASE_INSTANCES, clean=True, only="posix")
      for n, name in ((0, "a.tpl"), (1, "b.tpl"))],
    Case("targets_required_and_found", BASE, options=["--targets-required"], instances=BASE_INSTANCES, clean=True),
    # Targets given on the command line are the targets the requirement asks for.
    Case("targets_required_given", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=t/*.none]"),
         options=["--targets-required"], args=["t/two.bin"], compare=False,
         findings=[("note", "dest-mask-no-match", 4, "the targets given are searched")],
         instances=[("Beta", "t/two.bin", 2, 1)]),
    # A file whose read fails (/proc/self/mem: EIO on its first page) is no
    # miss and no short file: the run stops with "Unable to read file".
    *([] if not MEM_READ_FAILS else [
        Case("target_read_fails", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=/proc/self/mem]"), status=1,
             file_error="Unable to read file /proc/self/mem",
             findings=[("error", "target-read", None, "a read of the target \"/proc/self/mem\" fails")],
             json={"targets.0.readable": False, "targets.0.instances": []}),
        Case("template_read_fails", edit("[FILE1=b.tpl]", "[FILE1=/proc/self/mem]"), status=1, stop_line=9,
             file_error="Unable to read file /proc/self/mem", findings=[("error", "template-read", 9, "cannot be read")],
             json={"files.templates.1.readable": False}),
        Case("mask_read_fails", edit("[RFILE=m.msk]", "[RFILE=/proc/self/mem]"), status=1, stop_line=10,
             file_error="Unable to read file /proc/self/mem", json={"files.mask.readable": False}),
    ]),
    # An interrupted installation's rollback record: an error, and the
    # check changes nothing (the record and the target stay as they are).
    Case("rollback_record_pending", BASE, files={**FILES, "t/two.bin.vpatcher-rollback": b"interrupted"}, status=1,
         compare=False, findings=[("error", "rollback-pending", None,
                                   'an installation into "t/two.bin" was interrupted: its rollback record')]),
    Case("target_argument_missing", BASE, args=["t/gone.bin"], status=1,
         file_error="unable to open file t/gone.bin for input", compare=False,
         findings=[("error", "target-open", None, 'the target "t/gone.bin" cannot be opened (no such file): the run stops')],
         json={"targets.0.openFailure.reason": "no-such-file"}),
    Case("patch_file_missing", None, status=1, json={"run.exitCode": 5, "run.message": "ERROR: file p.ininot found",
                                                     "openFailure.reason": "no-such-file"},
         findings=[("error", "patch-open", None, "the patch file cannot be opened (no such file): the run stops")]),

    # Why a file cannot be opened, as the system tells; the program's own
    # messages stay as they are.
    Case("template_is_directory", BASE, files=files(a_dot_tpl=DIRECTORY), status=1, stop_line=7,
         file_error="unable to open file a.tpl for input",
         findings=[("error", "template-open", 7, 'the template of variant a ("Alpha"), "a.tpl", cannot be opened (is a directory)')],
         json={"files.templates.0.openFailure.reason": "is-a-directory"}),
    Case("template_permission_denied", BASE, files=files(b_dot_tpl=(b"ABCD", 0o000)), unreadable=["b.tpl"],
         status=1, stop_line=9, file_error="unable to open file b.tpl for input",
         findings=[("error", "template-open", 9, '"b.tpl", cannot be opened (permission denied)')],
         json={"files.templates.1.openFailure.reason": "permission-denied"}),
    Case("mask_is_directory", BASE, files=files(m_dot_msk=DIRECTORY), status=1, stop_line=10,
         file_error="unable to open file m.msk for input",
         findings=[("error", "mask-open", 10, 'the mask file "m.msk" cannot be opened (is a directory)')],
         json={"files.mask.openFailure.reason": "is-a-directory"}),
    Case("target_is_directory", BASE, args=["t"], status=1, file_error="unable to open file t for input",
         compare=False, findings=[("error", "target-open", None, 'the target "t" cannot be opened (is a directory)')]),
    Case("target_is_fifo", BASE, files=files(t__pipe_dot_bin=FIFO), args=["t/pipe.bin"], status=1, only="posix",
         file_error="unable to open file t/pipe.bin for input", compare=False,
         findings=[("error", "target-open", None, 'the target "t/pipe.bin" cannot be opened (not a regular file)')],
         json={"targets.0.openFailure.reason": "not-a-regular-file"}),
    Case("target_in_link_loop", BASE, files=files(t__loop_dot_bin=link("loop.bin")), args=["t/loop.bin"],
         status=1, only="posix", file_error="unable to open file t/loop.bin for input", compare=False,
         findings=[("error", "target-open", None, '"t/loop.bin" cannot be opened (%s)' % system_words(errno.ELOOP))],
         json={"targets.0.openFailure": {"reason": "other", "reasonText": system_words(errno.ELOOP)}}),
    Case("patch_file_is_directory", None, files={"p.ini": DIRECTORY}, status=1,
         json={"run.exitCode": 5, "openFailure.reason": "is-a-directory"},
         findings=[("error", "patch-open", None, "the patch file cannot be opened (is a directory)")]),

    # More of the reader's remarks, each with its code.
    Case("empty_key", edit("[TITLE=Check test]", "[TITLE=Check test]\n[=x]"), instances=BASE_INSTANCES,
         findings=[("warning", "empty-key", 2, "entry with an empty key ignored")]),
    Case("line_skipped_holding_bracket", edit("[TITLE=Check test]", "[TITLE=Check test]\nsee [DESIG0] below"),
         instances=BASE_INSTANCES, clean=True,
         findings=[("note", "line-skipped", 2, 'only a line that begins with "[" holds entries: "see [DESIG0] below"')]),
    Case("entry_open_at_end_of_file", BASE + "[TITLE=Check", instances=BASE_INSTANCES,
         findings=[("note", "unclosed-entry", 11, 'not closed by "]" before the end of the file'),
                   ("note", "overridden", 1, "TITLE is set again on line 11")],
         json={"findings.1.key": "TITLE"}),
    Case("no_instance_in_a_target", BASE, files=files(t__two_dot_bin=b"nothing here"),
         instances=BASE_INSTANCES[:2], clean=True,
         findings=[("note", "no-instance", None, 'no instance in "t/two.bin"')],
         json={"findings.0.file": "t/two.bin", "findings.0.key": None}),
    Case("listing_cut", BASE, files=files(t__one_dot_bin=b"WXYZ" * 1001, t__two_dot_bin=None),
         findings=[("note", "listing-cut", None, 'the listing of "t/one.bin" stops after 1000 instances')],
         json={"targets.0.listingCut": True}, compare=False),

    # --strict: warnings fail the check too; notes never do.
    Case("strict_fails_on_a_warning", edit("[TITLE=Check test]", "[TITLE = Check test]"), options=["--strict"],
         status=1, findings=[("warning", "unknown-key", 1, "did you mean TITLE?")],
         human=["Check (--strict): 0 errors, 1 warning, 1 note; exit status 1\n"], json={"exitStatus": 1}),
    Case("strict_passes_notes", edit("[DEST_MASK=t/*.bin]", "[DEST_MASK=t/*.none]"), options=["--strict"],
         findings=[("note", "dest-mask-no-match", 4, "matches no file now")], clean=True),
    Case("strict_fails_on_an_error", BASE, files=files(b_dot_tpl=b"ABCDE"), options=["--strict"], status=1,
         stop_line=9, findings=[("error", "template-length", 9, "not LENGTH 4")]),

    # -C DIR: the check sees what a run started in DIR sees, PATCH.INI,
    # DEST_MASK and the patch's files all read from there.
    Case("change_directory", BASE, directory="inst", instances=BASE_INSTANCES, clean=True,
         json={"patch": "p.ini", "files.destMaskMatches": ["t/one.bin", "t/two.bin"]}),
    Case("change_directory_finds_the_fault_there", BASE, directory="inst", files=files(a_dot_tpl=b"WXY"),
         status=1, stop_line=7, file_error="Filelength mismatch: File a.tpl should be 4 bytes long",
         findings=[("error", "template-length", 7, "holds 3 bytes, not LENGTH 4")]),

    # --show-bytes: the block found with its variable positions, and what
    # each variant would write there, as vpatcher then writes it.
    Case("show_bytes", BASE, options=["--show-bytes"],
         files=files(m_dot_msk=b"\0\1\1\0", t__one_dot_bin=b"..W--Z..", t__two_dot_bin=None),
         instances=[("Alpha", "t/one.bin", 2, 1)], install="b",
         json={"targets.0.instances.0.block": "572d2d5a", "targets.0.instances.0.variable": [1, 2],
               "targets.0.instances.0.installs": {"a": {"bytes": "572d2d5a", "changed": []},
                                                  "b": {"bytes": "412d2d44", "changed": [0, 3]}}},
         human=["    a \"Alpha\" at offset 2 (1st instance)\n"
                "      found, variable positions marked v:\n"
                "        +0000 00000002  57 2d 2d 5a                                       W--Z\n"
                "                           vv vv\n"
                "      a \"Alpha\" would write the block as found: nothing changes\n"
                "      b \"Beta\" would write 2 changed bytes, marked ^:\n"
                "        +0000 00000002  41 2d 2d 44                                       A--D\n"
                "                        ^^       ^^\n"]),
    # A long block: 16 bytes a row, and only the rows that change in what a
    # variant would write.
    Case("show_bytes_long_block", BASE.replace("[LENGTH=4]", "[LENGTH=40]"), options=["--show-bytes"],
         files=files(a_dot_tpl=bytes(range(40)), b_dot_tpl=bytes(range(36)) + b"ABCD", m_dot_msk=bytes(40),
                     t__one_dot_bin=b"xx" + bytes(range(40)), t__two_dot_bin=None),
         instances=[("Alpha", "t/one.bin", 2, 1)], install="b",
         json={"targets.0.instances.0.installs.b.changed": [36, 37, 38, 39]},
         human=["        +0010 00000012  10 11 12 13 14 15 16 17  18 19 1a 1b 1c 1d 1e 1f  ................\n"
                "        +0020 00000022  20 21 22 23 24 25 26 27                            !\"#$%&'\n",
                "      b \"Beta\" would write 4 changed bytes, marked ^:\n"
                "        +0000 to +001f (00000002 to 00000021) unchanged\n"
                "        +0020 00000022  20 21 22 23 41 42 43 44                            !\"#ABCD\n"
                "                                    ^^ ^^ ^^ ^^\n"]),
    # Instances beyond the first with MULTI_INST off are never offered: no bytes.
    Case("show_bytes_only_reported", edit("[MULTI_INST=yes]", "[MULTI_INST=no]"), options=["--show-bytes"],
         instances=[("Alpha", "t/one.bin", 4, 1), ("Beta", "t/two.bin", 2, 1)], install="a",
         json={"targets.0.instances.0.block": "5758595a", "targets.0.instances.1.reported": False,
               "targets.0.instances.1.block": None, "targets.0.instances.1.installs": None}),
    Case("without_show_bytes_no_bytes", BASE, instances=BASE_INSTANCES, json={"targets.0.instances.0.block": None},
         clean=True),

    # A name that is not UTF-8 and its Latin-1 reading in UTF-8 differ in the
    # JSON by the raw bytes beside the first.
    Case("names_not_utf8", BASE, files=files(t__one_dot_bin=None, t__two_dot_bin=None,
                                             **{"t/\udcff.bin": b"ABCD", "t/\u00ff.bin": b"WXYZ"}),
         only="posix", instances=[("Alpha", "t/\xc3\xbf.bin", 0, 1), ("Beta", "t/\xff.bin", 0, 1)],
         json={"files.destMaskMatches": ["t/\u00ff.bin", "t/\u00ff.bin"],
               "files.destMaskMatchesHex": [None, "742fff2e62696e"],
               "targets.0.path": "t/\u00ff.bin", "targets.0.pathHex": None,
               "targets.1.path": "t/\u00ff.bin", "targets.1.pathHex": "742fff2e62696e"}),
    Case("designation_not_utf8", edit("[DESIG1=Beta]", "[DESIG1=B\xe9ta]"), files=files(t__one_dot_bin=None),
         instances=[("B\xe9ta", "t/two.bin", 2, 1)],
         json={"patchSet.variants.1.designation": "B\u00e9ta", "patchSet.variants.1.designationHex": "42e97461",
               "entries.7.value": "B\u00e9ta", "entries.7.valueHex": "42e97461",
               "targets.0.instances.0.designationHex": "42e97461", "patchSet.variants.0.designationHex": None}),

    # The command line.
    Case("no_arguments", cli=True, status=2, stderr=["no patch INI file given", "Usage: vpatch-check"]),
    Case("unknown_option", cli=True, args=["--frobnicate", "p.ini"], status=2, stderr=["unknown option --frobnicate"]),
    Case("help", cli=True, args=["--help"], stdout=["Usage: vpatch-check [--json] PATCH.INI [TARGET...]", "--json",
                                                    "PATCH.INI... [-- TARGET...]", "--strict", "-C DIR",
                                                    "--answers", "checked plan"]),
    Case("change_directory_missing", cli=True, args=["-C", "gone", "p.ini"], status=2,
         stderr=["vpatch-check: cannot change to directory gone (no such directory)\n"]),
    Case("change_directory_to_a_file", cli=True, args=["-C", "a.tpl", "p.ini"], status=2,
         stderr=["vpatch-check: cannot change to directory a.tpl (not a directory)\n"]),
    Case("change_directory_without_argument", cli=True, args=["p.ini", "-C"], status=2,
         stderr=["option -C needs a directory"]),
    *[Case("version" + suffix, cli=True, args=[option], stdout=["vpatch-check 1.0.0\n"])
      for suffix, option in (("", "--version"), ("_short", "-V"))],
    # --opt=value wherever --opt value is taken; the options without a value take none.
    Case("plan_after_equals", BASE, cli=True, args=["--answers", "--plan=*=b", "p.ini", "t/two.bin"],
         stdout=["y\nx\nx\nb\n"], stderr=["Plan: 3 menus, 1 install in 1 of 2 targets"]),
    Case("plan_after_equals_given_twice", cli=True, args=["--plan=*=b", "--plan", "*=a", "p.ini"], status=2,
         stderr=["option --plan given twice"]),
    Case("flag_with_a_value", cli=True, args=["--json=yes", "p.ini"], status=2,
         stderr=["option --json takes no value"]),
    Case("unknown_option_with_a_value", cli=True, args=["--frobnicate=1", "p.ini"], status=2,
         stderr=["unknown option --frobnicate=1"]),
]


class Several:
    """Several patch files in one call of vpatch-check, for people and as JSON.

    patches: name -> patch text; files as for Case; args: the whole command
    line after vpatch-check (--json is put first for the JSON); json:
    "dotted.path": value in the document; human and not_human: texts in the
    output for people or not in it."""

    def __init__(self, name, patches, args, status=0, files=None, json=None, human=(), not_human=(), only=None):
        self.name = name
        self.patches = patches
        self.args = list(args)
        self.status = status
        self.files = dict(FILES if files is None else files)
        self.json = json or {}
        self.human = list(human)
        self.not_human = list(not_human)
        self.only = only


WARNS = edit("[TITLE=Check test]", "[TITLE = Check test]")
BROKEN = edit("[FILE1=b.tpl]", "[FILE1=gone.tpl]")

SEVERAL = [
    Several("several_patches_worst_status", {"a.ini": BASE, "b.ini": BROKEN, "c.ini": WARNS},
            ["a.ini", "b.ini", "c.ini", "--"], status=1,
            json={"schema": 2, "exitStatus": 1, "patches.0.patch": "a.ini", "patches.0.exitStatus": 0,
                  "patches.1.exitStatus": 1, "patches.1.findings.0.code": "template-open",
                  "patches.1.findings.0.line": 9, "patches.2.exitStatus": 0, "patches.0.schema": None,
                  "patches.2.counts": {"errors": 0, "warnings": 1, "notes": 1}},
            human=["vpatch-check: a.ini\n", "vpatch-check: b.ini\n", "vpatch-check: c.ini\n",
                   "  b.ini:9: error[template-open]: ",
                   "\nSummary of 3 patch files\n"
                   "  a.ini: passes (0 errors, 0 warnings, 0 notes)\n"
                   "  b.ini: fails (1 error, 0 warnings, 0 notes)\n"
                   "  c.ini: passes (0 errors, 1 warning, 1 note)\n"
                   "Exit status 1\n"]),
    Several("several_patches_strict", {"a.ini": BASE, "c.ini": WARNS}, ["--strict", "a.ini", "c.ini", "--"],
            status=1, json={"exitStatus": 1, "patches.0.exitStatus": 0, "patches.1.exitStatus": 1},
            human=["  c.ini: fails (0 errors, 1 warning, 1 note)\n"]),
    Several("several_patches_pass", {"a.ini": BASE, "c.ini": WARNS}, ["a.ini", "c.ini", "--"],
            json={"exitStatus": 0, "patches.1.findings.0.code": "unknown-key"}),
    # The targets after "--" are searched for every patch.
    Several("several_patches_with_targets", {"a.ini": BASE, "d.ini": edit("[FILE0=a.tpl]", "[FILE0=b.tpl]")},
            ["a.ini", "d.ini", "--", "t/two.bin"],
            json={"patches.0.targetsFromArguments": True, "patches.0.targets.0.path": "t/two.bin",
                  "patches.0.targets.0.instances.0.variant": "b", "patches.1.targets.0.instances.0.variant": "a",
                  "patches.1.files.neverReported": [{"variant": "b", "equals": "a"}], "exitStatus": 0}),
    # Without "--", the first file is the patch and the rest are its targets,
    # as before; the document has the shape of several patches' all the same.
    Several("one_patch_with_targets_as_before", {"a.ini": BASE, "b.ini": BROKEN}, ["a.ini", "t/two.bin", "b.ini"],
            json={"schema": 2, "patches.0.patch": "a.ini", "patch": None, "patches.1": None,
                  "patches.0.targets.0.path": "t/two.bin", "patches.0.targets.1.path": "b.ini",
                  "patches.0.targets.1.instances": [], "exitStatus": 0},
            not_human=["Summary of"]),
    # One file before "--", as a glob that matches one file leaves it.
    Several("one_patch_before_dash_dash", {"a.ini": BROKEN}, ["a.ini", "--"], status=1,
            json={"schema": 2, "patches.0.patch": "a.ini", "patches.1": None, "patches.0.exitStatus": 1,
                  "exitStatus": 1}),
    # "--" before any file only ends the options, as it always did.
    Several("dash_dash_first_ends_the_options", {"-a.ini": BASE}, ["--", "-a.ini", "t/two.bin"],
            json={"patches.0.patch": "-a.ini", "patches.0.targets.0.path": "t/two.bin", "exitStatus": 0}),
    Several("several_patches_change_directory", {"inst/a.ini": BASE, "inst/c.ini": WARNS},
            ["-C", "inst", "a.ini", "c.ini", "--"],
            files={"inst/" + name: content for name, content in FILES.items()},
            json={"patches.0.files.destMaskMatches": ["t/one.bin", "t/two.bin"], "patches.1.patch": "c.ini",
                  "exitStatus": 0}),
    # -CDIR is -C DIR; a blank line parts one patch's report from the next.
    Several("several_patches_change_directory_attached", {"inst/a.ini": BASE, "inst/c.ini": WARNS},
            ["-Cinst", "a.ini", "c.ini", "--"],
            files={"inst/" + name: content for name, content in FILES.items()},
            json={"patches.0.files.destMaskMatches": ["t/one.bin", "t/two.bin"], "exitStatus": 0},
            human=["; exit status 0\n\nvpatch-check: c.ini\n"]),
]
