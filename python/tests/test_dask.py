"""karvelo.dask on a real distributed.LocalCluster with worker processes."""

import collections
import concurrent.futures
import errno
import json
import logging
import os
import signal
import subprocess
import threading
import time

import pytest

import karvelo
from conftest import command_counts, headers

distributed = pytest.importorskip("distributed", reason="needs Debian's python3-distributed")
import karvelo.dask  # noqa: E402  (after the skip: it needs dask)

DEADLINE_SECONDS = 60
FILES = 300


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=":0", silence_logs=logging.CRITICAL)
    client = distributed.Client(cluster)
    client.wait_for_workers(2, timeout=DEADLINE_SECONDS)
    yield client
    client.close()
    cluster.close()


def kinds_by_spans(path, **settings):
    counted = collections.Counter(karvelo.spans(path.read_bytes(), **settings).kinds)
    return {kind.value: counted[kind.code] for kind in karvelo.Kind}


def assert_counts_match_the_command(result, paths, command, options=()):
    expected = command_counts(command, [*options, *paths])
    assert list(result["files"]) == [str(p) for p in paths]
    for path in paths:
        counts, wanted = result["files"][str(path)], expected[str(path)]
        assert (counts["tokens"], counts["lines"], counts["brace_depth"]) == \
               (wanted["tokens"], wanted["lines"], wanted["brace_depth"]), path
        assert sum(counts["kinds"].values()) == counts["tokens"]
    total = result["total"]
    assert total["tokens"] == sum(wanted["tokens"] for wanted in expected.values())
    assert total["lines"] == sum(wanted["lines"] for wanted in expected.values())
    assert total["brace_depth"] == sum(wanted["brace_depth"] for wanted in expected.values())


@pytest.mark.parametrize("settings, options", [({}, []), ({"comments": True, "mode": "angle"},
                                                           ["--comments", "--mode=angle"])])
def test_count_files_equals_the_command_count(settings, options, client, tokenize_command):
    paths = headers(FILES)
    result = karvelo.dask.count_files(paths, **settings)
    assert result["errors"] == {}
    assert_counts_match_the_command(result, paths, tokenize_command, options)
    for path in paths[:20]:
        assert result["files"][str(path)]["kinds"] == kinds_by_spans(path, **settings)
    assert result["total"]["kinds"] == {
        kind.value: sum(c["kinds"][kind.value] for c in result["files"].values()) for kind in karvelo.Kind}


def test_tokenize_files_is_a_bag_of_each_files_tokens(client, tmp_path):
    paths = headers(6)
    for i, path in enumerate(paths):
        (tmp_path / f"{i}.h").write_bytes(path.read_bytes())
    bag = karvelo.dask.tokenize_files([tmp_path / "[0-2].h", f"file://{tmp_path}/[3-5].h"], comments=True)
    names = [str(tmp_path / f"{i}.h") for i in range(3)] + [f"file://{tmp_path}/{i}.h" for i in range(3, 6)]
    expected = [(name, token) for i, name in enumerate(names)
                for token in karvelo.tokenize_file(tmp_path / f"{i}.h", comments=True)]
    assert bag.compute() == expected
    assert bag.filter(lambda pair: pair[1].kind == "comment").count().compute() == \
           sum(1 for _, token in expected if token.kind == karvelo.Kind.COMMENT)


def command_files(command, arguments, cwd=None):
    """The files karvelo-tokenize --count names for `arguments`, in its order."""
    listed = subprocess.run([command, "--count", "--format=json", *arguments], capture_output=True, check=True,
                            cwd=cwd).stdout
    return [line["file"] for line in map(json.loads, listed.splitlines()) if "file" in line]


def test_folders_and_globs_are_walked_as_the_command_walks_them(tokenize_command, tmp_path, monkeypatch):
    # Hidden files, ignored files and a linked folder are left out, as the
    # command leaves them out; a glob is the command's --glob below its folder.
    tree = tmp_path / "tree"
    for name in ["a.c", "b.h", "sub/c.c", "sub/deep/d.h", "sub/deep/e.c", ".hidden.c", "skipped/x.c", "kept.log"]:
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_bytes(b"int x;\n")
    (tree / ".ignore").write_bytes(b"skipped/\n*.log\n")
    (tree / "linked").symlink_to(tree / "sub", target_is_directory=True)
    walked = karvelo.dask.expand_paths([tree])
    assert walked == command_files(tokenize_command, [str(tree)])
    assert walked == [str(tree / name) for name in ["a.c", "b.h", "sub/c.c", "sub/deep/d.h", "sub/deep/e.c"]]
    assert karvelo.dask.expand_paths(f"{tree}/**/*.c") == \
           command_files(tokenize_command, ["--glob=/**/*.c", str(tree)])
    assert karvelo.dask.expand_paths(f"{tree}/*/*.c") == [str(tree / "sub/c.c")]
    monkeypatch.chdir(tree)
    assert karvelo.dask.expand_paths("sub/**/*.h") == ["sub/deep/d.h"]
    # A glob takes the hidden file it matches, as --glob does.
    assert karvelo.dask.expand_paths("*.[ch]") == [".hidden.c", "a.c", "b.h"]


def test_a_file_that_cannot_be_counted_is_an_error_of_its_own_and_the_rest_are_counted(client, tokenize_command,
                                                                                       tmp_path):
    # As karvelo-tokenize --count does: each such file is named with its
    # reason, in the command's words, and every other file is counted.
    paths = headers(FILES)
    long = tmp_path / "long.h"
    long.write_bytes(b"x " + b"w" * 200_000)
    missing = tmp_path / "missing.h"
    # URLs are read by fsspec and counted one by one, with the same words.
    names = [*paths[:100], missing, *paths[100:200], long, "/proc/self/mem", f"file://{long}", f"file://{missing}",
             *paths[200:]]
    result = karvelo.dask.count_files(names, max_token_size=100_000)
    assert result["errors"] == {
        str(missing): f"can't open {missing}: No such file or directory",
        str(long): f"{long}:1:3: token longer than 100000; rest of {long} skipped",
        "/proc/self/mem": "can't read /proc/self/mem: Input/output error",
        f"file://{long}": f"file://{long}:1:3: token longer than 100000; rest of file://{long} skipped",
        f"file://{missing}": f"can't open file://{missing}: No such file or directory",
    }
    assert_counts_match_the_command(result, paths, tokenize_command, ["--max-token-size=100000"])
    with pytest.raises(FileNotFoundError) as raised:
        karvelo.dask.tokenize_files([paths[0], missing]).compute()
    assert raised.value.errno == errno.ENOENT
    with pytest.raises(FileNotFoundError, match="no file matches"):
        karvelo.dask.count_files(tmp_path / "*.c")


@pytest.mark.parametrize("sizes, threads, wanted", [
    # Groups of at least 1 MiB while there are files left...
    ([300_000] * 10, 1, [4, 4, 2]),
    # ... of at most 8 MiB, however few threads...
    ([3 << 20] * 12, 1, [3, 3, 3, 3]),
    # ... and enough of them for four a thread when the files allow.
    ([1 << 20] * 64, 2, [8] * 8),
    ([], 4, []),
])
def test_files_go_to_tasks_in_groups_of_several_megabytes(sizes, threads, wanted, tmp_path):
    # A file costs its size and 4 KiB for opening it.
    paths = []
    for i, size in enumerate(sizes):
        paths.append(str(tmp_path / f"{i}.c"))
        with open(paths[-1], "wb") as out:
            out.truncate(size)
    groups = karvelo.dask._groups(paths, threads)
    assert [len(group) for group in groups] == wanted
    assert [path for group in groups for path in group] == paths


@pytest.mark.parametrize("call, error, message", [
    (lambda: karvelo.dask.count_files([], compute="no"), TypeError, "compute is True or False, not str"),
    (lambda: karvelo.dask.count_files([], compute=0), TypeError, "compute is True or False, not int"),
    (lambda: karvelo.dask.count_files([], comments="no"), TypeError, "comments is True or False, not str"),
    (lambda: karvelo.dask.tokenize_files([], single_quotes=1), TypeError, "single_quotes is True or False"),
    (lambda: karvelo.dask.count_files([], max_token_size=2**70), OverflowError, "max_token_size is at most"),
])
def test_a_bad_setting_raises_before_anything_is_sent(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_count_files_can_be_computed_later_with_a_progress_bar(client, capsys):
    paths = headers(FILES)
    future = client.compute(karvelo.dask.count_files(paths, compute=False, comments=True))
    distributed.progress(future)
    assert "100% Completed" in capsys.readouterr().out
    assert future.result() == karvelo.dask.count_files(paths, comments=True)


def wait_until(what, test):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.02)
    raise AssertionError(f"gave up after {DEADLINE_SECONDS} s waiting for {what}")


def open_writer(fifo):
    """A writer's descriptor once some process has the FIFO open for reading, else None."""
    try:
        return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as error:
        if error.errno == errno.ENXIO:
            return None
        raise


def holder_of(fifo, pids):
    """The first of the processes that has the FIFO open, or None."""
    for pid in pids:
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except FileNotFoundError:
            continue
        for fd in fds:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == str(fifo):
                    return pid
            except FileNotFoundError:
                continue  # closed meanwhile
    return None


def worker_processes():
    """This process's children: the cluster's worker processes (and a resource tracker).
    Asking the workers themselves would wait on a killed one."""
    pids = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/children") as children:
                pids += [int(pid) for pid in children.read().split()]
        except FileNotFoundError:
            continue  # a thread that has ended
    return pids


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def in_background(function, *args):
    """A future of function(*args), run in a daemon thread: a run that a
    failed test leaves waiting cannot keep the tests from ending."""
    future = concurrent.futures.Future()

    def run():
        try:
            future.set_result(function(*args))
        except BaseException as error:
            future.set_exception(error)

    threading.Thread(target=run, daemon=True).start()
    return future


def release_readers(fifo, run):
    """Ends whatever still reads the FIFO, so that a failed test does not leave the run waiting."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while not run.done() and time.monotonic() < deadline:
        writer = open_writer(fifo)
        if writer is not None:
            os.close(writer)
        time.sleep(0.05)


def test_a_worker_killed_mid_run_is_survived_with_the_same_result(client, tokenize_command, tmp_path):
    # One of the files is a FIFO: the worker that reads it waits there, in
    # the middle of the run, until this test writes. That worker is killed;
    # Dask runs its task again elsewhere, and only that second reader is
    # given the text. The writer stays open throughout, so that no reader
    # ever sees the end of the FIFO before the text.
    paths = headers(FILES)
    fifo = tmp_path / "slow.h"
    os.mkfifo(fifo)
    text = paths[0].read_bytes() + b"{ /* the FIFO's own end */"
    (tmp_path / "copy.h").write_bytes(text)

    def reader_among_workers(other_than=None):
        return holder_of(fifo, [pid for pid in worker_processes() if pid != other_than])

    run = in_background(karvelo.dask.count_files, [*paths[:150], fifo, *paths[150:]])
    try:
        writer = wait_until("a worker to open the FIFO", lambda: open_writer(fifo))
        victim = wait_until("the FIFO among a worker's files", reader_among_workers)
        assert not run.done()
        os.kill(victim, signal.SIGKILL)
        wait_until("the killed worker to end", lambda: gone(victim))
        wait_until("another worker to open the FIFO", lambda: reader_among_workers(other_than=victim))
        assert not run.done()
        os.set_blocking(writer, True)
        with os.fdopen(writer, "wb") as out:
            out.write(text)
        result = run.result(timeout=DEADLINE_SECONDS)
    finally:
        release_readers(fifo, run)

    copy = result["files"].pop(str(fifo))
    assert copy == karvelo.dask.count_files(tmp_path / "copy.h")["files"][str(tmp_path / "copy.h")]
    assert copy["brace_depth"] == command_counts(tokenize_command, [tmp_path / "copy.h"])[
        str(tmp_path / "copy.h")]["brace_depth"]
    for key in ("tokens", "lines", "brace_depth"):
        result["total"][key] -= copy[key]
    assert_counts_match_the_command(result, paths, tokenize_command)
