"""python -m karvelo [OPTION]... [FILE|FOLDER]...: what karvelo-tokenize prints, through the module.

The same options, the same text, JSON and --count output byte for byte, the
same folder walk, messages and exit status. Inputs are tokenized one after
another; -j is accepted for the command's sake and changes nothing, as the
command's output is the same for every -j. HTML output and the progress line
are the command's alone and are refused with a usage error.
"""

import errno
import os
import stat
import sys

import karvelo

PROGRAM = "karvelo"
STANDARD_INPUT_NAME = b"<stdin>"
MOST_JOBS = 1024
PIECE_SIZE = 64 * 1024
BINARY_PROBE_SIZE = 8192

HELP = """\
Usage: python -m karvelo [OPTION]... [FILE|FOLDER]...
Split C-like source text into tokens and print one line a token, as
karvelo-tokenize does (see karvelo-tokenize --help for the tokens and the
formats). A FOLDER is walked for its files. With no FILE, or where FILE is -,
read standard input.

Token rules:
      --mode=MODE         special set: 'default' or 'angle' (adds < > ! in front)
      --special=CHARS     use exactly CHARS as the special set; \\n, \\t and \\\\
                          stand for newline, tab and backslash. The last of
                          --mode and --special given wins
      --no-single-quotes  a single quote opens no literal; it becomes special
      --comments          print comments as tokens

Inputs:
  -g, --glob=GLOB         in folders, tokenize only the files whose path below
                          the folder given matches GLOB (fnmatch); !GLOB leaves
                          them out. May be repeated
      --hidden            walk into hidden files and folders
      --follow            follow symbolic links to folders
      --binary            tokenize files of a walk that look binary (a NUL in
                          their first 8 KiB); a file named as an argument is
                          always tokenized
      --files-from=FILE   tokenize the files (or folders) FILE names, one a
                          line, after the arguments; - reads standard input
  -0, --null              the names in --files-from end with NUL, not newline
Folders are walked in sorted order of their names, byte by byte. Standard
input is read once: a second - or /dev/stdin gives an empty text.

Output:
      --format=FORMAT     'text' (the default) or 'json'; 'html' is
                          karvelo-tokenize's alone
      --count             per input the number of tokens and of each kind, of
                          lines and the final brace depth, and with several
                          inputs a line of totals, instead of the tokens
      --color=WHEN        colour the kind in text output: 'auto' (when
                          standard output is a terminal and NO_COLOR is not
                          set), 'always' or 'never'
      --no-progress       accepted: no progress is shown (--progress is
                          karvelo-tokenize's alone)
  -j, --jobs=N            accepted and ignored: inputs go one after another
  -h, --help              show this help and exit
  -V, --version           show the version and exit
A long option may be shortened to any unambiguous start.
"""

VERSION_TAIL = """\
Copyright (c) 2026 The Karvelo developers.
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
"""


class UsageError(Exception):
    pass


class ListError(Exception):
    """A --files-from list that cannot be read; its one argument is the message, in bytes."""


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

# SGR colours of the kinds on a terminal, in karvelo.Kind's order.
_TERMINAL_COLORS = ("\x1b[36m", "\x1b[33m", "\x1b[35m", "\x1b[2m", "\x1b[32m", "\x1b[90m")
_KIND_COLORS = {kind.value: color for kind, color in zip(karvelo.Kind, _TERMINAL_COLORS)}
_TERMINAL_RESET = "\x1b[0m"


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
        self.color = "auto"
        self.hidden = False
        self.follow = False
        self.binary = False
        self.globs = []
        self.files_from = None
        self.null_separated = False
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
    if not (value.isascii() and value.isdigit()) or not 1 <= int(value) <= MOST_JOBS:
        raise UsageError(f"--jobs takes a whole number from 1 to {MOST_JOBS}, not '{value}'")
    return int(value)


def choose(option, value, choices):
    if value in choices:
        return value
    listed = ", ".join(f"'{c}'" for c in choices[:-1]) + f" or '{choices[-1]}'"
    raise UsageError(f"{option} is {listed}, not '{value}'")


def set_mode(options, value):
    options.angle = choose("--mode", value, ("default", "angle")) == "angle"
    options.special = None


def set_format(options, value):
    if value == "html":
        raise UsageError("--format=html is not available here: karvelo-tokenize writes the page")
    options.json = choose("--format", value, ("text", "json")) == "json"


def refuse_progress(options, value):
    raise UsageError("--progress is not available here: karvelo-tokenize shows it")


def flag(name, value=True):
    return lambda options, _: setattr(options, name, value)


def setting(name, convert=lambda value: value):
    return lambda options, value: setattr(options, name, convert(value))


# The command's options, parsed as getopt_long does: long name -> (takes a
# value, what it does); short letter -> its long name.
LONG_OPTIONS = {
    "mode": (True, set_mode),
    "special": (True, setting("special", lambda value: unescape_special(os.fsencode(value)))),
    "no-single-quotes": (False, flag("single_quotes", False)),
    "comments": (False, flag("comments")),
    "format": (True, set_format),
    "count": (False, flag("count")),
    "jobs": (True, lambda options, value: parse_jobs(value)),
    "hidden": (False, flag("hidden")),
    "follow": (False, flag("follow")),
    "binary": (False, flag("binary")),
    "glob": (True, lambda options, value: options.globs.append(os.fsencode(value))),
    "files-from": (True, setting("files_from", os.fsencode)),
    "null": (False, flag("null_separated")),
    "color": (True, setting("color", lambda value: choose("--color", value, ("auto", "always", "never")))),
    "progress": (False, refuse_progress),
    "no-progress": (False, lambda options, value: None),
    "help": (False, flag("help")),
    "version": (False, flag("version")),
}
SHORT_OPTIONS = {"h": "help", "V": "version", "j": "jobs", "g": "glob", "0": "null"}


def long_option(name, shown):
    """The long option ``name`` names exactly or as the start of only one."""
    if name in LONG_OPTIONS:
        return name
    starts = [option for option in LONG_OPTIONS if option.startswith(name)]
    if len(starts) != 1:
        raise UsageError(f"unknown or ambiguous option '{shown}'")
    return starts[0]


def parse_options(args):
    """Options before or after the inputs, "--" ending them, short options bundled."""
    options = Options()
    in_order = "POSIXLY_CORRECT" in os.environ
    at = 0
    while at < len(args):
        arg = args[at]
        at += 1
        if arg == "--":
            options.inputs += args[at:]
            break
        if arg.startswith("--"):
            shown, equals, value = arg.partition("=")
            name = long_option(shown[2:], shown)
            takes_value, apply = LONG_OPTIONS[name]
            if not takes_value and equals:
                raise UsageError(f"option '{shown}' takes no value")
            if takes_value and not equals:
                if at == len(args):
                    raise UsageError(f"option '{shown}' needs a value")
                value = args[at]
                at += 1
            apply(options, value)
        elif arg.startswith("-") and arg != "-":
            at = parse_short_options(arg, args, at, options)
        else:
            options.inputs.append(arg)
            if in_order:
                options.inputs += args[at:]
                break
    return options


def parse_short_options(arg, args, at, options):
    """Applies the letters of ``arg``; returns where the arguments go on."""
    for i, letter in enumerate(arg[1:], start=2):
        if letter not in SHORT_OPTIONS:
            raise UsageError(f"unknown option '-{letter}'")
        takes_value, apply = LONG_OPTIONS[SHORT_OPTIONS[letter]]
        if not takes_value:
            apply(options, "")
            continue
        if i < len(arg):
            apply(options, arg[i:])
        elif at < len(args):
            apply(options, args[at])
            at += 1
        else:
            raise UsageError(f"option '{arg}' needs a value")
        break
    return at


# ---- Inputs -----------------------------------------------------------------

class Input:
    FILE, STANDARD_INPUT, SPENT_INPUT, FAILED = range(4)

    def __init__(self, source, path=b"", found=False, error=b""):
        self.source = source
        self.path = path
        self.found = found  # by a folder walk, so skipped when it looks binary
        self.error = error  # for FAILED: the whole message, without the program's name


def failed(message):
    return Input(Input.FAILED, error=message)


def reason(error):
    return os.strerror(error.errno).encode()


def system_path(path):
    """What the C library opens for ``path``: the bytes up to a NUL."""
    return path.split(b"\0", 1)[0]


def names_standard_input(path):
    return path in (b"-", b"/dev/stdin", b"/dev/fd/0", b"/proc/self/fd/0")


def display_name(path):
    return STANDARD_INPUT_NAME if path == b"-" else path


class GlobChooser:
    """Chooses walked files by their path below the folder given, with the C library's fnmatch."""

    def __init__(self, globs):
        self.includes = [glob for glob in globs if not glob.startswith(b"!")]
        self.excludes = [glob[1:] for glob in globs if glob.startswith(b"!")]
        self.fnmatch = None
        if globs:
            import ctypes  # only for globs: it costs a run's start

            self.fnmatch = ctypes.CDLL(None, use_errno=True).fnmatch
            self.fnmatch.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int)
            self.fnmatch.restype = ctypes.c_int

    def matches(self, glob, below):
        return self.fnmatch(system_path(glob), system_path(below), 0) == 0

    def chosen(self, below):
        if any(self.matches(glob, below) for glob in self.excludes):
            return False
        return not self.includes or any(self.matches(glob, below) for glob in self.includes)


class TreeWalker:
    def __init__(self, options):
        self.options = options
        self.chooser = GlobChooser(options.globs)

    def walk(self, root, status):
        """The inputs of ``root``, a folder named by the user, its files named from there."""
        yield from self.walk_folder(root, b"", [(status.st_dev, status.st_ino)])

    def walk_folder(self, folder, below, ancestors):
        names = []
        try:
            entries = os.scandir(system_path(folder))
        except OSError as error:
            yield failed(b"can't open " + folder + b": " + reason(error))
            return
        with entries:
            try:
                names = [entry.name for entry in entries]
            except OSError as error:
                yield failed(b"can't read " + folder + b": " + reason(error))
                return
        for name in sorted(names):
            if name.startswith(b".") and not self.options.hidden:
                continue
            path = folder + name if folder.endswith(b"/") else folder + b"/" + name
            yield from self.visit(path, below + b"/" + name if below else name, ancestors)

    def visit(self, path, below, ancestors):
        try:
            status = os.lstat(system_path(path))
            link = stat.S_ISLNK(status.st_mode)
            if link:
                status = os.stat(system_path(path))
        except OSError as error:
            yield failed(b"can't open " + path + b": " + reason(error))
            return
        if stat.S_ISDIR(status.st_mode):
            if link and not self.options.follow:
                return
            folder = (status.st_dev, status.st_ino)
            if folder in ancestors:
                yield failed(b"not following " + path + b": a symbolic link loop")
                return
            ancestors.append(folder)
            yield from self.walk_folder(path, below, ancestors)
            ancestors.pop()
        elif stat.S_ISREG(status.st_mode) and self.chooser.chosen(below):
            yield Input(Input.FILE, path, found=True)
        # Devices, sockets and pipes in a tree are not source text: reading a
        # pipe could wait for ever.


def read_name_list(path, null_separated):
    """The names a --files-from list holds; empty entries are left out."""
    from_standard_input = names_standard_input(path)
    try:
        fd = 0 if from_standard_input else os.open(system_path(path), os.O_RDONLY | os.O_CLOEXEC)
    except OSError as error:
        raise ListError(b"can't open " + path + b": " + reason(error)) from None
    pieces = []
    try:
        while piece := os.read(fd, PIECE_SIZE):
            pieces.append(piece)
    except OSError as error:
        raise ListError(b"can't read " + display_name(path) + b": " + reason(error)) from None
    finally:
        if not from_standard_input:
            os.close(fd)
    return [name for name in b"".join(pieces).split(b"\0" if null_separated else b"\n") if name]


def list_inputs(options):
    """The inputs in the order the output gives them, found as they are wanted."""
    names = [os.fsencode(arg) for arg in options.inputs]
    standard_input_spent = False
    if options.files_from is not None:
        try:
            names += read_name_list(options.files_from, options.null_separated)
        except ListError as error:
            yield failed(error.args[0])
        standard_input_spent = names_standard_input(options.files_from)
    elif not names:
        names = [b"-"]

    walker = TreeWalker(options)
    for name in names:
        if names_standard_input(name):
            yield Input(Input.SPENT_INPUT if standard_input_spent else Input.STANDARD_INPUT, name)
            standard_input_spent = True
            continue
        try:
            status = os.stat(system_path(name))
        except (OSError, ValueError):
            status = None
        if status is not None and stat.S_ISDIR(status.st_mode):
            yield from walker.walk(name, status)
        else:
            yield Input(Input.FILE, name)


# ---- Output -----------------------------------------------------------------

class Output:
    """Writes to a file descriptor and remembers the first failure, as the command does."""

    def __init__(self, fd):
        self.fd = fd
        self.error = None

    def write(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        view = memoryview(data)
        while view and self.error is None:
            try:
                view = view[os.write(self.fd, view):]
            except OSError as error:
                self.error = error
        return self.error is None


def counts_head(name, as_json):
    if not as_json:
        return escape_text(name) + ": "
    head = '{"file":"' + json_string(name) + '"'
    if not is_valid_utf8(name):
        head += ',"file_bytes":"' + name.hex() + '"'
    return head


def counts_fields(counts, as_json):
    tokens, lines, depth = counts["tokens"], counts["lines"], counts["brace_depth"]
    if as_json:
        kinds = ",".join(f'"{kind}":{n}' for kind, n in counts["kinds"].items())
        return f'"tokens":{tokens},"lines":{lines},"brace_depth":{depth},"kinds":{{{kinds}}}}}\n'
    kinds = ", ".join(f"{kind} {n}" for kind, n in counts["kinds"].items())
    return f"tokens {tokens} ({kinds}), lines {lines}, brace depth {depth}\n"


def counts_line(name, counts, as_json):
    return counts_head(name, as_json) + ("," if as_json else "") + counts_fields(counts, as_json)


# The formats read a kind's name as _value_, a plain attribute: Enum's value
# property costs as much as the rest of a text line.

def text_lines(tokens, head, color):
    """The text lines of a batch of tokens; ``head`` is the escaped name."""
    lines = []
    for token in tokens:
        line, column = token.start
        kind = token.kind._value_
        if color:
            kind = _KIND_COLORS[kind] + kind + _TERMINAL_RESET
        lines.append(f"{head}:{line}:{column}: {kind} {escape_text(token.text)}\n")
    return "".join(lines)


def json_lines(tokens, head):
    """The JSON lines of a batch of tokens; ``head`` is counts_head's."""
    lines = []
    for token in tokens:
        text = token.text
        line, column = token.start
        kind = token.kind._value_
        bytes_field = "" if is_valid_utf8(text) else ',"bytes":"' + text.hex() + '"'
        lines.append(f'{head},"line":{line},"column":{column},"offset":{token.offset},"kind":"{kind}",'
                     f'"text":"{json_string(text)}"{bytes_field}}}\n')
    return "".join(lines)


class Run:
    """The inputs one after another, their output and messages in order."""

    def __init__(self, options, out, errors):
        self.options = options
        self.settings = options.settings()
        self.color = not options.json and color_wanted(options.color)
        self.out = out
        self.errors = errors
        self.messages = 0
        self.totals = karvelo._empty_counts()
        self.counted = 0
        self.inputs = 0

    def tokenize_all(self):
        for input_ in list_inputs(self.options):
            self.inputs += 1
            counts = self.report(input_)
            if counts is not None:
                self.counted += 1
                karvelo._add_counts(self.totals, counts)
            if self.out.error is not None:
                return

    def say(self, message):
        self.messages += 1
        self.errors.write(PROGRAM.encode() + b": " + message + b"\n")

    def report(self, input_):
        """Tokenizes one input; with --count returns its counts, or None when it was skipped or could not be read."""
        if input_.source == Input.FAILED:
            self.say(input_.error)
            return None
        if input_.source == Input.SPENT_INPUT:
            return self.scan(karvelo._text_scan(b"", self.settings), display_name(input_.path))
        if input_.source == Input.STANDARD_INPUT:
            name = display_name(input_.path)
            return self.scan(karvelo._fd_scan(0, os.fsdecode(name), self.settings), name)
        try:
            fd = self.open_file(input_)
        except OSError as error:
            self.say(b"can't open " + input_.path + b": " + reason(error))
            return None
        if fd is None:
            return None
        try:
            return self.scan(karvelo._fd_scan(fd, os.fsdecode(input_.path), self.settings), input_.path)
        finally:
            os.close(fd)

    def open_file(self, input_):
        """The file's descriptor, or None when it is a walked file that looks binary."""
        fd = os.open(system_path(input_.path), os.O_RDONLY | os.O_CLOEXEC)
        try:
            status = os.fstat(fd)
            if stat.S_ISDIR(status.st_mode):
                raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
            if (stat.S_ISREG(status.st_mode) and input_.found and not self.options.binary
                    and b"\0" in os.pread(fd, BINARY_PROBE_SIZE, 0)):
                os.close(fd)
                return None
        except OSError:
            os.close(fd)
            raise
        return fd

    def scan(self, scan, name):
        """Prints the tokens, or with --count the counts, which it then returns."""
        try:
            if not self.options.count:
                self.write_tokens(scan, name)
                return None
            counts = karvelo._count(scan)
        except OSError as error:
            self.say(b"can't read " + name + b": " + reason(error))
            return None
        self.out.write(counts_line(name, counts, self.options.json))
        return counts

    def write_tokens(self, scan, name):
        head = counts_head(name, True) if self.options.json else escape_text(name)
        piece = []
        held = 0
        try:
            for batch in iter(scan._next_batch, []):
                if self.options.json:
                    lines = json_lines(batch, head)
                else:
                    lines = text_lines(batch, head, self.color)
                piece.append(lines)
                held += len(lines)
                if held >= PIECE_SIZE:
                    if not self.out.write("".join(piece)):
                        return
                    piece, held = [], 0
        finally:
            # What was read before a failure is printed before its message.
            self.out.write("".join(piece))


def color_wanted(choice):
    if choice != "auto":
        return choice == "always"
    return os.isatty(1) and not os.environ.get("NO_COLOR")


def write_failure(out, errors):
    """A closed pipe means the reader has what it wanted; any other failure is said."""
    if out.error.errno == errno.EPIPE:
        return 0
    errors.write(f"{PROGRAM}: write error on standard output: {os.strerror(out.error.errno)}\n")
    return 1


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
        out.write(HELP if options.help else f"{PROGRAM} (Karvelo) {karvelo.__version__}\n{VERSION_TAIL}")
        return write_failure(out, errors) if out.error else 0

    run = Run(options, out, errors)
    run.tokenize_all()
    if options.count and run.inputs > 1:
        head = f'{{"total":true,"files":{run.counted},' if options.json else "total: "
        out.write(head + counts_fields(run.totals, options.json))
    status = 1 if run.messages else 0
    if out.error is not None:
        return max(write_failure(out, errors), status)
    return status


if __name__ == "__main__":
    sys.exit(main())
