#!/usr/bin/python3
"""Times the playground's keystrokes in headless Chromium, and its first drawing.

    /usr/bin/python3 keystroke_times.py --page build-wasm/playground.html
        [--chromium /usr/bin/chromium] [--keys 60] [--output times.json]
        [--texts "5 MiB,300 KB line,300 KB folded"]

Loads texts made here from a fixed seed into the page (as the address or a
change of settings would), then types into its text area through the
DevTools protocol, a key at a time as a keyboard sends it: letters, and
now and then a backspace or Enter. The output is scrolled to the line typed
on, so that its chunk is drawn. Each time is the page's own, taken with
performance.now(): from the key's beforeinput event (so the text area's own
editing counts) to the chunks drawn again and laid out. The texts:

- "5 MiB": C-like code of about 60 bytes a line; keys on lines near its
  start, middle and end;
- "300 KB line": 300 KB of the same code on one line, typed in its middle;
- "300 KB folded": the same bytes with the blank that ends each 80
  columns or fewer made a newline.

Prints a line for each text and writes every time, in ms, to the output
as JSON: {"TEXT": {"bytes": N, "load": ms, "keys": [ms, ...], "parts":
[[text area, document, drawing, layout], ...]}}, a key's parts being the
text area's own edit with the reading of it, the document's edit, the
chunks drawn again, and their layout.
"""

import argparse
import json
import os
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from playground_test import Browser, key  # noqa: E402  (the playground test's driver)

WORDS = ["int", "x", "count", "next_token", "buffer", "i", "n", "value", "unsigned", "size_t", "return", "if",
         "while", "struct", "node", "left", "right", "0", "1", "42", "0x7f"]
OPERATORS = ["=", "+", "-", "*", "->", "==", "!=", "<=", "&&", "||", "+=", "<<", "&", "!", ",", "?", ":"]


def code(size, seed=7):
    """About `size` bytes of C-like code, lines of about 60 bytes, from `seed`."""
    rng = random.Random(seed)
    lines, total = [], 0
    while total < size:
        roll = rng.random()
        if roll < 0.1:
            line = "/* " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 8))) + " */"
        elif roll < 0.2:
            line = "s = \"" + " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6))) + "\";"
        else:
            parts = [rng.choice(WORDS)]
            for _ in range(rng.randint(2, 7)):
                parts += [rng.choice(OPERATORS), rng.choice(WORDS)]
            line = "\t" * rng.randint(0, 2) + "if (" + " ".join(parts) + ") { " + rng.choice(WORDS) + "(); }"
        lines.append(line)
        total += len(line) + 1
    return "\n".join(lines)[:size].rstrip() + "\n"


def one_line(size):
    return code(size).replace("\n", " ").rstrip() + "\n"


def folded(text, width=80):
    """`text` with the blank that ends each `width` columns or fewer made a newline."""
    out, start = [], 0
    body = text.rstrip("\n")
    while len(body) - start > width:
        cut = body.rfind(" ", start, start + width + 1)
        if cut <= start:
            cut = start + width
            out.append(body[start:cut])
            start = cut
        else:
            out.append(body[start:cut])
            start = cut + 1
    out.append(body[start:])
    return "\n".join(out) + "\n"


TEXTS = ["5 MiB", "300 KB line", "300 KB folded"]


def settle(browser, frames=1):
    """Until the page is done with `frames` frames and its deferred work."""
    browser.evaluate("new Promise(done => { const frame = left => requestAnimationFrame(() =>"
                     f" left > 1 ? frame(left - 1) : setTimeout(done, 0)); frame({frames}); }})")


def type_keys(browser, line, keys, rng, into=2):
    """`keys` keys `into` characters into line `line`; their times, in ms."""
    at = browser.evaluate(f"playground.showPlace({line}, {into})")
    browser.evaluate(f"playground.scrollToLine({line})")
    # Into a long line, the output follows to the part that holds the place
    # (the long line is the text's first, in ASCII: its units are its bytes).
    if into > 2:
        browser.evaluate(f"playground.scrollToOffset({into})")
    browser.evaluate(f"(() => {{ const s = document.getElementById('source'); s.setSelectionRange({at}, {at}); s.focus(); }})()")
    # The chunks that came near the screen are drawn in the frames after the
    # scroll, and laid out in the frame after that: a user types into a page
    # that shows them.
    settle(browser, frames=3)
    times = []
    for count in range(keys):
        before = browser.drawings()
        roll = rng.random()
        if roll < 0.1:
            key(browser, "Enter", 13, "\r")
        elif roll < 0.25:
            key(browser, "Backspace", 8)
        else:
            letter = rng.choice("abcdefghijklmnopqrstuvwxyz")
            key(browser, letter, ord(letter.upper()), letter)
        browser.wait_for(f"Number(document.body.dataset.drawn) > {before}", "drawing after a key")
        times.append(browser.evaluate("playground.times[playground.times.length - 1]"))
        settle(browser)
    return times


def measure(browser, text, lines_to_type, keys, rng, into=2):
    browser.evaluate(f"playground.load({json.dumps(text)})")
    load = browser.evaluate("playground.times[playground.times.length - 1].ms")
    times = []
    for line in lines_to_type:
        times += type_keys(browser, line, keys, rng, into)
    return {"bytes": len(text.encode()), "load": load, "keys": [entry["ms"] for entry in times],
            "parts": [entry["parts"] for entry in times]}


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--page", required=True)
    arguments.add_argument("--chromium", default="/usr/bin/chromium")
    arguments.add_argument("--keys", type=int, default=60, help="keys typed on each place")
    arguments.add_argument("--output")
    arguments.add_argument("--texts", default=",".join(TEXTS), help="the texts to time, by name, comma-separated")
    options = arguments.parse_args()
    wanted = options.texts.split(",")
    unknown = [name for name in wanted if name not in TEXTS]
    if unknown:
        arguments.error("no text called " + ", ".join(unknown))
    rng = random.Random(11)
    results = {}
    browser = Browser(options.chromium)
    try:
        browser.open("file://" + os.path.abspath(options.page))
        if "5 MiB" in wanted:
            big = code(5 * 1024 * 1024)
            lines = big.count("\n")
            results["5 MiB"] = measure(browser, big, [20, lines // 2, lines - 20], options.keys // 3 + 1, rng)
        line = one_line(300_000)
        if "300 KB line" in wanted:
            results["300 KB line"] = measure(browser, line, [1], options.keys, rng, into=len(line) // 2)
        if "300 KB folded" in wanted:
            results["300 KB folded"] = measure(browser, folded(line), [folded(line).count("\n") // 2], options.keys, rng)
    finally:
        browser.close()
    for name, result in results.items():
        keys = sorted(result["keys"])
        print(f"{name}: {result['bytes']} bytes, first drawing {result['load']:.1f} ms, {len(keys)} keys:"
              f" median {keys[len(keys) // 2]:.1f} ms, worst {keys[-1]:.1f} ms; median parts (text area, document,"
              f" drawing, layout) " + ", ".join(f"{sorted(part)[len(part) // 2]:.1f}" for part in zip(*result["parts"])) + " ms")
    if options.output:
        Path(options.output).write_text(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
