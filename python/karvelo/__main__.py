"""python -m karvelo [OPTION]... [FILE]...: what karvelo-tokenize prints, through the module.

The same options, the same text, JSON and --count output byte for byte, the
same exit status. Inputs are tokenized one after another; -j is accepted for
the command's sake and changes nothing, as the output is the same either way.
"""

import os
import sys

import karvelo
from karvelo import _karvelo

PROGRAM = "karvelo"
STANDARD_INPUT_NAME = b"<stdin>"
MOST_JOBS = 1024
PIECE_SIZE = 64 * 1024

HELP = """\
Usage: python -m karvelo [OPTION]... [FILE]...
Split C-like source text into tokens and print one line a token, as
karvelo-tokenize does (see karvelo-tokenize --help for the formats). With no
FILE, or where FILE is -, read standard input.

Options:
      --mode=MODE         special set: 'default' or 'angle' (adds < > ! in front)
      --special=CHARS     use exactly CHARS as the special set; \\n, \\t and \\\\
                          stand for newline, tab and backslash
      --no-single-quotes  a single quote opens no literal; it becomes special
      --comments          print comments as tokens
      --format=FORMAT     'text' (the default) or 'json'
      --count             per input the number of tokens, lines and the final
                          brace depth, and with several inputs their totals
  -j, --jobs=N            accepted and ignored: inputs go one after another
  -h, --help              show this help and exit
      --version           show the version and exit
"""


class UsageError(Exception):
    pass


# ---- Escaping, as karvelo-tokenize writes names and token texts ------------
# Bytes outside valid UTF-8 decode with surrogateescape to U+DC80..U+DCFF, one
# code point a byte, the same bytes the command treats as stray.

def _stray_bytes():
    return range(0x80, 0x100)


def _controls():
    return [*range(0x20), 0x7F]


_TEXT_ESCAPES = {c: f"\\x{c:02x}" for c in _controls()}
_TEXT_ESCAPES.update({ord("\n"): "\\n", ord("\t"): "\\t", ord("\\"): "\\\\"})
_TEXT_ESCAPES.update({0xDC00 + b: f"\\x{b:02x}" for b in _stray_bytes()})

_JSON_ESCAPES = {c: f"\\u{c:04x}" for c in _controls()}
_JSON_ESCAPES.update({ord('"'): '\\"', ord("\\"): "\\\\", ord("\n"): "\\n", ord("\t"): "\\t", ord("\r"): "\\r",
                      ord("\b"): "\\b", ord("\f"): "\\f"})
_JSON_ESCAPES.update({0xDC00 + b: "\ufffd" for b in _stray_bytes()})


def escape_text(data):
    """One line's worth of ``data``: \\n, \\t, \\\\, and \\xHH for other controls and stray bytes."""
    return data.decode("utf-8", "surrogateescape").translate(_TEXT_ESCAPES)


def json_string(data):
    """``data`` as the inside of a JSON string, a stray byte as U+FFFD."""
    return data.decode("utf-8", "surrogateescape").translate(_JSON_ESCAPES)


def is_valid_utf8(data):
    if data.isascii():
        return True
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


# ---- Options ----------------------------------------------------------------

class Options:
    def __init__(self):
        self.angle = False
        self.special = None
        self.single_quotes = True
        self.comments = False
        self.json = False
        self.count = False
        self.help = False
        self.version = False
        self.inputs = []

    def settings(self):
        return karvelo._settings("angle" if self.angle and self.special is None else "default", self.special,
                                 self.single_quotes, self.comments, None)


def unescape_special(value):
    chars = bytearray()
    at = 0
    while at < len(value):
        byte = value[at:at + 1]
        at += 1
        if byte != b"\\":
            chars += byte
            continue
        if at == len(value):
            raise UsageError("--special ends in a lone backslash; write \\\\ for one")
        escape = value[at:at + 1]
        at += 1
        if escape not in (b"n", b"t", b"\\"):
            raise UsageError(f"--special has an unknown escape '\\{escape.decode('utf-8', 'surrogateescape')}'")
        chars += {b"n": b"\n", b"t": b"\t", b"\\": b"\\"}[escape]
    return bytes(chars)


def parse_jobs(value):
    if not value.isdigit() or not 1 <= int(value) <= MOST_JOBS:
        raise UsageError(f"--jobs takes a whole number from 1 to {MOST_JOBS}, not '{value}'")
    return int(value)


FLAGS = {
    "--no-single-quotes": ("single_quotes", False),
    "--comments": ("comments", True),
    "--count": ("count", True),
    "--help": ("help", True),
    "--version": ("version", True),
}


def parse_options(args):
    options = Options()
    at = 0

    def value_of(name, attached):
        nonlocal at
        if attached is not None:
            return attached
        if at == len(args):
            raise UsageError(f"option '{name}' needs a value")
        at += 1
        return args[at - 1]

    ended = False
    while at < len(args):
        arg = args[at]
        at += 1
        if ended or arg == "-" or not arg.startswith("-"):
            options.inputs.append(arg)
        elif arg == "--":
            ended = True
        elif arg.startswith("--"):
            name, equals, attached = arg.partition("=")
            attached = attached if equals else None
            if name == "--mode":
                mode = value_of(name, attached)
                if mode not in ("default", "angle"):
                    raise UsageError(f"--mode is 'default' or 'angle', not '{mode}'")
                options.angle, options.special = mode == "angle", None
            elif name == "--special":
                options.special = unescape_special(os.fsencode(value_of(name, attached)))
            elif name == "--format":
                format_ = value_of(name, attached)
                if format_ not in ("text", "json"):
                    raise UsageError(f"--format is 'text' or 'json', not '{format_}'")
                options.json = format_ == "json"
            elif name == "--jobs":
                parse_jobs(value_of(name, attached))
            elif name in FLAGS:
                if attached is not None:
                    raise UsageError(f"option '{name}' takes no value")
                setattr(options, *FLAGS[name])
            else:
                raise UsageError(f"unknown option '{name}'")
        elif arg == "-h":
            options.help = True
        elif arg.startswith("-j"):
            parse_jobs(arg[2:] if len(arg) > 2 else value_of("-j", None))
        else:
            raise UsageError(f"unknown option '{arg}'")
    return options


# ---- Output -----------------------------------------------------------------

class Output:
    """Writes to a file descriptor and remembers the first failure, as the command does."""

    def __init__(self, fd):
        self.fd = fd
        self.error = None

    def write(self, text):
        data = text.encode("utf-8") if isinstance(text, str) else text
        view = memoryview(data)
        while view and self.error is None:
            try:
                view = view[os.write(self.fd, view):]
            except InterruptedError:
                continue
            except OSError as error:
                self.error = error
        return self.error is None


def token_lines(tokens, name, as_json):
    """The output lines of a batch of tokens, as one str."""
    lines = []
    if as_json:
        head = '{"file":"' + name + '","line":'
        for token in tokens:
            text = token.text
            line, column = token.start
            bytes_field = "" if is_valid_utf8(text) else ',"bytes":"' + text.hex() + '"'
            lines.append(f'{head}{line},"column":{column},"offset":{token.offset},"kind":"{token.kind.value}",'
                         f'"text":"{json_string(text)}"{bytes_field}}}\n')
    else:
        for token in tokens:
            line, column = token.start
            lines.append(f"{name}:{line}:{column}: {token.kind.value} {escape_text(token.text)}\n")
    return "".join(lines)


def counts_fields(counts, as_json):
    tokens, lines, depth = counts["tokens"], counts["lines"], counts["brace_depth"]
    if as_json:
        return f'"tokens":{tokens},"lines":{lines},"brace_depth":{depth}}}\n'
    return f"tokens {tokens}, lines {lines}, brace depth {depth}\n"


def open_scan(arg, settings):
    if arg == "-":
        return STANDARD_INPUT_NAME, _karvelo.Scan.over_fd(0, STANDARD_INPUT_NAME.decode(), settings)
    name = os.fsencode(arg)
    return name, _karvelo.Scan.over_file(name, arg, False, settings)


def report_input(arg, options, settings, out, errors):
    """Tokenizes one input; returns its counts, or None when it could not be read."""
    try:
        name, scan = open_scan(arg, settings)
    except OSError as error:
        errors.write(f"{PROGRAM}: can't open {arg}: {error.strerror}\n")
        return None
    shown = json_string(name) if options.json else escape_text(name)
    try:
        if options.count:
            counts = karvelo._count(scan)
        else:
            tokens = 0
            for batch in iter(scan.next_batch, []):
                tokens += len(batch)
                if not out.write(token_lines(batch, shown, options.json)):
                    break
            counts = {"tokens": tokens, "lines": scan.line_count, "brace_depth": scan.brace_depth}
    except OSError as error:
        errors.write(f"{PROGRAM}: can't read {os.fsdecode(name)}: {error.strerror}\n")
        return None
    if options.count:
        out.write(('{"file":"' + shown + '",' if options.json else shown + ": ") + counts_fields(counts, options.json))
    return counts


def main(args=None):
    args = sys.argv[1:] if args is None else args
    out = Output(1)
    errors = Output(2)
    try:
        options = parse_options(args)
    except UsageError as error:
        errors.write(f"{PROGRAM}: {error} (try 'python -m karvelo --help')\n")
        return 2
    if options.help or options.version:
        out.write(HELP if options.help else f"{PROGRAM} {karvelo.__version__}\n")
        return 1 if out.error else 0

    inputs = options.inputs or ["-"]
    settings = options.settings()
    reports = [report_input(arg, options, settings, out, errors) for arg in inputs]
    read = [counts for counts in reports if counts is not None]
    if options.count and len(inputs) > 1:
        totals = {key: sum(counts[key] for counts in read) for key in ("tokens", "lines", "brace_depth")}
        head = f'{{"total":true,"files":{len(read)},' if options.json else "total: "
        out.write(head + counts_fields(totals, options.json))
    if out.error is not None:
        errors.write(f"{PROGRAM}: write error on standard output: {out.error.strerror}\n")
        return 1
    return 0 if len(read) == len(inputs) else 1


if __name__ == "__main__":
    sys.exit(main())
