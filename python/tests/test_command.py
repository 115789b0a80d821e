"""python -m karvelo prints what karvelo-tokenize prints, byte for byte."""

import os
import subprocess
import sys
import time

import pytest

from conftest import REPOSITORY

FIXTURES = {
    b"demo.c": b'if (x->n >= 2) { s = "a\\"b"; } // done\n',
    # Control characters, a tab, valid multi-byte UTF-8, stray bytes in
    # every kind of token, an unterminated comment at the end.
    b"awkward.c": (b'\tcaf\xc3\xa9\x01 = "\xe2\x82\xac\xff\x7f" <\x80> \'\xed\xa0\x80\' !x\r\n'
                   b"{ a\\b; // \xc3 tail\n} /* open \xf4\x90\x80\x80"),
    # A name that is not valid UTF-8, with a tab in it.
    b"name\xff\tx.c": b"a<b; { c }\n",
    b"empty.c": b"",
}
OPTION_SETS = [
    [],
    ["--format=json"],
    ["--comments", "--format", "json"],
    ["--count"],
    ["--count", "--format=json", "--comments"],
    ["--mode=angle", "--no-single-quotes"],
    ["--special=,\\n\\\\"],
    ["--special=,", "--mode=angle", "--format=json"],
    ["-j", "3", "--count"],
    ["--color=always", "--comments"],
]


FOLDER = [REPOSITORY]  # where the programs run: the fixtures' folder


def run(program, args, stdin=b""):
    done = subprocess.run([*program, *args], input=stdin, capture_output=True, cwd=FOLDER[0])
    return done.returncode, done.stdout, done.stderr


@pytest.fixture
def fixtures(tmp_path):
    FOLDER[0] = tmp_path
    for name, text in FIXTURES.items():
        with open(os.path.join(os.fsencode(tmp_path), name), "wb") as out:
            out.write(text)
    (tmp_path / "folder").mkdir()
    make_tree(os.fsencode(tmp_path / "tree"))
    return [os.fsdecode(name) for name in FIXTURES]


# A walk's files in the command's order: names sorted byte by byte in each
# folder, so a/z.c comes before a.c although "a.c" < "a/z.c" as whole paths.
TREE = {
    b"b.c": b"b;\n",
    b"a/z.c": b"z { }\n",
    b"a.c": b"a = 1;\n",
    b"B.c": b"upper\n",
    b".hidden.c": b"hidden\n",
    b".git/config": b"[core]\n",
    b"blob.o": b"text before\0 a NUL\n",
    b"odd\xfe\x01.c": b"odd\n",
    b"sub/deeper/x.h": b"#define X 1\n",
}


def make_tree(root):
    for name, text in TREE.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(text)
    os.symlink(b"../a", os.path.join(root, b"sub/to-a"))  # followed only with --follow
    os.symlink(b"..", os.path.join(root, b"sub/deeper/up"))  # a loop, reported under --follow
    with open(os.path.join(root, b"..", b"names"), "wb") as out:
        out.write(b"demo.c\ntree/a\n\nmissing.c\n-\n")


def both(tokenize_command, args, stdin=b""):
    command = run([tokenize_command], args, stdin)
    module = run([sys.executable, "-m", "karvelo"], args, stdin)
    # Messages name their program; the rest of each line must agree.
    module_errors = module[2].replace(b"karvelo: ", b"karvelo-tokenize: ").replace(b"python -m karvelo", b"karvelo-tokenize")
    return command, (module[0], module[1], module_errors)


@pytest.mark.parametrize("options", OPTION_SETS, ids=" ".join)
def test_the_module_prints_the_commands_bytes(options, fixtures, tokenize_command):
    command, module = both(tokenize_command, [*options, *fixtures, "dummy.txt"])
    assert module[:2] == command[:2]
    assert command[1], "the command printed nothing"


def test_the_same_for_standard_input_a_missing_file_and_a_folder(fixtures, tokenize_command):
    stdin = (REPOSITORY / "dummyTestInput.txt").read_bytes() + FIXTURES[b"awkward.c"]
    for args in (["--format=json"], ["-", "missing.c", "folder", "demo.c"], ["--count", "missing.c", "-"]):
        command, module = both(tokenize_command, args, stdin)
        assert module == command, args


# (arguments, standard input): the whole result must agree, messages and exit
# status included.
RUNS = [
    (["tree"], b""),
    (["--format=json", "tree"], b""),  # a walked name outside UTF-8 gets "file_bytes"
    (["--count", "--hidden", "--binary", "tree"], b""),
    (["--follow", "--count", "--form=json", "tree"], b""),
    (["-g", "*.c", "-g!a*", "tree", "tree/blob.o"], b""),  # a file named is tokenized, binary or not
    (["--glob=sub/*", "--com", "tree/", "demo.c"], b""),
    (["--files-from=names", "--count"], b"from standard input\n"),
    (["-0", "--files-from", "-", "-", "--format=json"], b"demo.c\0tree/sub\0\0missing.c\0"),
    (["--files-from=missing-list", "demo.c"], b""),
    (["--count", "-", "-", "/dev/stdin"], b"a second - is empty { \n"),
    (["-", "demo.c", "-", "--format=json"], b"x \xff y\n"),
    (["--format=html", "--comments", "-j", "4", "tree", "demo.c"], b""),
    (["-j2", "--count", "--format=json", "tree"], b""),
]


@pytest.mark.parametrize("args, stdin", RUNS, ids=[" ".join(args) for args, _ in RUNS])
def test_trees_name_lists_and_standard_input_read_once(args, stdin, fixtures, tokenize_command):
    command, module = both(tokenize_command, args, stdin)
    assert module == command
    assert command[1], "the command printed nothing"


def test_a_second_dash_on_a_terminal_does_not_wait_for_more(fixtures, tokenize_command):
    """Read twice, a terminal would wait for a second end of input: a second - must not read at all."""
    results = []
    for program in ([tokenize_command], [sys.executable, "-m", "karvelo"]):
        terminal, child_side = os.openpty()
        try:
            child = subprocess.Popen([*program, "--count", "-", "-"], stdin=child_side, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=FOLDER[0])
            os.close(child_side)
            os.write(terminal, b"a { b\n\x04")  # ^D at the start of a line ends the terminal's input once
            try:
                results.append(child.communicate(timeout=30))
            except subprocess.TimeoutExpired:
                child.kill()
                child.communicate()
                pytest.fail(f"{program[-1]} still reads its terminal")
        finally:
            os.close(terminal)
    assert results[1] == results[0]
    assert b"total: tokens 4 (word 2, operator 0, special 1, newline 1," in results[0][0]


def test_version_and_help_write_errors(tokenize_command):
    """The GNU --version but for the name; a full disk is said and gives 1, like the command's."""
    command = run([tokenize_command], ["--version"])
    module = run([sys.executable, "-m", "karvelo"], ["-V"])
    assert module[0] == command[0] == 0
    assert module[1].replace(b"karvelo ", b"karvelo-tokenize ", 1) == command[1]
    for program in ([tokenize_command], [sys.executable, "-m", "karvelo"]):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([*program, "--help"], stdout=full, stderr=subprocess.PIPE)
        assert done.returncode == 1
        assert done.stderr.endswith(b": write error on standard output: No space left on device\n")


def test_help_and_progress_name_the_module_as_it_is_run(fixtures):
    """Its help, usage and progress line say python -m karvelo, as its errors name karvelo."""
    for flag in ("--help", "-h"):
        done = run([sys.executable, "-m", "karvelo"], [flag])
        assert done[0] == 0
        assert done[1].startswith(b"Usage: python -m karvelo [OPTION]..."), done[1][:80]
        assert b"karvelo-tokenize" not in done[1]
    # A progress line asked for is drawn once the run has lasted a second:
    # standard input that stays open keeps it going that long.
    code = (
        "import sys\n"
        "from karvelo.__main__ import main\n"
        "sys.exit(main(['--progress', 'demo.c', '-']))\n"
    )
    child = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, cwd=FOLDER[0])
    time.sleep(1.5)
    _, errors = child.communicate(b"", timeout=60)
    assert child.returncode == 0, errors
    assert b"\x1b[Kkarvelo: 1 of 2 files" in errors, errors
    assert b"karvelo-tokenize" not in errors


@pytest.mark.parametrize("args", [["--format=xml"], ["--mode"], ["--jobs=0"], ["--special=\\q"], ["-x"],
                                  ["--count=yes"]])
def test_a_wrong_command_line_exits_with_2(args, tokenize_command):
    command, module = both(tokenize_command, args)
    assert module[0] == command[0] == 2
    assert module[1] == command[1] == b""


def test_the_run_leaves_the_interpreters_signals_as_they_were(fixtures):
    """The progress line's handlers go with the run: SIGINT is Python's again, SIGPIPE still ignored."""
    code = (
        "import os, signal, sys, time\n"
        "from karvelo.__main__ import main\n"
        # Python's own handler, whatever the test was started with: a
        # shell's background job begins with SIGINT ignored.
        "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "status = main(['--progress', 'demo.c'])\n"
        "assert signal.getsignal(signal.SIGPIPE) == signal.SIG_IGN\n"
        "try:\n"
        "    os.kill(os.getpid(), signal.SIGINT)\n"
        "    time.sleep(5)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', status)\n"
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, cwd=FOLDER[0], timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.endswith(b"interrupted 0\n")
    assert b"demo.c:1:1: word if\n" in done.stdout
