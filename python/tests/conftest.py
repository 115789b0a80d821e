"""Shared fixtures: the karvelo-tokenize command the module is checked against."""

import json
import os
import subprocess
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
DEFAULT_COMMAND = REPOSITORY / "build" / "karvelo-tokenize"


def command_path():
    return Path(os.environ.get("KARVELO_TOKENIZE", DEFAULT_COMMAND)).absolute()


@pytest.fixture(scope="session")
def tokenize_command():
    """Path of the C++ command; the test is skipped when it is not built."""
    path = command_path()
    if not os.access(path, os.X_OK):
        pytest.skip(f"karvelo-tokenize not found at {path}: build it (cmake --preset release && "
                    f"cmake --build --preset release) or set KARVELO_TOKENIZE to its path")
    return path


def command_json_tokens(command, args):
    """(line, column, offset, kind, text bytes) of each token the command prints as JSON."""
    result = subprocess.run([command, "--format=json", *args], capture_output=True, check=True)
    tokens = []
    for line in result.stdout.splitlines():
        record = json.loads(line)
        text = bytes.fromhex(record["bytes"]) if "bytes" in record else record["text"].encode("utf-8")
        tokens.append((record["line"], record["column"], record["offset"], record["kind"], text))
    return tokens


def command_counts(command, args):
    """{file name: the JSON object of its counts} from --count --format=json."""
    result = subprocess.run([command, "--count", "--format=json", *args], capture_output=True, check=True)
    records = [json.loads(line) for line in result.stdout.splitlines()]
    return {record["file"]: record for record in records if "file" in record}


def headers(count):
    """The first `count` C headers under /usr/include in sorted path order."""
    found = sorted(p for p in Path("/usr/include").rglob("*.h") if p.is_file())
    if len(found) < count:
        pytest.skip(f"needs {count} headers under /usr/include, found {len(found)}")
    return found[:count]
