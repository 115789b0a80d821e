"""Karvelo's tokenizer for C-like source text.

Splits text into words (identifiers and numbers: runs of ASCII letters, digits
and '_'), operator runs ("->", "+="), special characters (by default
"()[]{};." and the newline), quoted literals and, when asked for, comments,
exactly as the C++ library and the karvelo-tokenize command do:

    >>> import karvelo
    >>> [t.text for t in karvelo.tokenize("if (x->n >= 2) {")]
    ['if', '(', 'x', '->', 'n', '>=', '2', ')', '{']

Positions count lines and columns from 1, columns and offsets in bytes (of
the UTF-8 encoding, for a str source). tokenize() gives a sequence of Token,
Tokenizer the same one at a time, tokenize_file() streams a file of any size,
and spans() gives three arrays and no object per token for big inputs.
karvelo.dask runs the same over many files on a Dask cluster.
"""

import collections.abc
import enum
import os
from array import array
from typing import NamedTuple

from . import _karvelo
from ._karvelo import Token, Tokens

__all__ = ["Kind", "Spans", "Token", "TokenTooLong", "Tokenizer", "Tokens", "spans", "tokenize", "tokenize_file"]
__version__ = _karvelo.__version__


class _Kind(str, enum.Enum):
    """A token's kind; its value is the name karvelo-tokenize prints.

    Kind is a str, so ``token.kind == "word"`` holds for a word. ``code`` is the
    number spans() stores for the kind. Its members are the tokenizer's kinds,
    from library/tokenizer/token_kinds.json: WORD, OPERATOR, SPECIAL, NEWLINE,
    LITERAL, COMMENT and the kinds of the C and C++ rules.
    """

    def __str__(self):
        return self.value

    def __format__(self, fmt):
        return format(self.value, fmt)

    @property
    def code(self):
        """The kind's number in spans()'s kinds column: 1 (word) and up, in the order of Kind."""
        return _CODES[self]

    @classmethod
    def from_code(cls, code):
        """The kind whose number in spans()'s kinds column is ``code``."""
        if isinstance(code, int) and 1 <= code <= len(_KINDS):
            return _KINDS[code - 1]
        raise ValueError(f"no token kind has the code {code!r}")


Kind = _Kind("Kind", [(name.upper(), name) for name in _karvelo.KIND_NAMES], module=__name__, qualname="Kind")
Kind.__doc__ = _Kind.__doc__
_KINDS = tuple(Kind)
_CODES = {kind: code for code, kind in enumerate(_KINDS, start=1)}


class TokenTooLong(ValueError):
    """A token was longer than max_token_size; the message says where it starts.

    ``line`` and ``column`` (from 1) and ``offset`` (from 0, in bytes) say it too,
    as numbers.
    """

    def __init__(self, message, line=None, column=None, offset=None):
        super().__init__(message)
        self.line = line
        self.column = column
        self.offset = offset

    def __reduce__(self):
        return type(self), (self.args[0], self.line, self.column, self.offset)


_karvelo.register_python_types(_KINDS, TokenTooLong)
collections.abc.Sequence.register(Tokens)


class Spans(NamedTuple):
    """The tokens of spans() as three columns of equal length."""

    kinds: array  # array('B'): Kind.code of each token
    starts: array  # array('q'): offset of each token's first byte
    ends: array  # array('q'): offset just past each token's last byte


# The largest limit the tokenizer can hold: its size_t.
_LARGEST_TOKEN_SIZE = _karvelo.LARGEST_TOKEN_SIZE


def _settings(mode, special, single_quotes, comments, max_token_size, language="generic"):
    if language not in ("generic", "c", "c++"):
        raise ValueError(f"language is 'generic', 'c' or 'c++', not {language!r}")
    if mode not in ("default", "angle"):
        raise ValueError(f"mode is 'default' or 'angle', not {mode!r}")
    if special is not None:
        if mode != "default":
            raise ValueError("give either mode='angle' or a special set, not both")
        if isinstance(special, str):
            special = special.encode("utf-8", "surrogateescape")
        elif isinstance(special, (bytes, bytearray)):
            special = bytes(special)
        else:
            raise TypeError(f"special is a str or bytes of special characters, not {type(special).__name__}")
    # Only a bool: any object has a truth value, so 'no' or "False" would turn the rule on.
    for name, value in (("single_quotes", single_quotes), ("comments", comments)):
        if not isinstance(value, bool):
            raise TypeError(f"{name} is True or False, not {type(value).__name__}")
    if max_token_size is None:
        max_token_size = 0
    elif isinstance(max_token_size, bool) or not isinstance(max_token_size, int):
        raise TypeError(f"max_token_size is a number of bytes or None, not {type(max_token_size).__name__}")
    elif max_token_size < 1:
        raise ValueError(f"max_token_size is a positive number of bytes or None, not {max_token_size}")
    elif max_token_size > _LARGEST_TOKEN_SIZE:
        raise OverflowError(f"max_token_size is at most {_LARGEST_TOKEN_SIZE} bytes, not {max_token_size}")
    return _karvelo.Settings(mode, special, single_quotes, comments, max_token_size, language)


def _source(source):
    """The source's bytes, and whether its tokens' texts are str."""
    if isinstance(source, str):
        return source.encode("utf-8", "surrogateescape"), True
    if isinstance(source, bytes):
        return source, False
    if isinstance(source, (bytearray, memoryview)):
        return bytes(source), False  # a copy, which the tokens can keep unchanged
    raise TypeError(f"source is str or bytes, not {type(source).__name__}")


def tokenize(source, *, mode="default", special=None, single_quotes=True, comments=False, max_token_size=None,
             language="generic"):
    """Return the tokens of ``source``, a Tokens: a sequence of Token, as a list is.

    ``source`` is bytes (each token's text is then bytes) or str, which is
    scanned as its UTF-8 encoding (each text is then str, decoded with
    surrogateescape, so text read with that error handler keeps every byte).
    The settings:

    mode            'default' (specials "()[]{};." and the newline) or 'angle'
                    (also "<>!", in front)
    special         a str or bytes that is exactly the special set instead
    single_quotes   True or False: whether a single quote opens a literal
                    (when False it is special)
    comments        True or False: whether comments come back as tokens
                    (they are skipped)
    max_token_size  None, or the most bytes a token may have: a longer one
                    raises TokenTooLong
    language        'generic' (the rules above), or 'c' or 'c++': tokens as
                    clang lexes those languages (Kind.IDENTIFIER, KEYWORD,
                    NUMBER, CHARACTER, STRING, PUNCTUATOR, COMMENT, OTHER),
                    which take none of mode, special and single_quotes=False

    The Tokens keeps the source and each token's numbers packed in a few
    bytes, and makes a Token when one is looked at (by index, slice or
    iteration); a Token keeps a reference to the source and makes its text
    when asked. Raises ValueError, TypeError or OverflowError for a bad
    setting, UnicodeEncodeError for a str that cannot be encoded (a lone
    surrogate outside U+DC80..U+DCFF).
    """
    data, text_is_str = _source(source)
    settings = _settings(mode, special, single_quotes, comments, max_token_size, language)
    return _karvelo.tokens(data, text_is_str, settings)


def spans(source, *, mode="default", special=None, single_quotes=True, comments=False, max_token_size=None,
          language="generic"):
    """Return the tokens of ``source`` as Spans(kinds, starts, ends), no object per token.

    ``kinds`` is an array('B') of Kind.code values, ``starts`` and ``ends`` are
    array('q') byte offsets (of the UTF-8 encoding, for a str), so that token
    i's text is ``data[starts[i]:ends[i]]``. Source and settings are those of
    tokenize().
    """
    data, _ = _source(source)
    settings = _settings(mode, special, single_quotes, comments, max_token_size, language)
    return Spans(*_karvelo.spans(data, settings))


class Tokenizer(_karvelo.Scan):
    """Tokenizer(source, *, mode='default', special=None, single_quotes=True, comments=False, max_token_size=None,
    language='generic')

    An iterator over the tokens of ``source``, with the source and settings of
    tokenize(). ``line_count`` and ``brace_depth`` are the counts up to the
    end of the token last returned, and of the whole text once the iterator
    is spent. tokenize_file() gives a Tokenizer over a file.

    A Tokenizer serves one thread at a time: threads may share one, each
    next() giving the next token to one of them, but a thread that calls it
    while another is inside (waiting for a file or a pipe to be read) gets
    RuntimeError at once, and no token is lost.
    """

    __slots__ = ()

    def __init__(self, source, *, mode="default", special=None, single_quotes=True, comments=False,
                 max_token_size=None, language="generic"):
        data, text_is_str = _source(source)
        self._attach_text(data, text_is_str, _settings(mode, special, single_quotes, comments, max_token_size, language))


def tokenize_file(path, *, mode="default", special=None, single_quotes=True, comments=False, max_token_size=None,
                  language="generic"):
    """Return a Tokenizer over the file at ``path``, read as it is scanned.

    Memory stays within the longest token plus a block, whatever the file's
    size. Tokens' texts are bytes. Raises OSError (with errno and the file
    name) when the file cannot be opened, is a folder or fails to read; the
    settings are those of tokenize().
    """
    name = os.fspath(path)
    settings = _settings(mode, special, single_quotes, comments, max_token_size, language)
    return _file_scan(name, settings)


def _file_scan(name, settings):
    """A Tokenizer over the file called ``name``, a str or bytes as os.fspath() gives."""
    scan = Tokenizer.__new__(Tokenizer)
    scan._attach_file(os.fsencode(name), name, settings)
    return scan


def _text_scan(data, settings):
    scan = Tokenizer.__new__(Tokenizer)
    scan._attach_text(data, False, settings)
    return scan


_KIND_NAMES = tuple(kind.value for kind in _KINDS)


# Numbers a file has in _count_files()'s rows.
_COUNT_ROW = _karvelo.COUNT_ROW


def _count_files(names, settings):
    """The counts of the files called ``names``, read and scanned with the GIL
    let go once for all of them: (rows, {index: message}). The rows are an
    array('q') of _COUNT_ROW numbers a file (tokens, lines, brace depth,
    tokens per kind; zeros for a file that failed); the messages say why a
    file could not be counted."""
    packed, failures = _karvelo.count_files([os.fsencode(name) for name in names], settings)
    rows = array("q")
    rows.frombytes(packed)
    return rows, dict(failures)


def _row_counts(rows, index):
    """The counts dict of file ``index`` of _count_files()'s rows."""
    at = index * _COUNT_ROW
    return {"tokens": rows[at], "lines": rows[at + 1], "brace_depth": rows[at + 2],
            "kinds": dict(zip(_KIND_NAMES, rows[at + 3:at + _COUNT_ROW]))}


def _count_text(data, settings):
    return _text_scan(data, settings)._count()
