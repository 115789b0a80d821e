"""python -m karvelo prints what karvelo-tokenize prints, byte for byte."""

import os
import subprocess
import sys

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
    return [os.fsdecode(name) for name in FIXTURES]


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


@pytest.mark.parametrize("args", [["--format=xml"], ["--mode"], ["--jobs=0"], ["--special=\\q"], ["-x"],
                                  ["--count=yes"]])
def test_a_wrong_command_line_exits_with_2(args, tokenize_command):
    command, module = both(tokenize_command, args)
    assert module[0] == command[0] == 2
    assert module[1] == command[1] == b""
