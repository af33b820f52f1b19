#!/usr/bin/env python3
"""Size limits of the sources under src/: no file over 400 lines, no
function over 80.

A file's size is its count of lines. A function's size is the count of
lines from the one holding the opening brace of its body to the one holding
the closing brace, both counted. The bodies are found by brace depth, after
comments, string and character literals (raw strings too) and preprocessor
lines are blanked: a brace opens a function body when it stands outside any
function, the text before it (back to the last ";", "{" or "}") holds a
parenthesis, and neither a namespace, class, struct, union or enum keyword
comes before that parenthesis nor an "=" outside parentheses. Any other
brace outside a function opens a scope (namespace, class) or an initializer.
Everything inside a function body, lambdas and local classes too, counts as
the function's.

    python3 size_limits_test.py [SOURCE_ROOT]     the checkout (default: ../..)
    python3 size_limits_test.py --self-test       the scanner on small texts
"""

import os
import re
import sys

MAX_FILE_LINES = 400
MAX_FUNCTION_LINES = 80
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# Over a limit today and being split: a file by its path, a function as
# PATH:NAME. The list only shrinks: an entry that no longer breaks a limit
# fails the test as well, so that it goes with the split.
PENDING: set[str] = set()
CONTAINER = re.compile(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*\"")
RAW_STRING = re.compile(r'R"([^ ()\\\t\n]{0,16})\(')


def digit_separator(text, i):
    """Whether the quote at i stands inside a number, as in 1'000."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_'"):
        start -= 1
    return start < i and text[start].isdigit()


def blanked(text):
    """text with comments, literals and preprocessor lines as spaces; line breaks kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive to the end of its line, and its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = RAW_STRING.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = text.find(")" + raw.group(1) + '"', raw.end())
            end = n if close < 0 else close + len(raw.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c == '"' or (c == "'" and not digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


def in_initializer_list(header):
    """Whether a brace after header initializes a member in a constructor's list."""
    paren = header.find("(")
    if paren < 0:
        return False
    depth, end = 0, -1
    for k in range(paren, len(header)):
        if header[k] == "(":
            depth += 1
        elif header[k] == ")":
            depth -= 1
            if depth == 0:
                end = k
                break
    if end < 0 or not re.match(r"\s*(noexcept\s*)?:(?!:)", header[end + 1:]):
        return False
    last = header.rstrip()[-1:]
    return last.isalnum() or last in "_>"


def opens_function(header):
    """Whether the text before a brace outside any function starts a function body."""
    paren = header.find("(")
    if paren < 0:
        return False
    if CONTAINER.search(header[:paren]):
        return False
    depth = 0
    for c in header:
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c == "=" and depth == 0:
            return False
    return True


def function_name(header):
    """The name before a function's parameter list, for the report."""
    words = re.findall(r"[A-Za-z_~][A-Za-z0-9_:~]*(?=\s*\()", header)
    return words[0] if words else "?"


def functions(text):
    """(name, first line, line count) of every function body in text."""
    code = blanked(text)
    found = []
    stack = []  # one entry per open brace: "function", "inside" (within a function) or "scope"
    header_start = 0
    line = 1
    starts = []
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        elif c == "{":
            inside = bool(stack) and stack[-1] in ("function", "inside")
            if inside:
                stack.append("inside")
            elif in_initializer_list(code[header_start:i]):
                # The function's header goes on after the member's braces.
                stack.append("member")
                continue
            elif opens_function(code[header_start:i]):
                stack.append("function")
                starts.append((function_name(code[header_start:i]), line))
            else:
                stack.append("scope")
            header_start = i + 1
        elif c == "}":
            kind = stack.pop() if stack else "scope"
            if kind == "member":
                continue
            if kind == "function":
                name, first = starts.pop()
                found.append((name, first, line - first + 1))
            header_start = i + 1
        elif c == ";" and not (stack and stack[-1] in ("function", "inside")):
            header_start = i + 1
    return found


def faults(root, pending=frozenset()):
    """Every broken limit not in pending, and every entry of pending that breaks none."""
    src = os.path.join(root, "src")
    found = []
    seen = set()
    for base, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(base, name)
            shown = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
            if lines > MAX_FILE_LINES:
                seen.add(shown)
                if shown not in pending:
                    found.append("%s: %d lines (at most %d)" % (shown, lines, MAX_FILE_LINES))
            for function, first, count in functions(text):
                if count > MAX_FUNCTION_LINES:
                    seen.add(shown + ":" + function)
                    if shown + ":" + function not in pending:
                        found.append("%s:%d: %s has %d lines (at most %d)"
                                     % (shown, first, function, count, MAX_FUNCTION_LINES))
    for entry in sorted(set(pending) - seen):
        found.append("%s: within the limits now: take it off the pending list" % entry)
    return found


def body(lines):
    return "\n".join(["    x();"] * lines)


def faults_test():
    """The limits and the pending list on a small tree."""
    import tempfile
    long_file = "int a;\n" * (MAX_FILE_LINES + 1)
    long_function = "void big() {\n" + body(MAX_FUNCTION_LINES - 1) + "\n}\n"
    cases = [
        ({"src/a/ok.cpp": "int a;\n" * MAX_FILE_LINES, "src/a/f.cpp": "void f() {\n" + body(MAX_FUNCTION_LINES - 2) + "\n}\n"},
         set(), []),
        ({"src/a/long.cpp": long_file}, set(), ["src/a/long.cpp: 401 lines"]),
        ({"src/a/long.cpp": long_file}, {"src/a/long.cpp"}, []),
        ({"src/a/big.h": long_function}, set(), ["src/a/big.h:1: big has 81 lines"]),
        ({"src/a/big.h": long_function}, {"src/a/big.h:big"}, []),
        ({"src/a/ok.cpp": "int a;\n"}, {"src/a/ok.cpp", "src/a/ok.cpp:f"},
         ["src/a/ok.cpp: within the limits now", "src/a/ok.cpp:f: within the limits now"]),
    ]
    ok = True
    for files, pending, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for name, content in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(content)
            got = faults(root, pending)
        if len(got) != len(expected) or not all(g.startswith(e) for g, e in zip(sorted(got), sorted(expected))):
            ok = False
            print("self-test: for %s with %s pending expected %s, got %s" % (sorted(files), sorted(pending), expected, got))
    return ok


def self_test():
    """The scanner on small texts: each (text, expected functions)."""
    cases = [
        ("int f(int a) {\n    return a;\n}\n", [("f", 1, 3)]),
        ("namespace v {\nnamespace {\nint g() { return 1; }\n}\n}\n", [("g", 3, 1)]),
        ("struct S {\n    int m() const {\n        return 1;\n    }\n    int k = 2;\n};\n", [("m", 2, 3)]),
        ("const int table[] = {\n    1, 2,\n};\nint h() {\n}\n", [("h", 4, 2)]),
        ("void f() {\n    auto l = [](int) {\n        return 0;\n    };\n    if (a) {\n    }\n}\n", [("f", 1, 7)]),
        ("void f() {\n    // }\n    const char* s = \"}{\";\n    char c = '}';\n}\n", [("f", 1, 5)]),
        ("void f() {\n    /* } */ auto s = R\"x(\n}\n)x\";\n}\n", [("f", 1, 5)]),
        ("#define OPEN {\nvoid f()\n{\n}\n", [("f", 3, 2)]),
        ("S::S(int a) : a_{a}, b_(a) {\n    go();\n}\n", [("S::S", 1, 3)]),
        ("S::S() : v_{1, 2}, w_{} {}\nvoid g() {\n}\n", [("S::S", 1, 1), ("g", 2, 2)]),
        ("bool s(wchar_t c) { return c == L'\\\\' || c == L'/'; }\nvoid g() {\n}\n", [("s", 1, 1), ("g", 2, 2)]),
        ("enum class E : int { a, b };\nextern \"C\" {\nvoid c() {}\n}\n", [("c", 3, 1)]),
        ("int n = 1'000;\nvoid f() {\n}\n", [("f", 2, 2)]),
        ("const auto less = [](int a) {\n    return a;\n};\nvoid g() {\n}\n", [("g", 4, 2)]),
        ("void long_one() {\n" + body(79) + "\n}\n", [("long_one", 1, 81)]),
    ]
    ok = faults_test()
    for text, expected in cases:
        got = functions(text)
        if got != expected:
            ok = False
            print("self-test: for %r expected %s, got %s" % (text[:60], expected, got))
    return ok


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = faults(root, PENDING)
    for line in found:
        print(line)
    if found:
        print("%d size limit(s) broken under src/" % len(found))
        return 1
    print("every file under src/ has at most %d lines, every function at most %d"
          % (MAX_FILE_LINES, MAX_FUNCTION_LINES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
