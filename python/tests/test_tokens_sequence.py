"""tokenize()'s Tokens: the packed tokens give back what the scanner said, and behave as the list they replace."""

import collections.abc
import copy
import pickle
import sys
import tracemalloc

import pytest

import karvelo
from conftest import headers
from test_tokens import AWKWARD_BYTES, SCAN_TABLE

# A block holds 4096 tokens, each number in the fewest bytes that its
# block's spread of that number needs; these texts put each number on
# either side of one, two and four bytes, and across blocks.
WIDE_TEXTS = {
    "one token": b"x",
    "blocks and a short last one": b"ab = f(c, 12);\n" * 1500,
    "columns past a byte": b"a" + b" " * 254 + b"b" + b" c" * 300,
    "columns past two bytes": b"a" + b" " * 70_000 + b"b c\nd",
    "a token longer than two bytes hold": b'a "' + b"q" * 70_000 + b'" b',
    "ends 300 lines on": b'x "' + b"\n" * 300 + b'" y',
    "ends 70000 lines on": b'x /*' + b"\n" * 70_000 + b"*/ y",
    "lines past two bytes within a block": b"a\n" * 70_000,
    "an incomplete last token": b'a b "open\n\n',
    "awkward bytes": AWKWARD_BYTES,
    **{name: text for name, text, *_ in SCAN_TABLE},
}


def fields(token):
    return (token.kind, token.text, token.start, token.end, token.offset, token.end_offset, token.complete)


@pytest.mark.parametrize("settings", [{}, {"comments": True}, {"mode": "angle", "single_quotes": False}])
@pytest.mark.parametrize("name", WIDE_TEXTS)
def test_each_token_is_the_one_the_scanner_hands_out(name, settings):
    data = WIDE_TEXTS[name]
    for source in (data, data.decode("utf-8", "surrogateescape")):
        packed = karvelo.tokenize(source, **settings)
        one_by_one = list(karvelo.Tokenizer(source, **settings))
        assert type(packed) is karvelo.Tokens
        assert len(packed) == len(one_by_one)
        assert [fields(t) for t in packed] == [fields(t) for t in one_by_one]
        assert packed == one_by_one


def test_headers_give_the_scanners_tokens_across_many_blocks():
    data = b"".join(path.read_bytes() for path in headers(40))
    for settings in ({}, {"comments": True}):
        packed = karvelo.tokenize(data, **settings)
        assert len(packed) > 3 * 4096
        assert [fields(t) for t in packed] == [fields(t) for t in karvelo.Tokenizer(data, **settings)]


@pytest.fixture(scope="module")
def tokens():
    """Tokens of three blocks and a bit, and the list of the same tokens made one by one."""
    data = b"".join(b"w%d = f(%d);\n" % (i, i) for i in range(1800))
    packed = karvelo.tokenize(data)
    assert 3 * 4096 < len(packed) < 4 * 4096
    return packed, list(karvelo.Tokenizer(data))


class Index:
    """An integer that only __index__ makes one."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("index", [0, 1, 4095, 4096, 4097, 12287, 12288, -1, -2, -4096, -4097, "last", "-len",
                                   Index(4096), Index(-3)])
def test_indexing_from_either_end_across_blocks(tokens, index):
    packed, expected = tokens
    index = {"last": len(expected) - 1, "-len": -len(expected)}.get(index, index)
    assert packed[index] == expected[index]
    assert fields(packed[index]) == fields(expected[index])


@pytest.mark.parametrize("index, error", [("len", IndexError), ("-len-1", IndexError), (2**100, IndexError),
                                          (-2**100, IndexError), ("1", TypeError), (1.0, TypeError),
                                          (None, TypeError)])
def test_an_index_out_of_range_or_of_the_wrong_type_raises_as_for_a_list(tokens, index, error):
    packed, expected = tokens
    index = {"len": len(expected), "-len-1": -len(expected) - 1}.get(index, index)
    with pytest.raises(error):
        expected[index]
    with pytest.raises(error):
        packed[index]


@pytest.mark.parametrize("part", [slice(None), slice(None, None, 2), slice(None, None, -1), slice(10, 3),
                                  slice(-5, None), slice(4090, 4100), slice(1, 10**30), slice(-10**30, 3),
                                  slice(None, None, -4097), slice(4096, 8192, 1000), slice(5, 5),
                                  slice(Index(2), Index(9), Index(3))])
def test_a_slice_is_the_list_a_list_would_give(tokens, part):
    packed, expected = tokens
    got = packed[part]
    assert type(got) is list
    assert got == expected[part]


def test_a_slice_step_of_zero_raises_as_for_a_list(tokens):
    packed, _ = tokens
    with pytest.raises(ValueError, match="slice step cannot be zero"):
        packed[::0]


def test_iteration_reversal_and_truth(tokens):
    packed, expected = tokens
    assert list(packed) == expected
    assert list(reversed(packed)) == expected[::-1]
    first, second = iter(packed), iter(packed)
    assert next(first) == expected[0] and next(first) == expected[1] and next(second) == expected[0]
    assert first.__length_hint__() == len(expected) - 2
    rest = list(first)
    assert rest == expected[2:] and next(first, None) is None and first.__length_hint__() == 0
    assert bool(packed) and not karvelo.tokenize(b"   ") and len(karvelo.tokenize(b"")) == 0
    assert list(karvelo.tokenize(b"")) == []


def test_in_index_and_count_find_each_token_where_it_is(tokens):
    packed, expected = tokens
    for at in (0, 4095, 4096, len(expected) - 1):
        token = expected[at]
        assert token in packed
        assert packed.index(token) == at and packed.count(token) == 1
        assert packed.index(token, at) == at and packed.index(token, -len(expected), 10**30) == at
        with pytest.raises(ValueError, match="is not in the tokens"):
            packed.index(token, at + 1)
        with pytest.raises(ValueError, match="is not in the tokens"):
            packed.index(token, 0, at)
    # Equal numbers but another text, kind, or whether its text is str: not there.
    word = expected[0]
    for other in (karvelo.Token(word.kind, b"zz", word.start, word.offset, end=word.end),
                  karvelo.Token(karvelo.Kind.OPERATOR, word.text, word.start, word.offset),
                  karvelo.Token(word.kind, word.text.decode(), word.start, word.offset)):
        assert other not in packed and packed.count(other) == 0
    assert "w0" not in packed and None not in packed and packed.count(word.text) == 0
    with pytest.raises(ValueError):
        packed.index(None)


def test_equality_is_a_lists_token_by_token(tokens):
    packed, expected = tokens
    data = b"".join(b"w%d = f(%d);\n" % (i, i) for i in range(1800))
    assert packed == expected and expected == packed and not packed != expected
    assert packed == karvelo.tokenize(bytes(bytearray(data)))  # another bytes object, the same text
    assert packed != expected[:-1] and packed != expected + expected[:1]
    assert packed != [*expected[:-1], expected[0]]
    assert packed != karvelo.tokenize(data.decode())  # texts of str against texts of bytes
    assert packed != karvelo.tokenize(data.replace(b"w1799", b"w1798"))
    assert packed != tuple(expected) and packed != "tokens"
    assert karvelo.tokenize(b"") == [] and karvelo.tokenize(b"") == karvelo.tokenize("")
    with pytest.raises(TypeError):
        packed < expected  # noqa: B015


def test_adding_tokens_gives_the_list_that_adding_lists_gives(tokens):
    packed, expected = tokens
    other = karvelo.tokenize(b"tail;")
    for left, right, total in [(packed, other, expected + list(other)), (other, packed, list(other) + expected),
                               (packed, expected[:2], expected + expected[:2]), (expected[:2], packed, expected[:2] + expected),
                               (packed, [], expected)]:
        added = left + right
        assert type(added) is list and added == total
    with pytest.raises(TypeError):
        packed + (1,)  # noqa: B018
    with pytest.raises(TypeError):
        packed + 1  # noqa: B018
    joined = karvelo.tokenize(b"a")
    joined += [1]
    assert joined == [*karvelo.tokenize(b"a"), 1] and type(joined) is list


def test_it_is_an_immutable_unhashable_sequence_as_shown_as_a_list(tokens):
    packed, expected = tokens
    assert isinstance(packed, collections.abc.Sequence)
    assert repr(packed[:3]) == repr(expected[:3]) and repr(karvelo.tokenize(b"a;")) == repr(
        list(karvelo.tokenize(b"a;")))
    with pytest.raises(TypeError):
        packed[0] = expected[1]
    with pytest.raises(TypeError):
        del packed[0]
    with pytest.raises(TypeError):
        hash(packed)
    with pytest.raises(TypeError, match="made by karvelo.tokenize"):
        karvelo.Tokens()
    assert copy.copy(packed) is packed and copy.deepcopy(packed) is packed


def test_a_token_outlives_the_tokens_it_came_from():
    packed = karvelo.tokenize("é → x".encode() * 3)
    token = packed[-1]
    del packed
    assert token.text == b"x" and token.offset == 23


@pytest.mark.parametrize("name", ["blocks and a short last one", "columns past two bytes", "ends 70000 lines on",
                                  "awkward bytes", "EmptyText"])
def test_pickling_gives_the_same_tokens_back(name):
    data = WIDE_TEXTS[name]
    for source in (data, data.decode("utf-8", "surrogateescape")):
        packed = karvelo.tokenize(source, comments=True)
        again = pickle.loads(pickle.dumps(packed))
        assert type(again) is karvelo.Tokens
        assert again == packed and [fields(t) for t in again] == [fields(t) for t in packed]


def test_a_damaged_pickled_state_is_refused_not_read_past():
    packed = karvelo.tokenize(b"ab = f(c, 12);\n" * 600)
    rebuild, (source, text_is_str, state) = packed.__reduce__()
    assert rebuild(source, text_is_str, state) == packed
    for damaged_source, damaged_state, why in [
        (source, state[:-1], "cut short"),
        (source, state + b"\0", "cut short"),
        (source[:-3], state, "outside its source"),
        (source, bytes([3]) + state[1:], "byte order"),
        (source, state[:1] + (len(packed) + 1).to_bytes(8, sys.byteorder) + state[9:], "another number of tokens"),
    ]:
        with pytest.raises(ValueError, match=f"not the state of a karvelo.Tokens: .*{why}"):
            rebuild(damaged_source, text_is_str, damaged_state)


@pytest.mark.parametrize("way", ["bytes", "str"])
def test_tokens_of_8_mib_take_well_under_three_times_the_text(way):
    # Over 8 MiB the scan runs without the GIL, into memory that tracemalloc
    # sees; for a str it also keeps the text's UTF-8 encoding.
    data = b"".join(path.read_bytes() for path in headers(40))
    data = (data * -(-(8 << 20) // len(data)))[:8 << 20]
    data = data[:data.rindex(b"\n") + 1]
    source = data if way == "bytes" else data.decode("utf-8", "surrogateescape")
    tracemalloc.start()
    try:
        packed = karvelo.tokenize(source)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert len(packed) > 500_000
    assert peak < 3 * len(data), f"{peak / len(data):.2f} times the text"
    assert sys.getsizeof(packed) < 2 * len(data)
    assert packed == list(karvelo.Tokenizer(source))
