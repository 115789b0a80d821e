#!/usr/bin/python3
"""Keystrokes in a karvelo.Document: the time of replace() for one-byte inserts
and deletes at random places in a C-like text (5 MiB of the headers under
/usr/include by default), beside a full tokenize() of the same text and the
document's build. Each insert is followed by the delete of the same byte, so
the text stays the one measured. It records figures; it checks nothing.

    PYTHONPATH=build-py-doc/package /usr/bin/python3 python/bench_document.py [--mib 5] [--keystrokes 2000]

PYTHONPATH names the built package (the folder that holds karvelo/), or the
installed one is used; the first line says which.
"""

import argparse
import random
import statistics
import sys
import threading
import time
from pathlib import Path

# The script's own folder holds the package's sources without the built
# module, which would shadow the package that PYTHONPATH names.
HERE = Path(__file__).resolve().parent
sys.path[:] = [entry for entry in sys.path if Path(entry or ".").resolve() != HERE]

import karvelo  # noqa: E402

SETTINGS = [{}, {"blanks": True}, {"language": "c", "blanks": True}]


def c_like_text(size):
    """`size` bytes of C headers, sorted by path and repeated if need be, cut at a line's end."""
    parts, total = [], 0
    for path in sorted(Path("/usr/include").rglob("*.h")):
        if path.is_file():
            data = path.read_bytes()
            parts.append(data)
            total += len(data)
            if total >= size:
                break
    if not parts:
        sys.exit("bench_document: no headers under /usr/include to make a text of")
    data = b"".join(parts)
    data = data * -(-size // len(data))
    return data[:data.rindex(b"\n", 0, size) + 1]


def best_of(runs, call):
    """The shortest of `runs` timings of call(), in seconds."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def keystrokes(doc, count, rng):
    """The times of `count` one-byte inserts and of the deletes after them, in microseconds."""
    inserts, deletes = [], []
    clock = time.perf_counter_ns
    for _ in range(count):
        offset = rng.randrange(len(doc) + 1)
        start = clock()
        doc.replace(offset, 0, b"x")
        middle = clock()
        doc.replace(offset, 1, b"")
        end = clock()
        inserts.append((middle - start) / 1000)
        deletes.append((end - middle) / 1000)
    return inserts, deletes


def quantiles(times):
    ordered = sorted(times)
    at = lambda share: ordered[min(len(ordered) - 1, int(share * len(ordered)))]
    return f"median {statistics.median(ordered):8.1f}  p90 {at(0.9):8.1f}  p99 {at(0.99):8.1f}  max {ordered[-1]:9.1f}"


class BusyThread:
    """A thread that runs bytecode without end, as beside an editor's own Python work."""

    def __enter__(self):
        self.stop = False
        self.thread = threading.Thread(target=self.spin)
        self.thread.start()
        return self

    def spin(self):
        n = 0
        while not self.stop:
            n += 1

    def __exit__(self, *exc):
        self.stop = True
        self.thread.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mib", type=float, default=5, help="the text's size in MiB (5)")
    parser.add_argument("--keystrokes", type=int, default=2000, help="inserts, each with its delete, per setting (2000)")
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()

    data = c_like_text(int(arguments.mib * (1 << 20)))
    print(f"karvelo {karvelo.__version__} from {Path(karvelo.__file__).parent}, Python {sys.version.split()[0]}")
    lines = data.count(b"\n")
    print(f"text: {len(data):,} bytes of /usr/include headers, {lines:,} lines")
    for settings in SETTINGS:
        shown = ", ".join(f"{key}={value!r}" for key, value in settings.items()) or "default settings"
        tokens = karvelo.tokenize(data, **settings)
        print(f"\n{shown}: {len(tokens):,} tokens")
        print(f"  tokenize(), the whole text     {best_of(5, lambda: karvelo.tokenize(data, **settings)) * 1e3:9.1f} ms"
              "  (fastest of 5)")
        print(f"  Document(), its build          {best_of(3, lambda: karvelo.Document(data, **settings)) * 1e3:9.1f} ms"
              "  (fastest of 3)")
        doc = karvelo.Document(data, **settings)
        rng = random.Random(arguments.seed)
        keystrokes(doc, 50, rng)  # warm the caches and the allocator
        inserts, deletes = keystrokes(doc, arguments.keystrokes, rng)
        print(f"  replace(), one byte in    (us) {quantiles(inserts)}  ({arguments.keystrokes} at random places)")
        print(f"  replace(), one byte out   (us) {quantiles(deletes)}")
        with BusyThread():
            busy_inserts, busy_deletes = keystrokes(doc, max(50, arguments.keystrokes // 10), rng)
        print(f"  beside a busy thread, in  (us) {quantiles(busy_inserts)}  ({len(busy_inserts)})")
        print(f"  beside a busy thread, out (us) {quantiles(busy_deletes)}")
        assert doc.text == data, "the keystrokes did not leave the text as it was"


if __name__ == "__main__":
    main()
