"""vpatch-check and vpatch-make with no memory left for their arguments.

Each tool copies its command line first; under a data limit smaller than
that line it can only say so, with its own name, and end with the status it
gives a run that cannot go on: 1 for vpatch-check (as a patch that would stop
the run), 2 for vpatch-make (nothing written). No file changes.
"""

from harness import Case, err
from texts import patch

# Twelve arguments of 120,000 bytes each: more than the 1 MiB limit holds,
# each within the system's limit for a single argument.
LONG_ARGUMENTS = ["x" * 120_000] * 12
LIMIT = {"DATA": 1 << 20}

CASES = [
    Case("check_out_of_memory", binary="vpatch-check", args=["patch.ini", *LONG_ARGUMENTS], files=patch(),
         limits=LIMIT, expect=[err("vpatch-check: out of memory\n")], exit=1, only="posix"),
    Case("make_out_of_memory", binary="vpatch-make", args=["--out", "made", *LONG_ARGUMENTS], files=patch(),
         limits=LIMIT, expect=[err("vpatch-make: out of memory\n")], exit=2, only="posix"),
]
