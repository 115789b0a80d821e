"""Errors as Python exceptions, and files read as they stream."""

import errno
import os
import pickle
import subprocess
import sys
import textwrap

import pytest

import karvelo
from conftest import headers


@pytest.mark.parametrize("path, error, code", [
    ("missing.c", FileNotFoundError, errno.ENOENT),
    (".", IsADirectoryError, errno.EISDIR),
])
def test_a_file_that_cannot_be_opened_raises_oserror_with_errno_and_name(path, error, code, tmp_path):
    name = str(tmp_path / path)
    with pytest.raises(error) as raised:
        karvelo.tokenize_file(name)
    assert (raised.value.errno, raised.value.filename) == (code, name)


def test_a_read_error_raises_oserror_after_the_tokens_before_it():
    # Reading /proc/self/mem at offset 0 fails with EIO on Linux.
    tokenizer = karvelo.tokenize_file("/proc/self/mem")
    with pytest.raises(OSError) as raised:
        list(tokenizer)
    assert (raised.value.errno, raised.value.filename) == (errno.EIO, "/proc/self/mem")
    assert next(tokenizer, None) is None


@pytest.mark.parametrize("settings, error, message", [
    ({"mode": "square"}, ValueError, "mode is 'default' or 'angle', not 'square'"),
    ({"mode": "angle", "special": ","}, ValueError, "not both"),
    ({"special": 44}, TypeError, "special is a str or bytes"),
    ({"max_token_size": 0}, ValueError, "positive number of bytes or None, not 0"),
    ({"max_token_size": -5}, ValueError, "not -5"),
    ({"max_token_size": "8"}, TypeError, "max_token_size is a number of bytes"),
    ({"max_token_size": True}, TypeError, "max_token_size is a number of bytes"),
    ({"max_token_size": 2**64}, OverflowError, "max_token_size is at most 18446744073709551615 bytes, not 18446744073709551616"),
    ({"max_token_size": 2**70}, OverflowError, "max_token_size is at most 18446744073709551615 bytes, not 1180"),
    ({"single_quotes": "no"}, TypeError, "single_quotes is True or False, not str"),
    ({"single_quotes": 0}, TypeError, "single_quotes is True or False, not int"),
    ({"single_quotes": None}, TypeError, "single_quotes is True or False, not NoneType"),
    ({"comments": "no"}, TypeError, "comments is True or False, not str"),
    ({"comments": 1}, TypeError, "comments is True or False, not int"),
])
def test_a_bad_setting_raises_before_any_scan(settings, error, message, tmp_path):
    path = tmp_path / "a.c"
    path.write_bytes(b"a")
    for call in (karvelo.tokenize, karvelo.spans, karvelo.Tokenizer, lambda _, **s: karvelo.tokenize_file(path, **s)):
        with pytest.raises(error, match=message):
            call(b"a", **settings)


def test_the_largest_size_limit_is_as_good_as_none():
    text = b'a "' + b"q" * 100_000 + b'" b'
    assert karvelo.tokenize(text, max_token_size=2**64 - 1) == karvelo.tokenize(text)


@pytest.mark.parametrize("source", [None, 42, ["a"]])
def test_a_source_is_str_or_bytes(source):
    with pytest.raises(TypeError, match="source is str or bytes"):
        karvelo.tokenize(source)


def test_a_token_over_the_size_limit_raises_token_too_long_wherever_it_is_scanned(tmp_path):
    text = b"ab cdef\n\"xyzw\" ok"
    path = tmp_path / "long.c"
    path.write_bytes(text)
    message = "token at 2:1 longer than 5 bytes"
    assert issubclass(karvelo.TokenTooLong, ValueError)
    assert [t.text for t in karvelo.tokenize(text, max_token_size=6)] == [b"ab", b"cdef", b"\n", b'"xyzw"', b"ok"]
    # Where the token begins is data too, and stays so through pickling.
    where = (2, 1, 8)
    for call in (karvelo.tokenize, karvelo.spans):
        with pytest.raises(karvelo.TokenTooLong, match=message) as raised:
            call(text, max_token_size=5)
        assert (raised.value.line, raised.value.column, raised.value.offset) == where
        copy = pickle.loads(pickle.dumps(raised.value))
        assert (str(copy), copy.line, copy.column, copy.offset) == (message, *where)
    with pytest.raises(karvelo.TokenTooLong, match="token at 400002:1 longer than 5 bytes") as raised:
        karvelo.spans(b"abc\n" * 400_000 + text, max_token_size=5)
    assert (raised.value.line, raised.value.column, raised.value.offset) == (400_002, 1, 1_600_008)
    for tokenizer in (karvelo.Tokenizer(text, max_token_size=5), karvelo.tokenize_file(path, max_token_size=5)):
        assert [next(tokenizer).text for _ in range(3)] == [b"ab", b"cdef", b"\n"]
        with pytest.raises(karvelo.TokenTooLong, match=message) as raised:
            next(tokenizer)
        assert (raised.value.line, raised.value.column, raised.value.offset) == where


def test_a_tokenizer_whose_init_did_not_run_says_so():
    tokenizer = karvelo.Tokenizer.__new__(karvelo.Tokenizer)
    assert repr(tokenizer) == "<karvelo.Tokenizer without a source>"
    assert (tokenizer.line_count, tokenizer.brace_depth) == (0, 0)
    with pytest.raises(RuntimeError, match="has no source: its __init__ did not run"):
        next(tokenizer)


def test_tokenize_file_gives_what_tokenize_gives_for_the_same_bytes():
    for path in headers(12):
        data = path.read_bytes()
        for settings in ({}, {"comments": True}):
            from_file = karvelo.tokenize_file(path, **settings)
            assert list(from_file) == karvelo.tokenize(data, **settings), path
            assert from_file.line_count == data.count(b"\n")


def test_tokenize_file_streams_256_mib_in_under_64_mib(tmp_path):
    # One MiB of text, its tokens known from tokenize(), written 256 times;
    # it ends with a newline and starts with a word, so the copies do not
    # join. A literal of 300 KiB makes the tokenizer's buffer grow.
    unit = b'struct s { int a; };  /* note */ x = "%s";\n' % (b"q" * 300_000)
    comment = b"/* " + b"skipped " * 12 + b"*/"
    lines = [b"word_%d += f(%d); %s\n" % (i, i, comment) for i in range(5_000)]
    piece = unit + b"".join(lines)
    piece += b"y" * ((1 << 20) - len(piece) - 1) + b"\n"
    assert len(piece) == 1 << 20
    path = tmp_path / "big.c"
    with open(path, "wb") as out:
        for _ in range(256):
            out.write(piece)
    expected = (256 * len(karvelo.tokenize(piece)), 256 * piece.count(b"\n"))
    script = textwrap.dedent(f"""
        import karvelo
        tokens = karvelo.tokenize_file({str(path)!r})
        count = longest = 0
        for token in tokens:
            count += 1
            longest = max(longest, len(token.text))
        peak = [l for l in open("/proc/self/status") if l.startswith("VmHWM:")][0].split()[1]
        print(count, tokens.line_count, longest, int(peak) * 1024)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    count, lines, longest, peak = map(int, done.stdout.split())
    assert (count, lines) == expected
    assert longest > 300_000
    assert peak < 64 << 20, f"peak memory {peak / (1 << 20):.1f} MiB"
