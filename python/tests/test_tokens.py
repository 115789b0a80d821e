"""The scan table through every way of tokenizing, str and bytes sources, tokens, spans."""

import array
import json
import pickle
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import karvelo
from conftest import command_counts, command_json_tokens, headers

# The scan table that the C++ tests read too (see its "about"): name, text,
# its setting as keyword arguments and as the command's options (None where a
# command line cannot carry it: a NUL in the special set), each token as
# "LINE:COLUMN-LINE:COLUMN KIND TEXT" (text escaped as below, " (incomplete)"
# for a token cut short), then the line count and the brace depth at the end.
_TABLE = json.loads((Path(__file__).resolve().parents[2] / "tests" / "data" / "scan_table.json").read_text("utf-8"))


def _table_bytes(text):
    """The table's bytes, one a character; as a str where they are plain text, as a caller would give them."""
    data = text.encode("latin-1")
    return text if all(0x20 <= byte < 0x7F or byte == 0x0A for byte in data) else data


def _setting(name):
    entry = _TABLE["settings"][name]
    keywords = {key: _table_bytes(value) if key == "special" else value for key, value in entry["keywords"].items()}
    options = None if entry["options"] is None else [_table_bytes(option) for option in entry["options"]]
    return keywords, options


SCAN_TABLE = [(row["name"], row["text"].encode("latin-1"), _setting(row["settings"]), row["tokens"], row["lines"],
               row["braces"]) for row in _TABLE["rows"]]


def escaped(text):
    """The table's escaping: \\n, \\t, \\\\, and \\xHH for bytes outside printable ASCII."""
    out = []
    for byte in text:
        char = chr(byte)
        if char == "\n":
            out.append("\\n")
        elif char == "\t":
            out.append("\\t")
        elif char == "\\":
            out.append("\\\\")
        elif byte < 0x20 or byte >= 0x7F:
            out.append(f"\\x{byte:02X}")
        else:
            out.append(char)
    return "".join(out)


def text_bytes(token):
    text = token.text
    return text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")


def render(token):
    (line, column), (end_line, end_column) = token.start, token.end
    shown = f"{line}:{column}-{end_line}:{end_column} {token.kind.value} {escaped(text_bytes(token))}"
    return shown if token.complete else shown + " (incomplete)"


def brace_change(token):
    """What a token does to the brace depth: braces count in specials and operator runs only."""
    if token.kind not in (karvelo.Kind.SPECIAL, karvelo.Kind.OPERATOR):
        return 0
    return text_bytes(token).count(b"{") - text_bytes(token).count(b"}")


def taken_one_by_one(tokenizer):
    """The tokens, and (line_count, brace_depth) right after each."""
    tokens, counts = [], []
    for token in tokenizer:
        tokens.append(token)
        counts.append((tokenizer.line_count, tokenizer.brace_depth))
    return tokens, counts


def scans(text, settings, tmp_path):
    """(name, tokens, counts after each token or None, line count and brace depth at the end)
    of every way the module tokenizes `text`."""
    as_str = text.decode("utf-8", "surrogateescape")
    yield "tokenize(bytes)", karvelo.tokenize(text, **settings), None, None
    yield "tokenize(str)", karvelo.tokenize(as_str, **settings), None, None
    path = tmp_path / "input.c"
    path.write_bytes(text)
    for way, tokenizer in (("Tokenizer(bytes)", karvelo.Tokenizer(text, **settings)),
                           ("Tokenizer(str)", karvelo.Tokenizer(as_str, **settings)),
                           ("tokenize_file", karvelo.tokenize_file(path, **settings))):
        tokens, counts = taken_one_by_one(tokenizer)
        yield way, tokens, counts, (tokenizer.line_count, tokenizer.brace_depth)


def assert_counts_follow_each_token(text, tokens, counts):
    depth = 0
    for token, after in zip(tokens, counts, strict=True):
        depth += brace_change(token)
        assert after == (text.count(b"\n", 0, token.end_offset), depth), token


@pytest.mark.parametrize("name, text, setting, expected, lines, braces", SCAN_TABLE, ids=[r[0] for r in SCAN_TABLE])
def test_scan_table(name, text, setting, expected, lines, braces, tmp_path):
    settings, _ = setting
    for way, tokens, counts, at_end in scans(text, settings, tmp_path):
        assert [render(t) for t in tokens] == expected, way
        for token in tokens:
            assert text_bytes(token) == text[token.offset:token.end_offset], (way, token)
            assert isinstance(token.text, str) == way.endswith("(str)"), (way, token)
        if counts is not None:
            assert_counts_follow_each_token(text, tokens, counts)
            assert at_end == (lines, braces), way


@pytest.mark.parametrize("name, text, setting", [r[:3] for r in SCAN_TABLE if r[2][1] is not None],
                         ids=[r[0] for r in SCAN_TABLE if r[2][1] is not None])
def test_scan_table_against_the_command(name, text, setting, tokenize_command, tmp_path):
    settings, options = setting
    path = tmp_path / "input.c"
    path.write_bytes(text)
    tokens = karvelo.tokenize(text, **settings)
    mine = [(*t.start, t.offset, t.kind.value, t.text) for t in tokens]
    assert mine == command_json_tokens(tokenize_command, [*options, path])
    counts = command_counts(tokenize_command, [*options, path])[str(path)]
    scan = karvelo.tokenize_file(path, **settings)
    assert sum(1 for _ in scan) == counts["tokens"]
    assert (scan.line_count, scan.brace_depth) == (counts["lines"], counts["brace_depth"])


# Valid UTF-8 of one to four bytes, and every kind of byte that is not: stray
# continuations, overlong forms, surrogates, code points past U+10FFFF,
# truncated sequences, 0xFE and 0xFF; in words' neighbourhood, literals and comments.
AWKWARD_BYTES = (b'caf\xc3\xa9 = "\xe2\x82\xac\xf0\x9f\x98\x80"; \x80x \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80\n'
                 b'/* \xe2\x82 */ y\xe2 "\xf0\x9f\x98" \xfe\xff; \'\xff\' // \x00\x01\x7f\n\xc3')


@pytest.mark.parametrize("settings", [{}, {"comments": True}])
def test_str_and_bytes_give_the_same_tokens_and_every_byte_round_trips(settings):
    as_str = AWKWARD_BYTES.decode("utf-8", "surrogateescape")
    from_bytes = karvelo.tokenize(AWKWARD_BYTES, **settings)
    from_str = karvelo.tokenize(as_str, **settings)
    assert len(from_bytes) == len(from_str) > 10
    for b, s in zip(from_bytes, from_str):
        assert (b.kind, b.start, b.end, b.offset, b.end_offset, b.complete) == \
               (s.kind, s.start, s.end, s.offset, s.end_offset, s.complete)
        assert type(b.text) is bytes and type(s.text) is str
        assert b.text == AWKWARD_BYTES[b.offset:b.end_offset]
        assert s.text.encode("utf-8", "surrogateescape") == b.text
    gaps_and_tokens = []
    at = 0
    for token in from_bytes:
        gaps_and_tokens += [AWKWARD_BYTES[at:token.offset], token.text]
        at = token.end_offset
    assert b"".join(gaps_and_tokens) + AWKWARD_BYTES[at:] == AWKWARD_BYTES


def test_str_positions_are_in_bytes_of_utf8():
    tokens = karvelo.tokenize("é → x")
    assert [(t.text, t.start, t.offset, t.end_offset) for t in tokens] == [
        ("é", (1, 1), 0, 2), ("→", (1, 4), 3, 6), ("x", (1, 8), 7, 8)]


def test_a_str_that_utf8_cannot_hold_is_refused():
    with pytest.raises(UnicodeEncodeError):
        karvelo.tokenize("x \ud800 y")


def test_token_is_immutable_readable_picklable_and_compares_by_value():
    token = karvelo.tokenize(b'x "a\nb')[1]
    assert repr(token) == "Token(kind=Kind.LITERAL, text=b'\"a\\nb', start=(1, 3), end=(2, 2), offset=2, complete=False)"
    assert repr(karvelo.tokenize("if")[0]) == "Token(kind=Kind.WORD, text='if', start=(1, 1), end=(1, 3), offset=0)"
    for attribute in ("kind", "text", "start", "end", "offset", "end_offset", "complete"):
        with pytest.raises(AttributeError):
            setattr(token, attribute, None)
    with pytest.raises(AttributeError):
        token.extra = 1
    copy = pickle.loads(pickle.dumps(token))
    assert copy == token and hash(copy) == hash(token) and repr(copy) == repr(token)
    built = karvelo.Token(karvelo.Kind.LITERAL, b'"a\nb', (1, 3), 2, complete=False)
    assert built == token
    assert built != karvelo.Token(karvelo.Kind.LITERAL, b'"a\nb', (1, 3), 2)
    assert karvelo.tokenize("if") != karvelo.tokenize(b"if")
    assert len({*karvelo.tokenize(b"a a"), *karvelo.tokenize(b"a a")}) == 2


def test_kinds_are_the_command_names_and_spans_codes():
    # The kinds' one list, in TokenKind's order from Word on: the spans' codes.
    kinds = json.loads((Path(__file__).resolve().parents[2] / "library" / "tokenizer" / "token_kinds.json")
                       .read_text("utf-8"))["kinds"][1:]
    assert [k.value for k in karvelo.Kind] == [row["name"] for row in kinds]
    assert [k.name for k in karvelo.Kind] == [row["name"].upper() for row in kinds]
    assert [k.value for k in karvelo.Kind][:6] == ["word", "operator", "special", "newline", "literal", "comment"]
    assert all(karvelo.Kind.from_code(k.code) is k for k in karvelo.Kind)
    assert karvelo.Kind.WORD == "word" and str(karvelo.Kind.NEWLINE) == "newline"
    with pytest.raises(ValueError):
        karvelo.Kind.from_code(0)


@pytest.mark.parametrize("settings", [{}, {"comments": True, "mode": "angle"}, {"special": ",", "single_quotes": False}])
def test_spans_are_the_tokens_offsets_and_kinds(settings):
    # Past a MiB, spans() scans in a thread of its own while it fills the arrays.
    data = b"".join(path.read_bytes() for path in headers(40))
    data *= -(-(3 << 20) // len(data))
    tokens = karvelo.tokenize(data, **settings)
    kinds, starts, ends = karvelo.spans(data, **settings)
    assert (kinds.typecode, starts.typecode, ends.typecode) == ("B", "q", "q")
    assert starts.itemsize == ends.itemsize == 8
    assert list(kinds) == [t.kind.code for t in tokens]
    assert list(starts) == [t.offset for t in tokens]
    assert list(ends) == [t.end_offset for t in tokens]
    assert karvelo.spans(data.decode("utf-8", "surrogateescape"), **settings) == (kinds, starts, ends)


@pytest.mark.parametrize("way", ["text", "file"])
def test_counts_are_those_after_the_token_just_returned_all_the_way(way, tmp_path):
    # Thousands of lines, past any batch or block, and a skipped comment
    # after the last token: its newlines count only once the scan has ended.
    text = b"{ a;\n" * 5000 + b"}" + b" /* one\ntwo */ // three\n"
    path = tmp_path / "long.c"
    path.write_bytes(text)
    tokenizer = karvelo.Tokenizer(text) if way == "text" else karvelo.tokenize_file(path)
    assert iter(tokenizer) is tokenizer
    assert (tokenizer.line_count, tokenizer.brace_depth) == (0, 0)
    first = next(tokenizer)
    assert first.text == b"{" and (tokenizer.line_count, tokenizer.brace_depth) == (0, 1)
    rest, counts = taken_one_by_one(tokenizer)
    assert [first, *rest] == karvelo.tokenize(text)
    assert_counts_follow_each_token(text, [first, *rest], [(0, 1), *counts])
    assert counts[-1] == (5000, 4999)
    assert (tokenizer.line_count, tokenizer.brace_depth) == (5002, 4999)
    assert next(tokenizer, None) is None


def test_a_tokens_end_is_the_scanners_even_past_what_the_object_holds_inline(tmp_path):
    # An end more than 65535 lines after the start is kept beside the token.
    text = b'x "' + b"\n" * 70_000 + b'" y\n'
    path = tmp_path / "tall.c"
    path.write_bytes(text)
    for tokens in (karvelo.tokenize(text), list(karvelo.tokenize_file(path))):
        word, literal, last, newline = tokens
        assert (word.end, literal.start, literal.end, last.start, newline.end) == \
               ((1, 2), (1, 3), (70_001, 2), (70_001, 3), (70_002, 1))
        assert pickle.loads(pickle.dumps(literal)).end == (70_001, 2)
        assert repr(literal).endswith("start=(1, 3), end=(70001, 2), offset=2)")


def test_a_token_made_by_hand_ends_where_told_or_where_the_scanner_would():
    made = karvelo.Token(karvelo.Kind.LITERAL, b'"a\nbc"', (3, 4), 5)
    assert made.end == (4, 4) and made == karvelo.tokenize(b'\n\n   "a\nbc"')[-1]
    told = karvelo.Token(karvelo.Kind.WORD, "ab", (1, 1), 0, end=(1, 9))
    assert told.end == (1, 9) and told != karvelo.Token(karvelo.Kind.WORD, "ab", (1, 1), 0)
    assert pickle.loads(pickle.dumps(told)).end == (1, 9)
    for end, error in (((0, 5), ValueError), ((1, 0), ValueError), ("end", TypeError), ((1,), TypeError)):
        with pytest.raises(error):
            karvelo.Token(karvelo.Kind.WORD, "ab", (1, 1), 0, end=end)


LARGEST = 2**63 - 1


@pytest.mark.parametrize("kind, text, start, offset, end, position", [
    ("word", "abc", (1, LARGEST - 3), 0, None, ((1, LARGEST), 3)),
    ("word", b"abc", (1, 1), LARGEST - 3, None, ((1, 4), LARGEST)),
    ("newline", "\n", (LARGEST - 1, 7), 0, None, ((LARGEST, 1), 1)),
    ("literal", '"a\nb"', (LARGEST - 1, LARGEST), 0, None, ((LARGEST, 3), 5)),
    ("word", "abc", (1, LARGEST - 1), 0, (1, LARGEST), ((1, LARGEST), 3)),
    ("word", "abc", (LARGEST, LARGEST), 0, (LARGEST, LARGEST), ((LARGEST, LARGEST), 3)),
])
def test_a_token_made_by_hand_holds_positions_up_to_the_largest_int64(kind, text, start, offset, end, position):
    token = karvelo.Token(kind, text, start, offset, end=end)
    assert (token.start, token.offset) == (start, offset)
    assert (token.end, token.end_offset) == position
    assert pickle.loads(pickle.dumps(token)) == token


@pytest.mark.parametrize("kind, text, start, offset, end, error, message", [
    ("word", "abc", (1, LARGEST - 2), 0, None, OverflowError,
     "a text of 3 bytes from column 9223372036854775805 ends past column 9223372036854775807"),
    ("word", b"abc", (1, 1), LARGEST - 2, None, OverflowError, "ends past offset 9223372036854775807"),
    ("word", b"abc", (1, 1), LARGEST - 2, (1, 9), OverflowError, "ends past offset 9223372036854775807"),
    ("newline", "\n", (LARGEST, 1), 0, None, OverflowError, "a text of 1 byte from line 9223372036854775807 ends past"),
    ("word", "abc", (1, 2**63), 0, None, OverflowError, "start column 9223372036854775808 is out of range"),
    ("word", "abc", (2**70, 1), 0, None, OverflowError, "start line 1180591620717411303424 is out of range"),
    ("word", "abc", (1, 1), 2**64, None, OverflowError, "offset 18446744073709551616 is out of range"),
    ("word", "abc", (1, 1), -2**64, None, OverflowError, "offset -18446744073709551616 is out of range"),
    ("word", "abc", (1, 1), 0, (2**63, 1), OverflowError, "end line 9223372036854775808 is out of range"),
    ("word", "abc", (1, "2"), 0, None, TypeError, "start column is an int, not str"),
    ("word", "abc", (1, 1), 1.0, None, TypeError, "offset is an int, not float"),
    ("word", "abc", (1, 1, 1), 0, None, TypeError, "start is a \\(line, column\\) tuple, not one of 3 items"),
    ("word", "abc", "11", 0, None, TypeError, "start is a \\(line, column\\) tuple, not str"),
])
def test_a_token_made_by_hand_refuses_a_position_it_cannot_hold(kind, text, start, offset, end, error, message):
    with pytest.raises(error, match=message):
        karvelo.Token(kind, text, start, offset, end=end)


def test_the_gil_is_released_while_a_scan_waits_for_input(tmp_path):
    # A reader blocked in the C++ read of a FIFO must let the writer, another
    # Python thread, run; with the GIL held the child would hang.
    script = textwrap.dedent(f"""
        import os, threading, karvelo
        fifo = {str(tmp_path / "fifo")!r}
        os.mkfifo(fifo)
        result = []
        reader = threading.Thread(target=lambda: result.extend(karvelo.tokenize_file(fifo)))
        reader.start()
        with open(fifo, "wb") as writer:
            writer.write(b"a b")
            writer.flush()
            writer.write(b" c")
        reader.join()
        print(" ".join(t.text.decode() for t in result))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.stdout == "a b c\n", done.stderr
