"""A target larger than 4 GiB: searched to its end, the block beyond 4 GiB
reported at its full offset and installed there. The file is sparse, so it
costs no disk space, but the scan reads all of it (about a minute)."""

from harness import Case, Sparse
from texts import ALPHA, BETA, hit, installed, marks_for, opening, patch

LENGTH = 32767
SIZE = (4 << 30) + (1 << 20)
OFFSET = (4 << 30) + 12345
# Window k searches the candidate offsets k * LENGTH to (k + 1) * LENGTH.
WINDOWS = -(-OFFSET // LENGTH)

CASES = [
    Case("block_beyond_4_gib",
         files={**patch(((ALPHA, b"W" * LENGTH), (BETA, b"A" * LENGTH))),
                "big.bin": Sparse(SIZE, {OFFSET: b"W" * LENGTH})},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "big.bin", OFFSET, marks=marks_for(WINDOWS)), installed(BETA, "big.bin")],
         after={"big.bin": Sparse(SIZE, {OFFSET: b"A" * LENGTH})},
         labels=["slow"], timeout=900),
]
