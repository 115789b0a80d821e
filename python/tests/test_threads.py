"""Threads sharing a Tokenizer (every token once, to one of them, with its own text) and a Document (every edit once)."""

import faulthandler
import os
import random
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


# ---- A Document shared by threads -------------------------------------------------

# Bytes that C headers do not hold, one a thread: what each inserts.
MARKERS = [bytes([byte]) for byte in range(1, THREADS + 1)]


@pytest.mark.parametrize("settings", [{"blanks": True}, {"language": "c", "comments": True}])
def test_threads_sharing_a_document_make_every_edit_once(settings, frequent_switches):
    # Each thread inserts its marker at random places and reads the document
    # between edits: one call at a time is inside it, the others wait for it
    # without the GIL, and every edit lands once.
    data = shared_text()[: 256 << 10]
    assert not any(marker in data for marker in MARKERS)
    doc = karvelo.Document(data, **settings)
    edits = 60
    start = threading.Barrier(THREADS)
    failures = []

    def work(mine):
        rng = random.Random(mine)
        start.wait()
        try:
            for _ in range(edits):
                size = len(doc)  # it only grows, so this offset stays in the text
                doc.replace(rng.randrange(size + 1), 0, MARKERS[mine])
                kind = rng.randrange(4)
                if kind == 0:
                    assert len(doc.tokens(0, 50)) == 50
                elif kind == 1:
                    assert len(doc.text_at(rng.randrange(size), 100)) == 100
                elif kind == 2:
                    assert doc.token_count > 0 and doc.line_count >= data.count(b"\n")
                else:
                    assert len(doc.text) > size
        except Exception as error:  # reported below, with the thread
            failures.append((mine, repr(error)))

    workers = [threading.Thread(target=work, args=(mine,)) for mine in range(THREADS)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(DEADLINE_SECONDS)
        assert not worker.is_alive(), "a thread is still editing"
    assert failures == []
    text = doc.text
    assert [text.count(marker) for marker in MARKERS] == [edits] * THREADS
    assert text.translate(None, b"".join(MARKERS)) == data
    assert doc.tokens() == karvelo.tokenize(text, **settings)


def ran_during(call):
    """Whether another thread ran Python code while `call` ran: with a switch
    interval far longer than the call, only a call that lets the GIL go lets it."""
    go, ran = threading.Event(), threading.Event()

    def other():
        go.wait()
        ran.set()

    interval = sys.getswitchinterval()
    thread = threading.Thread(target=other)
    sys.setswitchinterval(5.0)
    try:
        thread.start()
        time.sleep(0.05)  # until it waits for `go`, without the GIL
        go.set()
        call()
        seen = ran.is_set()
    finally:
        sys.setswitchinterval(interval)
        thread.join(DEADLINE_SECONDS)
    return seen


def test_a_document_lets_the_gil_go_while_it_scans():
    # No comment in the text, so that opening one at its start re-scans it all.
    data = b"int x = 1;\n" * (1 << 17)
    made = []
    # A few tries, for a machine too busy to wake the other thread in time;
    # with the GIL held throughout, none of them can see it run.
    assert any(ran_during(lambda: made.append(karvelo.Document(data))) for _ in range(3))
    doc = made[0]
    assert any(ran_during(lambda: (doc.replace(0, 0, b"/*"), doc.replace(0, 2, b""))) for _ in range(3))
    assert doc.text == data
