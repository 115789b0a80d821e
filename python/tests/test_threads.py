"""One Tokenizer shared by eight threads: every token once, to one of them, with its own text."""

import faulthandler
import os
import sys
import threading
import time

import pytest

import karvelo
from conftest import headers

THREADS = 8
DEADLINE_SECONDS = 60


@pytest.fixture(autouse=True)
def watchdog():
    """Ends the tests' process, with every thread's traceback, should a thread
    hold the GIL while it waits: no Python-level timeout could run then."""
    faulthandler.dump_traceback_later(2 * DEADLINE_SECONDS, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


def shared_text():
    """At least 1 MiB of real C."""
    data = b"".join(path.read_bytes() for path in headers(60))
    return data * -(-(1 << 20) // len(data))


@pytest.fixture
def frequent_switches():
    """Threads that take turns every few tokens rather than every few thousand."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def take_all(tokenizer, threads=THREADS):
    """Each thread's tokens, in the order it got them, and the RuntimeErrors they met."""
    taken = [[] for _ in range(threads)]
    refusals = []
    start = threading.Barrier(threads)

    def take(mine):
        start.wait()
        while True:
            try:
                token = next(tokenizer)
            except StopIteration:
                return
            except RuntimeError as error:
                refusals.append(str(error))
                time.sleep(0.001)
                continue
            mine.append(token)

    workers = [threading.Thread(target=take, args=(mine,)) for mine in taken]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(DEADLINE_SECONDS)
        assert not worker.is_alive(), "a thread is still taking tokens"
    return taken, refusals


def turns(taken):
    """How many times the token after another went to a different thread."""
    owner = {token.offset: thread for thread, mine in enumerate(taken) for token in mine}
    order = [owner[offset] for offset in sorted(owner)]
    return sum(1 for this, after in zip(order, order[1:]) if this != after)


def assert_each_token_once(taken, expected, data):
    for mine in taken:
        offsets = [token.offset for token in mine]
        assert offsets == sorted(offsets), "a thread got its tokens out of order"
    got = sorted((token for mine in taken for token in mine), key=lambda token: token.offset)
    assert len(got) == len(expected)
    assert got == expected
    for token in got:
        text = token.text if isinstance(token.text, bytes) else token.text.encode("utf-8", "surrogateescape")
        assert text == data[token.offset:token.end_offset], token
    assert turns(taken) > 50, "the threads hardly shared the tokenizer"


@pytest.mark.parametrize("source", ["bytes", "str", "file"])
def test_eight_threads_sharing_a_tokenizer_get_every_token_once(source, tmp_path, frequent_switches):
    data = shared_text()
    path = tmp_path / "shared.c"
    path.write_bytes(data)
    if source == "file":
        tokenizer = karvelo.tokenize_file(path, comments=True)
        expected = karvelo.tokenize(data, comments=True)
    else:
        text = data if source == "bytes" else data.decode("utf-8", "surrogateescape")
        tokenizer = karvelo.Tokenizer(text, comments=True)
        expected = karvelo.tokenize(text, comments=True)
    taken, refusals = take_all(tokenizer)
    assert_each_token_once(taken, expected, data)
    assert all("is in use by another thread" in refusal for refusal in refusals)
    assert (tokenizer.line_count, tokenizer.brace_depth) == (data.count(b"\n"), karvelo.Tokenizer(data)._count()[2])


def blocked_in_a_pipe_read(thread):
    """Whether the thread waits in the kernel's read of a pipe or a FIFO."""
    with open(f"/proc/self/task/{thread.native_id}/wchan") as wchan:
        return "pipe" in wchan.read()


def wait_until(what, test):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while not test():
        assert time.monotonic() < deadline, f"gave up after {DEADLINE_SECONDS} s waiting for {what}"
        time.sleep(0.01)


@pytest.mark.skipif(sys.platform != "linux", reason="looks at /proc to see the reader wait")
def test_a_thread_that_finds_the_tokenizer_busy_gets_runtime_error_at_once(tmp_path):
    # One thread waits inside a read of a FIFO, with the GIL let go and the
    # tokenizer claimed; every other use of the tokenizer is refused at once,
    # its counts stay readable, and the reader gets every token in the end.
    fifo = tmp_path / "slow.c"
    os.mkfifo(fifo)
    first, rest = b"{ a;\n{ b", b" c; }\n} tail"
    results = []
    with open(os.open(fifo, os.O_RDWR), "wb", buffering=0) as writer:  # read-write: open() does not wait
        tokenizer = karvelo.tokenize_file(fifo)
        writer.write(first)
        reader = threading.Thread(target=lambda: results.append(list(tokenizer)))
        reader.start()
        try:
            wait_until("the reader to wait for the FIFO", lambda: blocked_in_a_pipe_read(reader))
            name = f"<karvelo.Tokenizer over {str(fifo)!r}>"
            for use in (lambda: next(tokenizer), tokenizer._all, tokenizer._count, tokenizer._next_batch,
                        lambda: tokenizer._attach_text(b"x", False, karvelo._settings("default", None, True, False,
                                                                                      None))):
                started = time.monotonic()
                with pytest.raises(RuntimeError, match="is in use by another thread") as raised:
                    use()
                assert time.monotonic() - started < 1
                assert str(raised.value).startswith(name)
            # The reader has "{ a ; \n {" and waits for what follows "b".
            assert (tokenizer.line_count, tokenizer.brace_depth) == (1, 2)
            assert reader.is_alive()
        finally:
            writer.write(rest)
            writer.close()
            reader.join(DEADLINE_SECONDS)
    assert [token.text for token in results[0]] == [token.text for token in karvelo.tokenize(first + rest)]
    assert (tokenizer.line_count, tokenizer.brace_depth) == (2, 0)


def test_threads_with_tokenizers_of_their_own_scan_side_by_side(tmp_path):
    # The usual way: a tokenizer a thread. Files and texts at once, each thread
    # checking its own tokens against a scan made before the threads began.
    data = shared_text()
    paths = []
    for i in range(THREADS):
        paths.append(tmp_path / f"{i}.c")
        paths[-1].write_bytes(data[i:])
    expected = [karvelo.tokenize(data[i:]) for i in range(THREADS)]
    failures = []

    def scan(i):
        got = list(karvelo.tokenize_file(paths[i])) if i % 2 else karvelo.tokenize(data[i:])
        if got != expected[i]:
            failures.append(i)

    workers = [threading.Thread(target=scan, args=(i,)) for i in range(THREADS)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(DEADLINE_SECONDS)
    assert failures == []
