"""Speed of the Python module over the benchmark corpus, beside the standard tokenize module.

    bench/make-corpus.sh && .venv/bin/python bench/python_bench.py [CORPUS] [--runs=N]

CORPUS is build/bench-corpus.h unless given (or KARVELO_BENCH_CORPUS). Each
contender runs N times (3 by default) over the whole corpus and the fastest
run counts, in wall-clock time: tokenize() building a Token a token from
bytes and from str, spans(), and a Tokenizer over tokenize_file(). The
standard tokenize module, which reads Python, runs on a slice of the corpus
(2 MiB), as often; where C text makes it stop (an indentation it cannot match) it
starts again at the next line, and only the bytes it read count.
"""

import gc
import io
import os
import sys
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


def main(args):
    runs = 3
    paths = []
    for arg in args:
        if arg.startswith("--runs="):
            runs = int(arg.split("=", 1)[1])
        else:
            paths.append(arg)
    corpus = paths[0] if paths else os.environ.get("KARVELO_BENCH_CORPUS", "build/bench-corpus.h")
    if not os.path.exists(corpus):
        sys.exit(f"python_bench: no corpus at {corpus}: run bench/make-corpus.sh first, or name one")
    data = open(corpus, "rb").read()
    text = data.decode("utf-8", "surrogateescape")
    megabytes = len(data) / 1e6
    print(f"corpus {corpus}: {len(data)} bytes, best of {runs} runs, wall-clock time")

    rates = {}

    def report(name, seconds, tokens, size=megabytes):
        rates[name] = size / seconds
        print(f"{name:32} {rates[name]:9.1f} MB/s  {tokens / seconds / 1e6:7.2f} M tokens/s  ({tokens} tokens)")

    seconds, tokens = best_of(runs, lambda: len(karvelo.spans(data).kinds))
    report("spans(bytes)", seconds, tokens)
    seconds, tokens = best_of(runs, lambda: len(karvelo.tokenize(data)))
    report("tokenize(bytes)", seconds, tokens)
    seconds, tokens = best_of(runs, lambda: len(karvelo.tokenize(text)))
    report("tokenize(str)", seconds, tokens)
    seconds, tokens = best_of(runs, lambda: sum(1 for _ in karvelo.tokenize_file(corpus)))
    report("tokenize_file, one at a time", seconds, tokens)

    piece = data[:SLICE_BYTES].decode("utf-8", "surrogateescape")
    seconds, tokens = best_of(runs, lambda: standard_module_tokens(piece))
    report(f"standard tokenize ({SLICE_BYTES >> 20} MiB)", seconds, tokens, SLICE_BYTES / 1e6)

    standard = rates[f"standard tokenize ({SLICE_BYTES >> 20} MiB)"]
    print("ratios to the standard tokenize module: " +
          ", ".join(f"{name} {rate / standard:.0f}x" for name, rate in rates.items() if rate is not standard))


if __name__ == "__main__":
    main(sys.argv[1:])
