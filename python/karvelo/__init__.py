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
and spans() gives three arrays and no object per token for big inputs. With
blanks=True nothing is dropped, and untokenize() gives the text back. A
Document holds a text for editing and keeps its tokens up to date as it
changes. karvelo.dask runs the same over many files on a Dask cluster.
"""

import collections.abc
import enum
import os
from array import array
from typing import NamedTuple

from . import _karvelo
from ._karvelo import Token, Tokens

__all__ = ["Change", "Document", "Kind", "Spans", "Token", "TokenTooLong", "Tokenizer", "Tokens", "spans", "tokenize",
           "tokenize_file", "untokenize"]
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


class Spans(NamedTuple):
    """The tokens of spans() as three columns of equal length."""

    kinds: array  # array('B'): Kind.code of each token
    starts: array  # array('q'): offset of each token's first byte
    ends: array  # array('q'): offset just past each token's last byte


class Change(NamedTuple):
    """What Document.replace() changed in the document's tokens.

    The tokens from index ``first`` on, ``removed`` of them, gave way to
    ``inserted`` new ones, which are ``doc.tokens(first, first + inserted)``;
    the tokens after them are those from before, moved.
    """

    first: int
    removed: int
    inserted: int


_karvelo.register_python_types(_KINDS, TokenTooLong, Change)
collections.abc.Sequence.register(Tokens)


# The largest limit the tokenizer can hold: its size_t.
_LARGEST_TOKEN_SIZE = _karvelo.LARGEST_TOKEN_SIZE


def _settings(mode, special, single_quotes, comments, max_token_size, language="generic", blanks=False):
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
    for name, value in (("single_quotes", single_quotes), ("comments", comments), ("blanks", blanks)):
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
    return _karvelo.Settings(mode, special, single_quotes, comments, max_token_size, language, blanks)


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
             language="generic", blanks=False):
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
    blanks          True or False: whether nothing is dropped: whitespace and
                    the newlines the rules drop come as Kind.BLANK tokens (each
                    ending at the latest just after a newline) and comments as
                    Kind.COMMENT whatever ``comments`` says, so that the texts
                    joined (untokenize()) are the source; the other tokens are
                    those of the scan without it

    The Tokens keeps the source and each token's numbers packed in a few
    bytes, and makes a Token when one is looked at (by index, slice or
    iteration); a Token keeps a reference to the source and makes its text
    when asked. Raises ValueError, TypeError or OverflowError for a bad
    setting, UnicodeEncodeError for a str that cannot be encoded (a lone
    surrogate outside U+DC80..U+DCFF).
    """
    data, text_is_str = _source(source)
    settings = _settings(mode, special, single_quotes, comments, max_token_size, language, blanks)
    return _karvelo.tokens(data, text_is_str, settings)


def spans(source, *, mode="default", special=None, single_quotes=True, comments=False, max_token_size=None,
          language="generic", blanks=False):
    """Return the tokens of ``source`` as Spans(kinds, starts, ends), no object per token.

    ``kinds`` is an array('B') of Kind.code values, ``starts`` and ``ends`` are
    array('q') byte offsets (of the UTF-8 encoding, for a str), so that token
    i's text is ``data[starts[i]:ends[i]]``. Source and settings are those of
    tokenize().
    """
    data, _ = _source(source)
    settings = _settings(mode, special, single_quotes, comments, max_token_size, language, blanks)
    return Spans(*_karvelo.spans(data, settings))


class Tokenizer(_karvelo.Scan):
    """Tokenizer(source, *, mode='default', special=None, single_quotes=True, comments=False, max_token_size=None,
    language='generic', blanks=False)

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
                 max_token_size=None, language="generic", blanks=False):
        data, text_is_str = _source(source)
        self._attach_text(data, text_is_str,
                          _settings(mode, special, single_quotes, comments, max_token_size, language, blanks))


def tokenize_file(path, *, mode="default", special=None, single_quotes=True, comments=False, max_token_size=None,
                  language="generic", blanks=False):
    """Return a Tokenizer over the file at ``path``, read as it is scanned.

    Memory stays within the longest token plus a block, whatever the file's
    size. Tokens' texts are bytes. Raises OSError (with errno and the file
    name) when the file cannot be opened, is a folder or fails to read; the
    settings are those of tokenize().
    """
    name = os.fspath(path)
    settings = _settings(mode, special, single_quotes, comments, max_token_size, language, blanks)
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


def untokenize(tokens):
    """Return the text that ``tokens`` come from, each token at its own place.

    ``tokens`` is a Tokens, or any iterable of Token in the order of a scan.
    Tokens of a scan with blanks=True hold every byte, so their text is the
    source exactly. Between tokens that do not touch, what the scan dropped
    becomes spaces and the newlines it held, so that each token is back at
    its own line, column and offset (for a comment, spaces in its place).

    The text is bytes or str as the tokens' texts are (str is decoded with
    surrogateescape, as a str source is encoded). No tokens: a Tokens still
    knows which its source was, so untokenize(tokenize("")) is ""; any other
    empty iterable gives b"". Raises TypeError for an item that is not a
    Token or for str and bytes texts mixed, ValueError for a token that
    starts before the one before it ends.
    """
    return _karvelo.untokenize(tokens)


class Document(_karvelo.Document):
    """Document(text, *, mode='default', special=None, single_quotes=True, comments=False, language='generic',
    blanks=False)

    A text held for editing, with its tokens kept up to date as it changes,
    for an editor's buffer: replace() re-scans only from the line an edit
    begins on until the scan is back in step with the tokens from before.
    After any edits, ``tokens()`` equals ``tokenize(doc.text,
    **doc.settings)``. The settings are tokenize()'s, but for max_token_size,
    which a document does not take.

    ``text`` is str or bytes as given (str is held as its UTF-8, encoded
    with surrogateescape). Offsets count bytes, as the tokens' offsets and
    columns do, for a str text too; there an offset that falls inside a
    character raises ValueError. ``len(doc)`` is the text's length in bytes.

    Threads may share a document: one call is inside it at a time, and the
    others wait for it. The first scan and each replace()'s run without the
    GIL.
    """

    __slots__ = ()

    def __init__(self, text, *, mode="default", special=None, single_quotes=True, comments=False,
                 language="generic", blanks=False):
        data, text_is_str = _source(text)
        settings = _settings(mode, special, single_quotes, comments, None, language, blanks)
        if isinstance(special, bytearray):
            special = bytes(special)
        given = {"mode": mode, "special": special, "single_quotes": single_quotes, "comments": comments,
                 "language": language, "blanks": blanks}
        self._build(data, text_is_str, settings, given)

    def __reduce__(self):
        return _document, (type(self), self.text, self.settings)


def _document(cls, text, settings):
    return cls(text, **settings)
