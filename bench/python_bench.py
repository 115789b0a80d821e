"""Speed of the Python module over the benchmark corpus, beside the standard tokenize module.

    bench/make-corpus.sh && .venv/bin/python bench/python_bench.py [CORPUS] [--runs=N] [--busy | --memory]
    .venv/bin/python bench/python_bench.py --dask[=FOLDER] [--runs=N]

CORPUS is build/bench-corpus.h unless given (or KARVELO_BENCH_CORPUS). Each
contender runs N times (3 by default) over the whole corpus and the fastest
run counts, in wall-clock time: tokenize() building a Token a token from
bytes and from str, spans(), a Tokenizer over the bytes and one over
tokenize_file(), each taken one token at a time by a Python loop. The
standard tokenize module, which reads Python, runs on a slice of the corpus
(2 MiB), as often; where C text makes it stop (an indentation it cannot match) it
starts again at the next line, and only the bytes it read count.

--busy runs each contender alone and then beside one busy Python thread (a
loop of bytecode that never waits), and prints how many times slower it is
there. A plain Python loop that makes no call into karvelo is the control:
two threads that both run bytecode share the interpreter's lock, each for
its switch interval in turn, so anything driven by a Python loop takes about
twice as long beside a busy thread whatever it calls.

--memory runs tokenize() of the corpus as bytes and as str, and spans(), each
in a process of its own that holds the text already (for str, the str alone),
and prints the peak resident memory the call adds (the peak is reset before
the call through /proc/self/clear_refs where Linux allows it) beside the
text's size, and the result's own size as sys.getsizeof() gives it.

--dask counts the files under FOLDER (/usr/include unless given) with
karvelo.dask.count_files() on a LocalCluster of 4 worker processes of one
thread each, and with `karvelo-tokenize --count -j4 FOLDER` (the command
that KARVELO_TOKENIZE names, else build/karvelo-tokenize), the fastest of N
runs of each in wall-clock time. count_files() is given the folder and
walks it as the command does, which it checks by the files both name; a run
begins with the call and ends with its result, on a cluster whose workers
have imported karvelo already.
"""

import gc
import io
import json
import logging
import os
import subprocess
import sys
import threading
import time
import tokenize as standard_tokenize

import karvelo

SLICE_BYTES = 2 << 20


def best_of(runs, work):
    """(fastest seconds, what the last run gave)."""
    fastest = float("inf")
    result = None
    for _ in range(runs):
        result = None
        gc.collect()
        start = time.perf_counter()
        result = work()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest, result


class BusyThread:
    """A Python thread that runs bytecode, and nothing else, until it is stopped."""

    def __enter__(self):
        self.stopped = False
        self.loops = 0
        self.thread = threading.Thread(target=self.spin, daemon=True)
        self.thread.start()
        while self.loops == 0:
            time.sleep(0.001)
        return self

    def spin(self):
        while not self.stopped:
            self.loops += 1

    def __exit__(self, *_):
        self.stopped = True
        self.thread.join()


def standard_module_tokens(text):
    """Tokens the standard module gives for `text`, starting again after each line it stops at."""
    lines = io.StringIO(text).readlines()
    at = 0
    tokens = 0
    while at < len(lines):
        read = at

        def readline():
            nonlocal read
            read += 1
            return lines[read - 1] if read <= len(lines) else ""

        try:
            for _ in standard_tokenize.generate_tokens(readline):
                tokens += 1
            break
        except (standard_tokenize.TokenError, SyntaxError):
            at = max(read, at + 1)
    return tokens


def one_at_a_time(tokens):
    return sum(1 for _ in tokens)


def contenders(corpus, data, text):
    """(name, work, bytes it reads) of each contender; work() returns its token count."""
    megabytes = len(data) / 1e6
    piece = data[:SLICE_BYTES].decode("utf-8", "surrogateescape")
    return [
        ("spans(bytes)", lambda: len(karvelo.spans(data).kinds), megabytes),
        ("tokenize(bytes)", lambda: len(karvelo.tokenize(data)), megabytes),
        ("tokenize(str)", lambda: len(karvelo.tokenize(text)), megabytes),
        ("Tokenizer(bytes), one at a time", lambda: one_at_a_time(karvelo.Tokenizer(data)), megabytes),
        ("list(Tokenizer(bytes))", lambda: len(list(karvelo.Tokenizer(data))), megabytes),
        ("tokenize_file, one at a time", lambda: one_at_a_time(karvelo.tokenize_file(corpus)), megabytes),
        ("list(tokenize_file)", lambda: len(list(karvelo.tokenize_file(corpus))), megabytes),
        (f"standard tokenize ({SLICE_BYTES >> 20} MiB)", lambda: standard_module_tokens(piece), SLICE_BYTES / 1e6),
    ]


def speeds(corpus, data, text, runs):
    print(f"corpus {corpus}: {len(data)} bytes, best of {runs} runs, wall-clock time")
    rates = {}
    for name, work, size in contenders(corpus, data, text):
        seconds, tokens = best_of(runs, work)
        rates[name] = size / seconds
        print(f"{name:34} {rates[name]:9.1f} MB/s  {tokens / seconds / 1e6:7.2f} M tokens/s  ({tokens} tokens)")
    standard = rates[f"standard tokenize ({SLICE_BYTES >> 20} MiB)"]
    print("ratios to the standard tokenize module: " +
          ", ".join(f"{name} {rate / standard:.0f}x" for name, rate in rates.items() if rate is not standard))


def beside_a_busy_thread(corpus, data, text, runs):
    print(f"corpus {corpus}: {len(data)} bytes, best of {runs} runs alone and beside one busy Python thread")
    loop_count = 20_000_000
    control = [("a Python loop, no karvelo", lambda: one_at_a_time(range(loop_count)), None)]
    for name, work, _ in control + contenders(corpus, data, text)[:-1]:
        alone, tokens = best_of(runs, work)
        with BusyThread():
            beside, again = best_of(runs, work)
        assert again == tokens, (name, again, tokens)
        print(f"{name:34} alone {alone:7.3f} s   beside a busy thread {beside:7.3f} s   {beside / alone:5.2f}x")


# Run in a process of its own: the peak it reports is that of one call.
MEMORY_PROBE = """
import gc, sys, karvelo

def resident(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(field + ":"))

corpus, way = sys.argv[1:]
data = open(corpus, "rb").read()
size = len(data)
source = data if way != "tokenize(str)" else data.decode("utf-8", "surrogateescape")
del data
gc.collect()
before = resident("VmRSS")
try:
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # the peak back to what is resident now
    reset = True
except OSError:
    reset = False
result = karvelo.spans(source) if way == "spans(bytes)" else karvelo.tokenize(source)
peak = resident("VmHWM")
print(size, before, peak, len(result[0]) if way == "spans(bytes)" else len(result),
      sum(sys.getsizeof(column) for column in result) if way == "spans(bytes)" else sys.getsizeof(result), reset)
"""


def memory(corpus):
    print(f"corpus {corpus}: peak resident memory of one call, each in a process of its own")
    for way in ("tokenize(bytes)", "tokenize(str)", "spans(bytes)"):
        done = subprocess.run([sys.executable, "-c", MEMORY_PROBE, corpus, way], capture_output=True, text=True,
                              check=True)
        size, before, peak, tokens, result, reset = done.stdout.split()
        size, before, peak, tokens, result = map(int, (size, before, peak, tokens, result))
        added = peak - before
        print(f"{way:18} text {size / 2**20:6.1f} MiB  resident before {before / 2**20:6.1f} MiB  "
              f"peak {peak / 2**20:6.1f} MiB  added {added / 2**20:6.1f} MiB = {added / size:5.2f}x the text  "
              f"result {result / 2**20:6.1f} MiB ({tokens} tokens)" + ("" if reset == "True" else
                                                                        "  (peak of the whole process)"))


def dask_against_the_command(folder, runs):
    import distributed

    import karvelo.dask

    command = os.environ.get("KARVELO_TOKENIZE", "build/karvelo-tokenize")
    if not os.access(command, os.X_OK):
        sys.exit(f"python_bench: no karvelo-tokenize at {command}: build it, or set KARVELO_TOKENIZE")
    listed = subprocess.run([command, "--count", "--format=json", folder], capture_output=True, check=True)
    records = [json.loads(line) for line in listed.stdout.splitlines()]
    files = [record["file"] for record in records if "file" in record]
    expected = next(record for record in records if "total" in record)["tokens"]
    size = sum(os.stat(path).st_size for path in files)
    print(f"{folder}: {len(files)} files, {size} bytes, {expected} tokens; best of {runs} runs, wall-clock time")

    seconds, _ = best_of(runs, lambda: subprocess.run([command, "--count", "-j4", folder], check=True,
                                                      stdout=subprocess.DEVNULL))
    print(f"{'karvelo-tokenize --count -j4':44} {seconds:7.3f} s")
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster):
        karvelo.dask.count_files(files[:10])  # the workers import karvelo
        # The folder itself, walked as the command walks it.
        dask_seconds, result = best_of(runs, lambda: karvelo.dask.count_files([folder]))
    assert list(result["files"]) == files, "count_files walked other files than the command"
    assert result["total"]["tokens"] == expected and not result["errors"], (result["total"], result["errors"])
    print(f"{'count_files, LocalCluster of 4 processes':44} {dask_seconds:7.3f} s   {dask_seconds / seconds:5.2f}x")


def main(args):
    runs = 3
    busy = False
    measure_memory = False
    dask_folder = None
    paths = []
    for arg in args:
        if arg.startswith("--runs="):
            runs = int(arg.split("=", 1)[1])
        elif arg == "--busy":
            busy = True
        elif arg == "--memory":
            measure_memory = True
        elif arg == "--dask" or arg.startswith("--dask="):
            dask_folder = arg.partition("=")[2] or "/usr/include"
        else:
            paths.append(arg)
    if dask_folder is not None:
        dask_against_the_command(dask_folder, runs)
        return
    corpus = paths[0] if paths else os.environ.get("KARVELO_BENCH_CORPUS", "build/bench-corpus.h")
    if not os.path.exists(corpus):
        sys.exit(f"python_bench: no corpus at {corpus}: run bench/make-corpus.sh first, or name one")
    if measure_memory:
        memory(corpus)
        return
    data = open(corpus, "rb").read()
    text = data.decode("utf-8", "surrogateescape")
    if busy:
        beside_a_busy_thread(corpus, data, text, runs)
    else:
        speeds(corpus, data, text, runs)


if __name__ == "__main__":
    main(sys.argv[1:])
