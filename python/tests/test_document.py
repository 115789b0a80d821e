"""karvelo.Document: after any edits its tokens are a fresh scan's, its changes say which tokens changed, and it
refuses what no text holds."""

import copy
import pickle
import random
import zlib

import pytest

import karvelo

SNIPPET = """#include <stdio.h>
/* a block comment
   over lines */
static const char *names[] = { "one", "two\\"s", 'c', u8"\u00e9t\u00e9" };
int main(int argc, char **argv) {  // a line comment \\
   spliced on
\tif (argc > 1 && argv[1][0] == '-') { return -1; }
    auto s = R"x(raw "string"
over lines)x";
    x->y += 3.14e-2 >> 1;\r
}
"""

SETTINGS = [
    {},
    {"blanks": True},
    {"comments": True},
    {"mode": "angle", "single_quotes": False},
    {"special": ",\n"},
    {"language": "c", "blanks": True},
    {"language": "c++"},
    {"language": "c++", "comments": True, "blanks": True},
]


def settings_id(settings):
    return ",".join(f"{key}={value!r}" for key, value in settings.items()) or "defaults"


# What edits put in: pieces that open and close comments, literals and raw
# strings, splice lines, end lines both ways, and characters beyond ASCII.
PIECES = ["a", "_1", " ", "\t", "\n", "\r\n", "/*", "*/", "//", '"', "'", "\\", "\\\n", "{", "}", ";", "->", "<",
          "\u00e9", "\u20ac", 'R"x(', ')x"', "#", "0x1p-3"]


def random_edit(rng, text, longest):
    """A random edit of the str `text`: (start, end, new text), in characters."""
    start = rng.randrange(len(text) + 1)
    end = min(len(text), start + rng.choice([0, 0, 1, 1, 2, 5, longest]))
    new = "".join(rng.choice(PIECES) for _ in range(rng.choice([0, 1, 1, 2, 3])))
    if rng.random() < 0.15:  # a paste of lines, about as long as the longest deletes
        new += (SNIPPET * (longest // len(SNIPPET) + 1))[:rng.randrange(longest)]
    return start, end, new


def described(tokens):
    """Kind, text and places of each token, which a failure then shows."""
    return [(token.kind, token.text, token.start, token.end, token.offset, token.complete) for token in tokens]


def assert_same(tokens, expected):
    if tokens != expected:
        assert described(tokens) == described(expected)


def check_change(before, after, change, shift, line_shift):
    """The tokens before `first` are those from before; the ones past the new ones are those from before, moved."""
    first, removed, inserted = change
    assert len(after) == len(before) - removed + inserted
    assert_same(after[:first], before[:first])
    assert [(token.kind, token.text, token.offset, token.start[0]) for token in after[first + inserted:]] == \
        [(token.kind, token.text, token.offset + shift, token.start[0] + line_shift)
         for token in before[first + removed:]]


def run_edits(text, settings, as_str, steps, seed, longest=40):
    """Edits a document of `text` at random, checking it against a fresh scan after each edit."""
    rng = random.Random(seed)
    doc = karvelo.Document(text if as_str else text.encode(), **settings)
    model = text
    for _ in range(steps):
        start, end, new = random_edit(rng, model, longest)
        offset, length = len(model[:start].encode()), len(model[start:end].encode())
        before = doc.tokens()
        change = doc.replace(offset, length, new if as_str else new.encode())
        assert isinstance(change, karvelo.Change)
        line_shift = new.count("\n") - model[start:end].count("\n")
        model = model[:start] + new + model[end:]
        assert doc.text == (model if as_str else model.encode())
        after = doc.tokens()
        assert_same(after, karvelo.tokenize(doc.text, **doc.settings))
        check_change(before, after, change, len(new.encode()) - length, line_shift)
        assert_same(doc.tokens(change.first, change.first + change.inserted),
                    after[change.first:change.first + change.inserted])
    assert len(doc) == len(model.encode())
    assert doc.line_count == model.count("\n")
    assert doc.token_count == len(doc.tokens())
    return doc


@pytest.mark.parametrize("as_str", [False, True], ids=["bytes", "str"])
@pytest.mark.parametrize("settings", SETTINGS, ids=settings_id)
def test_random_edits_keep_the_tokens_of_a_fresh_scan(settings, as_str):
    run_edits(SNIPPET * 4, settings, as_str, steps=150, seed=zlib.crc32(settings_id(settings).encode()) + as_str)


@pytest.mark.parametrize("settings", [{"blanks": True}, {"language": "c++", "comments": True}], ids=settings_id)
def test_random_edits_of_a_long_text_across_its_blocks(settings):
    """Edits that delete and paste thousands of bytes of a text of several blocks of lines."""
    run_edits(SNIPPET * 200, settings, as_str=False, steps=80, seed=7, longest=20000)


@pytest.mark.parametrize("text", ["", "x", "\n", "/* open", '"open'])
def test_edits_from_a_text_of_nothing_or_almost(text):
    doc = karvelo.Document(text, blanks=True)
    assert doc.tokens() == karvelo.tokenize(text, blanks=True)
    doc.replace(len(doc), 0, "int x;\n")
    doc.replace(0, 0, "/**/")
    doc.replace(0, len(doc), "")
    assert (doc.text, len(doc), doc.token_count, doc.line_count) == ("", 0, 0, 0)
    assert doc.tokens() == karvelo.tokenize("")


def test_a_change_names_the_tokens_an_edit_made():
    doc = karvelo.Document("int a;\nint b;\nint c;\n")
    before = doc.tokens()
    first, removed, inserted = doc.replace(11, 1, "bb")  # b is token 5, after the first line's newline
    assert (first, removed, inserted) == (5, 1, 1)  # that token alone: the others are as they were
    assert [token.text for token in doc.tokens(first, first + inserted)] == ["bb"]
    assert described(doc.tokens()[:first]) == described(before[:first])
    opened = doc.replace(0, 0, "/*")  # the rest is a comment, cut short
    assert opened == (0, len(before), 0)
    assert doc.tokens() == []


def test_tokens_are_a_copy_that_later_edits_leave_alone():
    doc = karvelo.Document(b"alpha beta")
    tokens, part = doc.tokens(), doc.tokens(1)
    doc.replace(0, 5, b"gamma")
    assert [token.text for token in tokens] == [b"alpha", b"beta"]
    assert [token.text for token in part] == [b"beta"]
    assert [token.text for token in doc.tokens()] == [b"gamma", b"beta"]


@pytest.mark.parametrize("start, stop", [
    (None, None), (0, None), (3, None), (None, 4), (2, 5), (-3, None), (-100, 2), (5, 2), (0, 1000), (1000, None),
    (-1, -1),
])
@pytest.mark.parametrize("as_str", [False, True], ids=["bytes", "str"])
def test_tokens_between_bounds_are_a_slice_of_all_of_them(start, stop, as_str):
    text = "\u00e9 = 1;\n  /* x */ b \u20ac= \"\u00fc\";\n"
    doc = karvelo.Document(text if as_str else text.encode(), blanks=True)
    part = doc.tokens(start, stop)
    assert isinstance(part, karvelo.Tokens)
    expected = doc.tokens()[start:stop]
    assert described(part) == described(expected) and part == expected
    assert pickle.loads(pickle.dumps(part)) == part
    # Its tokens' places are the whole text's, and untokenize() puts them there.
    whole = doc.text.encode() if as_str else doc.text
    rebuilt = karvelo.untokenize(part)
    rebuilt = rebuilt.encode() if isinstance(rebuilt, str) else rebuilt
    for token in part:
        text = token.text.encode() if as_str else token.text
        assert whole[token.offset:token.end_offset] == rebuilt[token.offset:token.end_offset] == text


@pytest.mark.parametrize("text", [
    "tabs\tand CRLF\r\nline\r\n",
    "non-ASCII: \u00e9\u20ac\U0001f600 // \u00fc\n\"\u4e2d\u6587\"",
    "bytes that are no UTF-8, escaped: \udcff\udcc3 and a cut \udce2\udc82",
])
def test_str_documents_give_their_text_back(text):
    doc = karvelo.Document(text, blanks=True)
    assert doc.text == text
    assert karvelo.untokenize(doc.tokens()) == text
    assert doc.text_at(0, len(doc)) == text


def test_text_at_is_a_piece_of_the_text():
    text = "int x;\n\u00e9\u20ac\nend"
    data = text.encode()
    doc, raw = karvelo.Document(text), karvelo.Document(data)
    for offset, length in [(0, 0), (0, 3), (4, 100), (len(data), 5), (7, 2), (9, 3)]:
        assert raw.text_at(offset, length) == data[offset:offset + length]
        assert doc.text_at(offset, length) == data[offset:offset + length].decode()


# "a\u00e9\u20ac\U0001f600b": a at 0, \u00e9 at 1-2, \u20ac at 3-5, \U0001f600 at 6-9, b at 10, the end at 11.
INSIDE = {2, 4, 5, 7, 8, 9}


@pytest.mark.parametrize("offset", range(12))
def test_a_str_document_refuses_offsets_inside_a_character(offset):
    text = "a\u00e9\u20ac\U0001f600b"
    doc = karvelo.Document(text)
    if offset in INSIDE:
        with pytest.raises(ValueError, match=f"offset {offset} falls inside a character"):
            doc.replace(offset, 0, "x")
        with pytest.raises(ValueError, match=f"offset {offset} falls inside a character"):
            doc.text_at(offset, 1)
        with pytest.raises(ValueError, match=f"offset {offset} falls inside a character"):
            doc.replace(0, offset, "")  # the end of what it replaces
        assert doc.text == text
    else:
        doc.replace(offset, 0, "x")
        assert doc.text == text.encode()[:offset].decode() + "x" + text.encode()[offset:].decode()
    raw = karvelo.Document(text.encode())  # a bytes document takes any offset
    raw.replace(offset, 0, b"x")
    assert raw.text == text.encode()[:offset] + b"x" + text.encode()[offset:]


def test_a_byte_that_is_no_character_is_one_of_its_own():
    doc = karvelo.Document("\udce9\udcff\udcc3")  # b"\xe9\xff\xc3", escaped
    doc.replace(1, 0, "y")
    doc.replace(3, 0, "z")
    assert doc.text == "\udce9y\udcffz\udcc3"


@pytest.mark.parametrize("call, error, words", [
    (lambda doc: doc.replace(11, 0, "x"), IndexError, r"Document.replace: offset 11 is past the text's end, at 10$"),
    (lambda doc: doc.replace(-1, 0, "x"), IndexError, r"Document.replace: offset -1 is before the text's start$"),
    (lambda doc: doc.replace(2 ** 80, 0, "x"), IndexError, r"offset 1208925819614629174706176 is past the text's end"),
    (lambda doc: doc.replace(-2 ** 80, 0, "x"), IndexError, r"offset -1208925819614629174706176 is before the text's"),
    (lambda doc: doc.replace(0, -2, "x"), ValueError, r"Document.replace: length -2 is negative$"),
    (lambda doc: doc.replace(0, -2 ** 70, "x"), ValueError, r"Document.replace: length -1180591620717411303424 is"),
    (lambda doc: doc.replace("3", 0, "x"), TypeError, r"Document.replace: offset is an int, not str$"),
    (lambda doc: doc.replace(0, 1.0, "x"), TypeError, r"Document.replace: length is an int, not float$"),
    (lambda doc: doc.replace(0, 0, b"x"), TypeError, r"the document's text is str, so the new text is too, not bytes"),
    (lambda doc: doc.replace(0, 0, 42), TypeError, r"Document.replace: text is str or bytes, not int$"),
    (lambda doc: doc.replace(0, 0), TypeError, r"takes offset, length and text, not 2 arguments"),
    (lambda doc: doc.text_at(12, 1), IndexError, r"Document.text_at: offset 12 is past the text's end, at 10$"),
    (lambda doc: doc.text_at(0, -1), ValueError, r"Document.text_at: length -1 is negative$"),
    (lambda doc: doc.tokens("1"), TypeError, r"Document.tokens: start is an int or None, not str$"),
])
def test_refusals_name_what_is_wrong_and_change_nothing(call, error, words):
    doc = karvelo.Document("int x = 1;")
    before = doc.tokens()
    with pytest.raises(error, match=words):
        call(doc)
    assert doc.text == "int x = 1;" and doc.tokens() == before


@pytest.mark.parametrize("length", [7, 8, 2 ** 63, 2 ** 100])
def test_a_length_past_the_end_takes_the_rest_as_a_slice_does(length):
    doc = karvelo.Document(b"int x; y")
    assert doc.text_at(3, length) == b" x; y"
    doc.replace(3, length, b"")
    assert doc.text == b"int" and doc.tokens() == karvelo.tokenize(b"int")


def test_a_bytes_document_takes_only_bytes_like_text():
    doc = karvelo.Document(bytearray(b"ab"))
    doc.replace(1, 0, bytearray(b"+"))
    doc.replace(0, 0, memoryview(b"-"))
    assert doc.text == b"-a+b"
    with pytest.raises(TypeError, match="the document's text is bytes, so the new text is too, not str"):
        doc.replace(0, 0, "x")


@pytest.mark.parametrize("arguments, keywords, error, words", [
    ((42,), {}, TypeError, "source is str or bytes, not int"),
    (("x",), {"max_token_size": 8}, TypeError, "max_token_size"),
    (("x",), {"language": "c", "mode": "angle"}, ValueError, "has its own punctuators"),
    (("x",), {"comments": "yes"}, TypeError, "comments is True or False"),
    (("x",), {"language": "go"}, ValueError, "language is 'generic', 'c' or 'c\\+\\+'"),
])
def test_construction_refuses_bad_text_and_settings(arguments, keywords, error, words):
    with pytest.raises(error, match=words):
        karvelo.Document(*arguments, **keywords)


def test_a_document_that_was_never_built_says_so():
    doc = karvelo.Document.__new__(karvelo.Document)
    assert repr(doc) == "<karvelo.Document without a text>"
    for call in (lambda: doc.text, lambda: len(doc), lambda: doc.replace(0, 0, "x"), lambda: doc.tokens()):
        with pytest.raises(RuntimeError, match="its __init__ did not run"):
            call()


def test_settings_repr_pickle_and_copy():
    doc = karvelo.Document("a\nb /* c */", comments=True, special=bytearray(b";\n"))
    assert doc.settings == {"mode": "default", "special": b";\n", "single_quotes": True, "comments": True,
                            "language": "generic", "blanks": False}
    doc.settings["comments"] = False  # a copy
    assert doc.settings["comments"] is True
    assert repr(doc) == "<karvelo.Document of 11 bytes, 1 line, 4 tokens>"
    for made in (pickle.loads(pickle.dumps(doc)), copy.copy(doc), copy.deepcopy(doc)):
        assert made is not doc and made.text == doc.text and made.settings == doc.settings
        assert made.tokens() == doc.tokens()
        made.replace(0, 1, "z")
        assert doc.text == "a\nb /* c */"
