#!/usr/bin/python3
"""How long headless Chromium takes to draw karvelo-tokenize's HTML page of
one long line, against the same bytes folded at 80 columns.

    /usr/bin/python3 bench/page_draw_times.py [--tokenize build/karvelo-tokenize]
        [--size 300K] [--rounds 3] [--texts code,dense,sparse] [--chromium PATH]
        [--patience 600] [-- OPTIONS...]

Each text is C-like source made here from a fixed seed: "code" (words,
operators, literals, comments and tabs as code has them), "dense" (a token
every byte or two) and "sparse" (long words and literals, a token every ten
bytes or so). Its one-line form has a newline only at the end; its folded
form is the same bytes with the blank that ends each 80 columns or fewer
made a newline. OPTIONS go to the command before --format=html.

A page's time is what a reader waits for its first screen: from the start
of its navigation (performance.timeOrigin) to the end of the frame after
its load, taken in the page as the second requestAnimationFrame after the
load event. Each round opens every page once, in turn, in one browser, so
that the machine's load falls on all alike; the table gives the median of
the rounds, with the load event's time beside it. A page that takes longer
than the patience is reported as such and the run goes on without it.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "browser"))
import chromium  # noqa: E402  (the tests' browser driver)

WORDS = ["int", "x", "count", "next_token", "buffer", "i", "n", "self", "value", "typedef", "unsigned", "size_t",
         "return", "if", "while", "struct", "node", "left", "right", "0", "1", "42", "0x7f", "3"]
OPERATORS = ["=", "+", "-", "*", "->", "==", "!=", "<=", "&&", "||", "+=", "<<", "&", "!", ":", ",", "?"]
SPECIALS = ["(", ")", "[", "]", "{", "}", ";", "."]


def code_piece(rng):
    """A statement or two of C-like code, with blanks, a tab or a comment now and then."""
    roll = rng.random()
    if roll < 0.08:
        return "/* " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6))) + " */ "
    if roll < 0.16:
        return '"' + " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4))) + '"; '
    if roll < 0.22:
        return "\t"
    words = [rng.choice(WORDS) for _ in range(rng.randint(1, 4))]
    parts = [words[0]]
    for word in words[1:]:
        parts.append(" " + rng.choice(OPERATORS) + " " + word)
    return rng.choice(["", "if (", "f("]) + "".join(parts) + rng.choice([");", ";", ") {", "}", "]"]) + " "


def dense_piece(rng):
    return rng.choice("xyzn") + rng.choice(OPERATORS) + rng.choice(SPECIALS) + " "


def sparse_piece(rng):
    if rng.random() < 0.3:
        return '"' + "".join(rng.choice("abcdefgh ") for _ in range(rng.randint(8, 24))) + '" '
    return "".join(rng.choice("abcdefghijklmnop_") for _ in range(rng.randint(6, 14))) + " "


PIECES = {"code": code_piece, "dense": dense_piece, "sparse": sparse_piece}


def one_line(kind, size):
    """`size` bytes of the kind's text on one line, a newline at the end."""
    rng = random.Random(20240611)
    pieces, length = [], 0
    while length < size - 1:
        piece = PIECES[kind](rng)
        pieces.append(piece)
        length += len(piece)
    text = "".join(pieces)[: size - 1]
    return text + "\n"


def folded(text, width=80):
    """The same bytes with the last blank (space or tab) of each `width` columns or fewer made a newline."""
    characters = list(text)
    start = 0
    while len(characters) - start > width:
        window = "".join(characters[start:start + width + 1])
        cut = max(window.rfind(" "), window.rfind("\t"))
        if cut <= 0:
            cut = window.find(" ", 1)
            if cut < 0:
                break
        characters[start + cut] = "\n"
        start += cut + 1
    return "".join(characters)


def size_of(value):
    units = {"K": 1 << 10, "M": 1 << 20}
    return int(value[:-1]) * units[value[-1].upper()] if value[-1].upper() in units else int(value)


# The second frame after the load event: the first frame's style, layout and
# paint are done when its callback runs.
DRAWN = """new Promise(resolve => {
  const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve([
    performance.now(), performance.getEntriesByType('navigation')[0].loadEventEnd,
    document.querySelectorAll('.chunk [title]').length])));
  if (document.readyState === 'complete') frames(); else addEventListener('load', frames);
})"""


def draw_time(browser, url, patience):
    browser.call("Page.navigate", {"url": "about:blank"})
    browser.wait_for("location.href === 'about:blank' && document.readyState === 'complete'", "blank page")
    browser.call("Page.navigate", {"url": url}, patience)
    browser.wait_for(f"location.href === {url!r} && document.readyState !== 'loading'", "parse of " + url, patience)
    return browser.evaluate(DRAWN, patience)


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--tokenize", default="build/karvelo-tokenize")
    arguments.add_argument("--size", default="300K")
    arguments.add_argument("--rounds", type=int, default=3)
    arguments.add_argument("--texts", default="code,dense,sparse")
    arguments.add_argument("--chromium")
    arguments.add_argument("--patience", type=float, default=600, help="seconds a page may take")
    arguments.add_argument("options", nargs="*", help="options for the command, after --")
    options = arguments.parse_args()
    browser_path = chromium.find_chromium(options.chromium)
    if browser_path is None:
        print("page_draw_times.py: needs chromium (on PATH or --chromium)", file=sys.stderr)
        return 1
    if not os.access(options.tokenize, os.X_OK):
        print(f"page_draw_times.py: no program at {options.tokenize}", file=sys.stderr)
        return 1
    size = size_of(options.size)
    texts = options.texts.split(",")
    with tempfile.TemporaryDirectory() as work:
        pages = []
        for kind in texts:
            line = one_line(kind, size)
            for form, text in (("one line", line), ("folded", folded(line))):
                stem = os.path.join(work, f"{kind}-{form.replace(' ', '-')}")
                Path(stem + ".c").write_bytes(text.encode())
                page = subprocess.run([options.tokenize, *options.options, "--format=html", stem + ".c"],
                                      capture_output=True, check=True).stdout
                Path(stem + ".html").write_bytes(page)
                pages.append({"kind": kind, "form": form, "source": len(text.encode()), "page": len(page),
                              "lines": text.count("\n"), "url": "file://" + stem + ".html", "times": [],
                              "loads": [], "tokens": None, "over": False})
        version = subprocess.run([browser_path, "--version"], capture_output=True, text=True).stdout.strip()
        with open("/proc/loadavg") as load:
            print(f"{options.tokenize} {' '.join(options.options)} --format=html; {version}; "
                  f"load {' '.join(load.read().split()[:3])}; median of {options.rounds}")
        # A page past its patience leaves the browser busy with it: the next
        # page gets a browser of its own.
        browser = None
        try:
            for _ in range(options.rounds):
                for page in pages:
                    if page["over"]:
                        continue
                    browser = browser or chromium.Browser(browser_path, patience=60, window=(1280, 900))
                    try:
                        drawn, loaded, page["tokens"] = draw_time(browser, page["url"], options.patience)
                    except (TimeoutError, AssertionError):
                        page["over"] = True
                        browser.close()
                        browser = None
                        continue
                    page["times"].append(drawn)
                    page["loads"].append(loaded)
        finally:
            if browser:
                browser.close()
    print(f"{'text':8} {'form':9} {'source B':>9} {'lines':>6} {'page B':>9} {'tokens':>7} {'load ms':>9} "
          f"{'drawn ms':>9} {'line/folded':>12}")
    folded_time = {}
    for page in pages:
        if page["form"] == "folded" and page["times"]:
            folded_time[page["kind"]] = statistics.median(page["times"])
    for page in pages:
        if page["times"]:
            drawn = statistics.median(page["times"])
            shown = f"{statistics.median(page['loads']):9.0f} {drawn:9.0f}"
        else:
            drawn, shown = None, f"{'':9} {'>' + str(int(options.patience * 1000)):>9}"
        ratio = ""
        if page["form"] == "one line" and drawn and page["kind"] in folded_time:
            ratio = f"{drawn / folded_time[page['kind']]:.2f}"
        print(f"{page['kind']:8} {page['form']:9} {page['source']:9d} {page['lines']:6d} {page['page']:9d} "
              f"{page['tokens'] if page['tokens'] is not None else '':>7} {shown} {ratio:>12}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
