"""blanks=True: tokens that hold every byte of the text, in every language, and untokenize() of any tokens."""

import re

import pytest

import karvelo
from test_tokens import SCAN_TABLE

LANGUAGES = ["generic", "c", "c++"]
# The settings the C and C++ rules refuse.
GENERIC_ONLY = ("mode", "special", "single_quotes")

# Line ends of every kind, splices, tabs, NULs, UTF-8 and bytes that are not UTF-8.
AWKWARD_TEXTS = [
    b"",
    b"   ",
    b"\n\n\n",
    b"int x;\r\nint y;\r\n",
    b"a = 1;\r\n\r\n  \tb = 2;",
    b"s = \"\xc3\xa9t\xc3\xa9\";\r\n/* \xe2\x82\xac */ x",
    b"// line \\\r\n more\r\nnext",
    b"a \\\r\n b \\\n c",
    b"x\r\ry\r",
    b"\tx\x00 y\x0b\x0c;",
    b"bad \xff\xfe utf-8 \xc3",
    b"/* open comment\r\n to the end",
    b"\"open literal\r\n",
    b"R\"d(raw\r\n)d\" 'c' u8\"\xf0\x9f\x98\x80\"",
    b"#define A(x) \\\n  ((x) + 1)\n",
]

SPLICE = re.compile(rb"\\\r?\n")


def settings_for(keywords, language):
    """The row's settings in `language`: the generic rules' own ones only there."""
    if language == "generic":
        return dict(keywords)
    return {key: value for key, value in keywords.items() if key not in GENERIC_ONLY} | {"language": language}


def as_given(data, as_str):
    return data.decode("utf-8", "surrogateescape") if as_str else data


def text_bytes(token):
    text = token.text
    return text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")


def check_lossless(data, settings, as_str):
    """Checks that the scan with blanks tiles `data` and that its other tokens are the scan's without it."""
    source = as_given(data, as_str)
    lossless = karvelo.tokenize(source, blanks=True, **settings)
    assert all(isinstance(token.text, str if as_str else bytes) for token in lossless)
    assert b"".join(text_bytes(token) for token in lossless) == data
    ends = [0] + [token.end_offset for token in lossless]
    assert [token.offset for token in lossless] == ends[:-1]
    starts = [(1, 1)] + [token.end for token in lossless]
    assert [token.start for token in lossless] == starts[:-1]
    # Comments come back under blanks whether or not they were asked for.
    shown = {karvelo.Kind.BLANK} if settings.get("comments") else {karvelo.Kind.BLANK, karvelo.Kind.COMMENT}
    assert [token for token in lossless if token.kind not in shown] == \
        [token for token in karvelo.tokenize(source, **settings) if token.kind not in shown]
    for token in lossless:
        if token.kind == karvelo.Kind.BLANK:
            unspliced = text_bytes(token) if settings.get("language", "generic") == "generic" \
                else SPLICE.sub(b"", text_bytes(token))
            assert token.text and b"\n" not in unspliced[:-1], token
    assert karvelo.untokenize(lossless) == source
    # A list with no token in it cannot tell str from bytes.
    assert karvelo.untokenize(list(lossless)) == (source if len(lossless) else b"")
    return lossless


@pytest.mark.parametrize("language", LANGUAGES)
@pytest.mark.parametrize("as_str", [False, True], ids=["bytes", "str"])
@pytest.mark.parametrize("name, data, setting, tokens, lines, braces", SCAN_TABLE, ids=[row[0] for row in SCAN_TABLE])
def test_scan_table_with_blanks_is_lossless(name, data, setting, tokens, lines, braces, language, as_str):
    keywords, _ = setting
    check_lossless(data, settings_for(keywords, language), as_str)


@pytest.mark.parametrize("language", LANGUAGES)
@pytest.mark.parametrize("as_str", [False, True], ids=["bytes", "str"])
@pytest.mark.parametrize("comments", [False, True], ids=["skipped", "comments"])
@pytest.mark.parametrize("data", AWKWARD_TEXTS)
def test_awkward_texts_with_blanks_are_lossless(data, comments, as_str, language):
    check_lossless(data, {"comments": comments, "language": language}, as_str)


@pytest.mark.parametrize("language", LANGUAGES)
def test_every_entry_point_takes_blanks(language, tmp_path):
    data = b"a /* c */ b\r\n\t// d\n  'x' \"\xc3\xa9\"\n"
    expected = karvelo.tokenize(data, blanks=True, language=language)
    assert karvelo.Kind.BLANK in {token.kind for token in expected}
    assert list(karvelo.Tokenizer(data, blanks=True, language=language)) == expected
    path = tmp_path / "a.c"
    path.write_bytes(data)
    assert list(karvelo.tokenize_file(path, blanks=True, language=language)) == expected
    kinds, starts, ends = karvelo.spans(data, blanks=True, language=language)
    assert list(zip(kinds, starts, ends)) == [(token.kind.code, token.offset, token.end_offset) for token in expected]
    assert karvelo.Document(data, blanks=True, language=language).tokens() == expected


@pytest.mark.parametrize("value", ["yes", 1, None])
def test_blanks_takes_only_a_bool(value):
    with pytest.raises(TypeError, match="blanks is True or False"):
        karvelo.tokenize("x", blanks=value)
    with pytest.raises(TypeError, match="blanks is True or False"):
        karvelo.Document("x", blanks=value)


# ---- untokenize -------------------------------------------------------------------


def place(data, offset):
    """(line, column) of byte `offset` of `data`, both from 1, the column in bytes."""
    before = data[:offset]
    return before.count(b"\n") + 1, offset - (before.rfind(b"\n") + 1) + 1


@pytest.mark.parametrize("as_str", [False, True], ids=["bytes", "str"])
@pytest.mark.parametrize("name, data, setting, tokens, lines, braces", SCAN_TABLE, ids=[row[0] for row in SCAN_TABLE])
def test_untokenize_puts_each_token_of_a_lossy_scan_at_its_place(name, data, setting, tokens, lines, braces, as_str):
    keywords, _ = setting
    scanned = karvelo.tokenize(as_given(data, as_str), **keywords)
    rebuilt = karvelo.untokenize(scanned)
    assert type(rebuilt) is (str if as_str else bytes)
    assert karvelo.untokenize(iter(list(scanned))) == (rebuilt if len(scanned) else b"")
    rebuilt = rebuilt.encode("utf-8", "surrogateescape") if as_str else rebuilt
    for token in scanned:
        assert rebuilt[token.offset:token.end_offset] == text_bytes(token), token
        assert place(rebuilt, token.offset) == token.start, token
    # What was dropped became spaces and the newlines it held.
    gaps = bytearray(rebuilt)
    for token in scanned:
        gaps[token.offset:token.end_offset] = b"\0" * (token.end_offset - token.offset)
    assert set(gaps) <= {0, ord(" "), ord("\n")}


@pytest.mark.parametrize("language, text, expected", [
    # " /* c */ " and "lines */ " are 9 bytes each, "  /* two" is 8.
    ("generic", "int  x; /* c */ y\n\n  /* two\nlines */ z",
     "int  x;" + " " * 9 + "y\n\n" + " " * 8 + "\n" + " " * 9 + "z"),
    ("generic", "a\t\tb\r\n", "a  b \n"),
    ("c", "a \nb", "a \nb"),
    ("c", "a /* x */\n  b", "a" + " " * 8 + "\n  b"),
    ("c++", "x // c\r\ny", "x      \ny"),
    ("c++", "#define A \\\n  1\n", "#define A  \n  1"),
])
def test_untokenize_of_a_lossy_scan_keeps_each_token_in_its_place(language, text, expected):
    assert karvelo.untokenize(karvelo.tokenize(text, language=language)) == expected


@pytest.mark.parametrize("tokens, expected", [
    (karvelo.tokenize(""), ""),
    (karvelo.tokenize(b""), b""),
    (karvelo.tokenize("  ", blanks=False), ""),
    ([], b""),
    (iter(()), b""),
])
def test_untokenize_of_no_tokens(tokens, expected):
    rebuilt = karvelo.untokenize(tokens)
    assert type(rebuilt) is type(expected) and rebuilt == expected


WORD_STR = karvelo.Token("word", "a", (1, 1), 0)
WORD_BYTES = karvelo.Token("word", b"b", (1, 3), 2)


@pytest.mark.parametrize("tokens, words", [
    (42, "an iterable of Token, not int"),
    ("a b", "an iterable of Token, not str"),
    (b"a b", "an iterable of Token, not bytes"),
    ([WORD_STR, "b"], r"Token objects, not str \(item 1\)"),
    ([None], r"Token objects, not NoneType \(item 0\)"),
    ([WORD_STR, WORD_BYTES], "item 1's text is bytes, the ones before it str"),
    ([WORD_BYTES, karvelo.Token("word", "c", (1, 5), 4)], "item 1's text is str, the ones before it bytes"),
])
def test_untokenize_refuses_what_is_no_tokens_of_one_source(tokens, words):
    with pytest.raises(TypeError, match=words):
        karvelo.untokenize(tokens)


def test_untokenize_refuses_tokens_out_of_order():
    later, earlier = karvelo.tokenize("a b")[1], karvelo.tokenize("a b")[0]
    with pytest.raises(ValueError, match=r"token 1 starts at \(1, 1\), before the end \(1, 4\)"):
        karvelo.untokenize([later, earlier])


def test_untokenize_takes_line_and_column_over_an_offset_that_disagrees():
    tokens = [karvelo.Token("word", "a", (1, 1), 0), karvelo.Token("word", "b", (2, 3), 0),
              karvelo.Token("word", "c", (2, 5), 100)]
    assert karvelo.untokenize(tokens) == "a\n  b c"
