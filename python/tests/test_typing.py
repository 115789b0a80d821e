"""The package's stubs under mypy --strict: what a typed caller writes passes, what the module refuses fails."""

import importlib.util
import re
import subprocess
import sys
import textwrap

import pytest

pytestmark = pytest.mark.skipif(importlib.util.find_spec("mypy") is None,
                                reason="needs mypy (Debian's package mypy) in the interpreter's path")

ACCEPTED = """
    from array import array
    from typing import Union

    import karvelo
    from karvelo import Kind, Token, Tokenizer, Tokens


    def starts(tokens: Tokens) -> list[tuple[int, int]]:
        return [token.start for token in tokens]


    def text_bytes(token: Token) -> bytes:
        text = token.text
        return text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")


    tokens: Tokens = karvelo.tokenize("if (x)", mode="angle", comments=True, single_quotes=False, max_token_size=64)
    first: Token = tokens[0]
    some: list[Token] = tokens[1:3]
    where: int = tokens.index(first) + tokens.count(tokens[-1]) + len(tokens)
    same: bool = tokens == list(tokens) and first in tokens and karvelo.tokenize(b"x") != tokens
    kinds: array[int] = karvelo.spans(b"a b", mode="default").kinds
    scan: Tokenizer = karvelo.Tokenizer(bytearray(b"a b"), special=",")
    for token in scan:
        print(text_bytes(token), token.kind is Kind.WORD, token.end, token.complete, scan.line_count)
    made = Token("word", b"ab", (1, 1), 0, complete=True, end=(1, 3))
    by_kind = Token(Kind.NEWLINE, "\\n", (1, 3), 2)
    from_file: Tokenizer = karvelo.tokenize_file("a.c", mode="default", max_token_size=None)
    print(starts(tokens), made.end_offset, by_kind.offset, from_file.brace_depth)
    lossless: Tokens = karvelo.tokenize(b"a  b", blanks=True, language="c++")
    whole: Union[str, bytes] = karvelo.untokenize(lossless)
    listed = karvelo.untokenize(iter(list(lossless)))
    doc = karvelo.Document("int x;", blanks=True, language="c")
    change: karvelo.Change = doc.replace(0, 3, "long")
    inserted: Tokens = doc.tokens(change.first, change.first + change.inserted)
    fresh: bool = doc.tokens() == karvelo.tokenize(doc.text, **doc.settings)
    copied = karvelo.Document(doc.text_at(0, 4), **doc.settings)
    sizes: int = len(doc) + doc.line_count + doc.token_count + change.removed + len(copied)
    print(whole, listed, inserted, fresh, sizes, doc.tokens(start=1))
"""

# Each line is an error, and the only one on its line.
REFUSED = """
    import karvelo

    karvelo.tokenize("x", mode="square")
    karvelo.spans(b"x", mode="Angle")
    karvelo.Tokenizer("x", mode="")
    karvelo.tokenize_file("a.c", mode="squared")
    karvelo.tokenize("x", single_quotes="no")
    karvelo.tokenize("x", comments=1)
    karvelo.tokenize("x", max_token_size="8")
    karvelo.tokenize(42)
    karvelo.Token("wrd", "x", (1, 1), 0)
    karvelo.Token("word", "x", (1, 1), "0")
    karvelo.tokenize("x")[0] = karvelo.tokenize("y")[0]
    karvelo.tokenize("x")["0"]
    karvelo.tokenize("x", blanks="yes")
    karvelo.untokenize([1, 2])
    karvelo.Document("x", max_token_size=8)
    karvelo.Document("x").replace("0", 1, "y")
    karvelo.Document("x").tokens("1")
    karvelo.Document("x", language="rust")
"""


def mypy(source, tmp_path):
    """The lines of mypy --strict's report on `source`, and its exit status."""
    path = tmp_path / "caller.py"
    path.write_text(textwrap.dedent(source))
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--cache-dir",
                           str(tmp_path / "cache"), str(path)], capture_output=True, text=True, timeout=300)
    return done.stdout.splitlines(), done.returncode


def test_a_strict_caller_of_every_function_type_checks(tmp_path):
    report, status = mypy(ACCEPTED, tmp_path)
    assert (report, status) == ([], 0)


def test_strict_type_checking_refuses_what_the_module_refuses(tmp_path):
    report, status = mypy(REFUSED, tmp_path)
    lines = textwrap.dedent(REFUSED).splitlines()
    expected = [number for number, line in enumerate(lines, start=1) if line.startswith("karvelo.")]
    flagged = sorted({int(match.group(1)) for line in report if (match := re.match(r".*caller\.py:(\d+): error:", line))})
    assert status == 1
    assert flagged == expected, "\n".join(report)
