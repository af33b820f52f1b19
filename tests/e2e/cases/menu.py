"""The report and the option menu: ordinal instance numbers, and how the
choice is read from standard input."""

from harness import Case
from texts import (ALPHA, BETA, analysing, complete, hit, installed, opening, ordinal, patch)

# The suffixes spelled out, to keep the case table honest about ordinal().
assert [ordinal(n) for n in (1, 2, 3, 4, 10, 11, 12, 13, 14, 21, 22, 23, 101, 111, 112, 113)] == [
    "1st", "2nd", "3rd", "4th", "10th", "11th", "12th", "13th", "14th", "21st", "22nd", "23rd", "101st",
    "111th", "112th", "113th"]

ONE_BYTE = ((ALPHA, b"A"),)


def instances(count):
    """A target of count one-byte instances, each reported and left alone."""
    return Case(f"ordinals_up_to_{count}", files={**patch(ONE_BYTE, multi="YES"), "t.bin": b"A" * count},
                stdin="y\n",
                expect=[opening(), [hit(ALPHA, "t.bin", n - 1, n, designations=[ALPHA])
                                    for n in range(1, count + 1)],
                        analysing("t.bin"), complete("t.bin")])


def choice_case(name, answers, expect_tail, after, target=b"..WXYZ..", **options):
    return Case(name, files={**patch(**options), "t.bin": target}, stdin="y\n" + answers,
                expect=[opening(), hit(ALPHA, "t.bin", 2), expect_tail], after={"t.bin": after})


TWO_TARGETS = {**patch(), "1.bin": b"WXYZ", "2.bin": b"WXYZ", "3.bin": b"WXYZ"}

CASES = [
    instances(23),
    instances(113),
    choice_case("lower_case_letter", "b\n", installed(BETA, "t.bin"), b"..ABCD.."),
    choice_case("upper_case_letter", "B\n", installed(BETA, "t.bin"), b"..ABCD.."),
    choice_case("lower_case_x", "x\n", [], b"..WXYZ.."),
    choice_case("upper_case_x", "X\n", [], b"..WXYZ.."),
    # Blanks, tabs, empty lines, digits, letters beyond the last variant and
    # bytes from 128 up are passed over without a word.
    choice_case("junk_skipped_silently", " \t\n\n  9 c z ? \xc1 \xe1 \xe2 \x01 b\n", installed(BETA, "t.bin"),
                b"..ABCD.."),
    # The answer need not end its line.
    choice_case("letter_at_end_of_input", "b", installed(BETA, "t.bin"), b"..ABCD.."),
    # The found variant is offered as well, and rewrites the same bytes.
    choice_case("found_variant_chosen", "a\n", installed(ALPHA, "t.bin"), b"..WXYZ.."),
    # End of input while the menu waits counts as x.
    choice_case("end_of_input_is_x", "", [], b"..WXYZ.."),
    choice_case("only_junk_then_end_of_input", "c d 7\n", [], b"..WXYZ.."),
    # Two letters on one line answer two menus; the third menu meets the
    # end of input and leaves its target alone.
    Case("letters_answer_successive_menus", files=TWO_TARGETS, stdin="y\nab\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(ALPHA, "1.bin"),
                 hit(ALPHA, "2.bin", 0), installed(BETA, "2.bin"),
                 hit(ALPHA, "3.bin", 0)],
         after={"2.bin": b"ABCD"}),
    # Empty lines between the answers are skipped.
    Case("empty_lines_between_answers", files=TWO_TARGETS, stdin="y\n\n\nx\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), hit(ALPHA, "2.bin", 0), installed(BETA, "2.bin"),
                 hit(ALPHA, "3.bin", 0)],
         after={"2.bin": b"ABCD"}),
]
