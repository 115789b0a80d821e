#!/usr/bin/python3
"""karvelo-tokenize's HTML page in headless Chromium, read as a user reads it:
the browser's find, a selection made with the mouse, and its copy.

    /usr/bin/python3 tests/browser/page_find_copy_test.py --tokenize build/karvelo-tokenize [--chromium PATH]

The page is drawn from the text itself, so a find for a line's words with
their blanks finds them, and a selection of lines, as the selection gives
it and as a copy puts it on the clipboard, is the source's bytes: tabs,
CR LF line ends and the comments that are no tokens included. Tabs stop
where --tab-width says. A long line, which the page draws in parts, reads
back whole, its end can be scrolled to and pointed at, and it leaves the
lines after it level with their numbers. Without chromium the test is
skipped (exit status 77), saying so.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import chromium  # noqa: E402

SKIPPED = 77

SOURCE = ("#include <stdio.h>\n"
          "\n"
          "typedef unsigned int u;\t/* a note */\n"
          "int main(void) {\n"
          "\tif (x->n >= 2) { s = \"a\\tb\"; }\t// done\n"
          "\t\tf((a)); return 0;\n"
          "        g(1);\n"
          "}\n")

# Helpers in the page: where a source line begins in the DOM, counted by
# the text as the page's own script counts it, and the box of the character
# at a DOM position.
HELPERS = r"""
window.pageTest = {
  lineStart(n) {
    for (const code of document.querySelectorAll('.chunk code')) {
      let line = parseInt(code.nextElementSibling.textContent, 10);
      if (line === n) return [code, 0];
      const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
      for (let node; (node = walker.nextNode());) {
        for (let at = node.data.indexOf('\n'); at !== -1; at = node.data.indexOf('\n', at + 1))
          if (++line === n) return [node, at + 1];
      }
    }
    return null;
  },
  charBox([node, offset]) {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    walker.currentNode = node;
    if (node.nodeType !== Node.TEXT_NODE) { node = walker.nextNode(); offset = 0; }
    while (offset >= node.data.length) { node = walker.nextNode(); offset = 0; }
    const range = document.createRange();
    range.setStart(node, offset);
    range.setEnd(node, offset + 1);
    return range.getBoundingClientRect();
  },
  selectLines(from, to) {
    const [startNode, startOffset] = this.lineStart(from), [endNode, endOffset] = this.lineStart(to);
    getSelection().setBaseAndExtent(startNode, startOffset, endNode, endOffset);
    return getSelection().toString();
  },
  lineMiddle(n) {
    const box = this.charBox(this.lineStart(n));
    return [box.left + 1, box.top + box.height / 2];
  },
};
"""


class Pages:
    """Writes the command's pages of texts into a folder of their own and opens them."""

    def __init__(self, browser, tokenize, work):
        self.browser, self.tokenize, self.work = browser, tokenize, work

    def open(self, name, text, options=()):
        source = Path(self.work) / name
        source.write_bytes(text.encode())
        page = subprocess.run([self.tokenize, "--format=html", *options, str(source)], capture_output=True,
                              check=True).stdout
        Path(str(source) + ".html").write_bytes(page)
        url = "file://" + str(source) + ".html"
        self.browser.open(url)
        self.browser.evaluate(HELPERS)
        return url

    def json_tokens(self, name, options=()):
        run = subprocess.run([self.tokenize, "--format=json", *options, str(Path(self.work) / name)],
                             capture_output=True, check=True)
        return [json.loads(line) for line in run.stdout.decode().splitlines()]


def lines_of(text, first, last):
    """Source lines first to last (from 1), each with its line end."""
    return "".join(text.splitlines(keepends=True)[first - 1:last])


def drag(browser, start, end):
    browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": start[0], "y": start[1]})
    browser.call("Input.dispatchMouseEvent",
                 {"type": "mousePressed", "x": start[0], "y": start[1], "button": "left", "clickCount": 1})
    browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": end[0], "y": end[1], "button": "left"})
    browser.call("Input.dispatchMouseEvent",
                 {"type": "mouseReleased", "x": end[0], "y": end[1], "button": "left", "clickCount": 1})


def copied(browser):
    """What Ctrl+C puts on the clipboard, as the page reads it back."""
    browser.evaluate("navigator.clipboard.writeText('(nothing copied)')")
    for kind in ("keyDown", "keyUp"):
        event = {"type": kind, "key": "c", "code": "KeyC", "modifiers": 2, "windowsVirtualKeyCode": 67}
        if kind == "keyDown":
            event["commands"] = ["copy"]
        browser.call("Input.dispatchKeyEvent", event)
    return browser.evaluate("navigator.clipboard.readText()")


def found(browser, text):
    """Whether window.find finds `text` from the top of the page, and what it selected."""
    browser.evaluate("getSelection().removeAllRanges(); scrollTo(0, 0)")
    hit = browser.evaluate(f"window.find({json.dumps(text)}, true, false, false)")
    return [hit, browser.evaluate("getSelection().toString()")]


def check_find_select_copy(checks, pages, browser, what, text):
    pages.open(what.replace(" ", "_") + ".c", text)
    for phrase in ("typedef unsigned int", "typedef unsigned int u;\t/* a note */", "x->n >= 2",
                   "return 0;", "/* a note */"):
        checks.equal(f"{what}: find {phrase!r}", found(browser, phrase), [True, phrase])
    checks.equal(f"{what}: a find of what the text does not hold finds nothing", found(browser, "typedef  unsigned"),
                 [False, ""])
    checks.equal(f"{what}: lines 3 to 6 selected in the DOM read as the source",
                 browser.evaluate("pageTest.selectLines(3, 7)"), lines_of(text, 3, 6))
    browser.evaluate("getSelection().removeAllRanges()")
    drag(browser, browser.evaluate("pageTest.lineMiddle(3)"), browser.evaluate("pageTest.lineMiddle(7)"))
    checks.equal(f"{what}: lines 3 to 6 selected with the mouse read as the source",
                 browser.evaluate("getSelection().toString()"), lines_of(text, 3, 6))
    checks.equal(f"{what}: and copy as the source", copied(browser), lines_of(text, 3, 6))
    drawn_lines = text.count("\n")
    checks.equal(f"{what}: the code is as tall as its {drawn_lines} lines, line ends drawn once",
                 browser.evaluate("document.querySelector('.chunk code').getBoundingClientRect().height"),
                 20 * drawn_lines)


def check_tab_stops(checks, pages, browser):
    """A tab stops at a multiple of --tab-width columns, measured against the eight blanks of line 7."""
    for width in (8, 4, 3):
        pages.open(f"tabs{width}.c", SOURCE, [f"--tab-width={width}"])
        got = browser.evaluate("""(() => {
            const code = document.querySelector('.chunk code').getBoundingClientRect().left;
            const column = pageTest.charBox(pageTest.lineStart(7)).width;
            const token = [...document.querySelectorAll('.chunk [title]')].find(token => token.textContent === 'if');
            const f = [...document.querySelectorAll('.chunk [title]')].find(token => token.textContent === 'f');
            return [token.getBoundingClientRect().left - code, f.getBoundingClientRect().left - code, column];
        })()""")
        tab, two_tabs, column = got
        checks.near(f"--tab-width={width}: one tab is {width} columns", tab, width * column)
        checks.near(f"--tab-width={width}: two tabs are {2 * width} columns", two_tabs, 2 * width * column)


def check_long_line(checks, pages, browser):
    # Each statement its own, so that a find of text across a part's start
    # can only find it there.
    long_line = "".join(f"\tx{number} = f(a, \"s\"); /* c */ " for number in range(1500)) + "int marker_end = 42;"
    text = "int before;\n" + long_line + "\nint after;\n"
    started = time.monotonic()
    pages.open("long.c", text)
    print(f"the page of a line of {len(long_line)} bytes opened in {time.monotonic() - started:.2f} s")
    checks.equal("a long line is drawn in parts", browser.evaluate("document.querySelectorAll('.p').length > 5"),
                 True)
    checks.equal("a long line reads back whole, across its parts", browser.evaluate("pageTest.selectLines(2, 3)"),
                 long_line + "\n")
    checks.equal("find reaches the end of a long line", found(browser, "marker_end = 42"), [True, "marker_end = 42"])
    # Chromium's find does not cross the start of a part, which is a block of
    # its own; the page puts few of them in a line (one in 4096 columns).
    across = browser.evaluate("""(() => {
        const part = document.querySelector('.p'), before = document.createRange();
        before.setStartBefore(part.parentNode.firstChild);
        before.setEndBefore(part);
        return before.toString().slice(-8) + part.textContent.slice(0, 8);
    })()""")
    print(f"note: a find of {across!r}, across a part's start, finds {found(browser, across)}")
    tokens = pages.json_tokens("long.c")
    last = next(token for token in reversed(tokens) if token.get("text") == "42")
    started = time.monotonic()
    reached = browser.evaluate("""(() => {
        const tokens = document.querySelectorAll('.chunk [title]');
        const last = [...tokens].filter(token => token.textContent === '42').pop();
        last.scrollIntoView({inline: 'center', block: 'center'});
        const box = last.getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2,
                document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === last];
    })()""")
    checks.equal("the end of a long line can be scrolled to, and is drawn there", reached[2], True)
    browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": reached[0] - 30, "y": reached[1]})
    browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": reached[0], "y": reached[1]})
    checks.equal("pointing at the end of a long line tells its token's place",
                 browser.evaluate("document.getElementById('token-details').textContent"),
                 f"{last['kind']} {last['line']}:{last['column']} offset {last['offset']}")
    print(f"scrolled to the line's end and pointed at it in {time.monotonic() - started:.2f} s")
    browser.evaluate("scrollTo(0, 0)")
    checks.equal("the line after a long line is level with its number", browser.evaluate("""(() => {
        const gutter = document.querySelector('.gutter').firstChild, range = document.createRange();
        const start = gutter.data.indexOf('3');
        range.setStart(gutter, start);
        range.setEnd(gutter, start + 1);
        const token = [...document.querySelectorAll('.chunk [title]')].find(token => token.textContent === 'after');
        return Math.abs(range.getBoundingClientRect().top - token.getBoundingClientRect().top) < 3;
    })()"""), True)


def check_across_chunks(checks, pages, browser):
    """A selection from one chunk of a hundred lines into the next reads as the source: the gutters between are no text."""
    text = "".join(f"\tv{line} = {line};\r\n" for line in range(1, 251))
    pages.open("chunks.c", text)
    checks.equal("lines 95 to 205 across two chunk ends read as the source",
                 browser.evaluate("pageTest.selectLines(95, 206)"), lines_of(text, 95, 205))
    checks.equal("and copy as the source", copied(browser), lines_of(text, 95, 205))
    for line in ("v100 = 100;", "v101 = 101;", "v200 = 200;", "v201 = 201;"):
        checks.equal(f"find {line!r} at a chunk's end", found(browser, line), [True, line])
    # Nor does it cross a chunk's end, a block too: only text with a line end
    # in it, which the find bar does not take, can.
    print(f"note: a find across a chunk's end finds {found(browser, 'v100 = 100;' + chr(13) + chr(10) + chr(9) + 'v101')}")


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--tokenize", required=True)
    arguments.add_argument("--chromium")
    options = arguments.parse_args()
    browser_path = chromium.find_chromium(options.chromium)
    if browser_path is None:
        print("skipped: chromium is not installed (apt-get install chromium), so the page is not opened")
        return SKIPPED
    checks = chromium.Checks()
    with tempfile.TemporaryDirectory() as work, chromium.Browser(browser_path) as browser:
        # The clipboard is the page's to read, as if it had the focus.
        browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        browser.call("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        pages = Pages(browser, os.path.abspath(options.tokenize), work)
        check_find_select_copy(checks, pages, browser, "LF lines", SOURCE)
        check_find_select_copy(checks, pages, browser, "CR LF lines", SOURCE.replace("\n", "\r\n"))
        check_tab_stops(checks, pages, browser)
        check_long_line(checks, pages, browser)
        check_across_chunks(checks, pages, browser)
    print(f"{checks.failures} of the checks failed" if checks.failures else "all checks passed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
