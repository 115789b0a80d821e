#!/usr/bin/python3
"""The playground in headless Chromium, held against karvelo-tokenize.

    /usr/bin/python3 playground_test.py --page build-wasm/playground.html \\
        --tokenize build-wasm/host/karvelo-tokenize [--chromium /usr/bin/chromium]

Opens playground.html from its file with the text and settings in the
address's fragment, and checks that the tokens drawn are the command's JSON
output for the same text and options, in kind, place and text, and that the
markup is the command's --format=html markup; then types, switches settings
and kinds, hovers, and feeds it hostile text. Chromium is driven through the
DevTools protocol on a pipe; nothing but Python's standard library is needed.
"""

import argparse
import html.parser
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

PATIENCE = 30  # seconds; waited in full only when something is wrong


class Browser:
    """Headless Chromium on a DevTools pipe: commands on its descriptor 3,
    answers and events on 4, each JSON ended by a NUL; both are one end of a
    socket pair here."""

    def __init__(self, chromium, profile):
        ours, theirs = socket.socketpair()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1000,800", "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # its sandbox will not start as root
        end = theirs.fileno()

        # dup2 makes descriptors that exec keeps (the rest of ours are closed
        # by exec, as Python opens them all close-on-exec), but not onto
        # itself: the end goes out of the way of 3 and 4 first.
        def as_descriptors_3_and_4():
            spare = max(end, 4) + 1
            os.dup2(end, spare)
            os.dup2(spare, 3)
            os.dup2(spare, 4)
            os.close(spare)

        self.process = subprocess.Popen([chromium] + flags, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, close_fds=False, preexec_fn=as_descriptors_3_and_4)
        theirs.close()
        self.socket = ours
        self.socket.settimeout(PATIENCE)
        self.received = b""
        self.last_id = 0
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        pages = [target["targetId"] for target in targets if target["type"] == "page"]
        page = pages[0] if pages else self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": page, "flatten": True})["sessionId"]

    def call(self, method, params=None):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        self.socket.sendall(json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.received:
                chunk = self.socket.recv(65536)
                if not chunk:
                    raise RuntimeError("chromium closed its pipe")
                self.received += chunk
            raw, self.received = self.received.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.last_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what):
        until = time.monotonic() + PATIENCE
        while not self.evaluate(expression):
            if time.monotonic() > until:
                raise AssertionError(f"after {PATIENCE} s, still no {what}")
            time.sleep(0.02)

    def drawings(self):
        return int(self.evaluate("Number(document.body && document.body.dataset.drawn || 0)"))

    def open(self, url):
        """Loads `url` afresh and waits for its first drawing."""
        self.call("Page.navigate", {"url": "about:blank"})
        self.wait_for("location.href === 'about:blank' && document.readyState === 'complete'", "blank page")
        self.call("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete' && Number(document.body.dataset.drawn || 0) > 0",
                      "drawing of " + url[:80])

    def mouse(self, kind, x, y):
        event = {"type": kind, "x": x, "y": y}
        if kind != "mouseMoved":
            event.update({"button": "left", "clickCount": 1})
        self.call("Input.dispatchMouseEvent", event)

    def click(self, selector):
        x, y = self.evaluate(f"(() => {{ const box = document.querySelector({json.dumps(selector)})"
                             ".getBoundingClientRect(); return [box.left + box.width / 2, box.top + box.height / 2]; })()")
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.mouse(kind, x, y)

    def close(self):
        try:
            self.socket.sendall(json.dumps({"id": self.last_id + 1, "method": "Browser.close"}).encode() + b"\0")
        except OSError:
            pass
        self.socket.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class DrawnTokens(html.parser.HTMLParser):
    """The tokens of the playground's output, as the JSON output gives them.
    Each token's line and column come from the drawing, counted from its
    chunk's first line number: a gap's dot is one byte, a newline starts a
    line, a token's text is its UTF-8 bytes and an escaped byte (class "x",
    "\\xHH") is the byte HH; the offset is the title's last number."""

    # Each kind's element, from the kinds' one list.
    KINDS = {row["tag"]: row["name"] for row in json.loads(
        (Path(__file__).resolve().parents[2] / "library" / "tokenizer" / "token_kinds.json").read_text("utf-8"))["kinds"]
        if "tag" in row}

    def __init__(self, markup):
        super().__init__(convert_charrefs=True)
        self.tokens, self.problems = [], []
        self.items = None  # the chunk's gaps (str) and tokens (dict with raw bytes) in order
        self.token = None
        self.escaped = False
        self.gutter = None
        self.next_line = 1
        self.feed(markup)
        self.close()

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "section":
            self.next_line = 1
        elif tag == "code":
            self.items = []
        elif tag == "pre" and attributes.get("class") == "gutter":
            self.gutter = ""
        elif self.items is not None and self.token is None and tag in self.KINDS:
            self.token = {"kind": self.KINDS[tag], "title": attributes.get("title", ""), "bytes": b"", "valid": True}
        elif self.token is not None and tag == "span" and attributes.get("class") == "x":
            self.escaped = True
        elif self.items is not None:
            self.problems.append(f"<{tag}> in a chunk's code")

    def handle_endtag(self, tag):
        if tag == "span" and self.escaped:
            self.escaped = False
        elif self.token is not None and tag in self.KINDS:
            self.items.append(self.token)
            self.token = None
        elif tag == "code":
            self.code, self.items = self.items, None
        elif tag == "pre" and self.gutter is not None:
            self.read_chunk([int(number) for number in self.gutter.split("\n")])
            self.gutter = None

    def handle_data(self, data):
        if self.gutter is not None:
            self.gutter += data
        elif self.escaped:
            byte = int(data[2:], 16)
            self.token["bytes"] += bytes([byte])
            self.token["valid"] = self.token["valid"] and byte < 0x80
        elif self.token is not None:
            self.token["bytes"] += data.encode()
        elif self.items is not None:
            self.items.append(data)

    def read_chunk(self, numbers):
        if numbers != list(range(self.next_line, self.next_line + len(numbers))):
            self.problems.append(f"the gutter {numbers[:3]}... does not go on from line {self.next_line}")
        line, column = numbers[0], 1
        for item in self.code:
            if isinstance(item, str):
                for character in item:
                    if character == "\n":
                        line, column = line + 1, 1
                    elif character == "\u00b7":
                        column += 1
                    else:
                        self.problems.append(f"a gap holds {character!r}")
                continue
            title = item["title"]
            digits = len(title) - len(title.rstrip("0123456789"))
            token = {"line": line, "column": column, "offset": int(title[-digits:]) if digits else -1,
                     "kind": item["kind"]}
            if item["valid"]:
                token["text"] = item["bytes"].decode()
            else:
                token["bytes"] = item["bytes"].hex()
            self.tokens.append(token)
            for byte in item["bytes"]:
                line, column = (line + 1, 1) if byte == 0x0A else (line, column + 1)
        last_shown = line - 1 if column == 1 and line > numbers[0] else line
        if numbers[-1] != last_shown:
            self.problems.append(f"the gutter ends at {numbers[-1]}, the chunk at line {last_shown}")
        self.next_line = numbers[-1] + 1


class Checks:
    def __init__(self):
        self.failures = 0

    def equal(self, what, got, expected):
        if got == expected:
            print(f"ok: {what}")
            return
        self.failures += 1
        print(f"FAILED: {what}\n  got:      {json.dumps(got)[:2000]}\n  expected: {json.dumps(expected)[:2000]}")


def command_output(tokenize, text, options, work):
    """The command's JSON tokens, as a page can tell them, and its HTML page, for `text`."""
    path = os.path.join(work, "text.c")
    with open(path, "wb") as source:
        source.write(text.encode())
    json_run = subprocess.run([tokenize, "--format=json", *options, path], capture_output=True, check=True)
    tokens = []
    for line in json_run.stdout.decode().splitlines():
        token = json.loads(line)
        for name in ("file", "file_bytes", "text" if "bytes" in token else ""):
            token.pop(name, None)
        tokens.append(token)
    page = subprocess.run([tokenize, "--format=html", *options, path], capture_output=True, check=True).stdout.decode()
    return tokens, page


def options_of(settings):
    """The command's options for the fragment's settings."""
    options = []
    if "special" in settings:
        options.append("--special=" + settings["special"])
    elif settings.get("mode") == "angle":
        options.append("--mode=angle")
    if settings.get("single-quotes") == "0":
        options.append("--no-single-quotes")
    if settings.get("comments") == "1":
        options.append("--comments")
    return options


def drawn_output(browser):
    return DrawnTokens(browser.evaluate("document.getElementById('output').innerHTML"))


def same_chunks(browser, page):
    """Whether the output's chunks, as the browser writes them out, are the
    chunks of the command's page parsed by the same browser."""
    return browser.evaluate(
        "(() => { const chunks = root => [...root.querySelectorAll('.chunk')].map(chunk => chunk.outerHTML).join('');"
        f" const page = new DOMParser().parseFromString({json.dumps(page)}, 'text/html');"
        " return chunks(page) === chunks(document.getElementById('output')) && chunks(page).length > 0; })()")


CASES = [
    ("comments as tokens", "if (a < b && c > d) { s = \"<&>\"; } // \"end\"\n\n  x = 'q' + \"two\nlines\";\t/* c */\n",
     {"comments": "1"}),
    ("the angle set, no single quotes", "if (!a<b) x = 'q'; y != z;\n", {"mode": "angle", "single-quotes": "0"}),
    ("a special set of the user's", "a;b\tc d;\n e", {"special": ";\\t"}),
    ("characters of more than one byte", "\u00e9 = \"\u00fc\u20ac\U0001F600\"; // \u00fcn\n\u00a0x\u0001y\n",
     {"comments": "1"}),
    ("many chunks, literals across their ends", "".join(
        f"  v{line} = \"{'b' + chr(10) + ' c' if line % 40 == 0 else 'a'}\";\n" for line in range(1, 260)), {}),
]


def check_cases(browser, checks, page_url, tokenize, work):
    for what, text, settings in CASES:
        browser.open(page_url + "#" + urllib.parse.urlencode({"text": text, **settings}))
        expected, page = command_output(tokenize, text, options_of(settings), work)
        drawn = drawn_output(browser)
        checks.equal(f"{what}: the page reads its fragment", browser.evaluate("document.getElementById('source').value"), text)
        checks.equal(f"{what}: the tokens drawn are the command's", drawn.tokens, expected)
        checks.equal(f"{what}: the drawing is consistent", drawn.problems, [])
        checks.equal(f"{what}: the markup is --format=html's", same_chunks(browser, page), True)


def check_typing_and_settings(browser, checks, page_url, tokenize, work):
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": "start"}))
    typed = "int n = 4; /* four */\nn++;\n"
    before = browser.drawings()
    browser.click("#source")
    browser.evaluate("document.getElementById('source').select()")
    browser.call("Input.insertText", {"text": typed})
    browser.wait_for(f"Number(document.body.dataset.drawn) > {before}", "drawing after typing")
    checks.equal("typing: the tokens drawn are the command's", drawn_output(browser).tokens,
                 command_output(tokenize, typed, [], work)[0])

    before = browser.drawings()
    browser.click("#comments")
    browser.wait_for(f"Number(document.body.dataset.drawn) > {before}", "drawing after a setting")
    checks.equal("switching comments on: the tokens drawn are the command's", drawn_output(browser).tokens,
                 command_output(tokenize, typed, ["--comments"], work)[0])
    fragment = browser.evaluate("Object.fromEntries(new URLSearchParams(location.hash.slice(1)))")
    checks.equal("the address holds the text and settings", fragment, {"text": typed, "comments": "1"})

    # A fragment changed while the page is open is read again.
    before = browser.drawings()
    browser.evaluate("location.hash = '#' + new URLSearchParams({text: 'a<b', mode: 'angle'})")
    browser.wait_for(f"Number(document.body.dataset.drawn) > {before}", "drawing after the fragment changed")
    checks.equal("a new fragment: the tokens drawn are the command's", drawn_output(browser).tokens,
                 command_output(tokenize, "a<b", ["--mode=angle"], work)[0])


def check_bad_special_set(browser, checks, page_url, tokenize, work):
    for special in ("\\q", "a\\"):
        browser.open(page_url + "#" + urllib.parse.urlencode({"text": "a b", "special": special}))
        run = subprocess.run([tokenize, "--special=" + special, os.devnull], capture_output=True)
        message = run.stderr.decode().removeprefix("karvelo-tokenize: ").split(" (try ")[0]
        checks.equal(f"the special set {special!r}: the command's message, no tokens",
                     browser.evaluate("[document.getElementById('status').textContent,"
                                      " document.querySelectorAll('#output .chunk').length]"), [message, 0])


def check_hostile_text(browser, checks, page_url):
    text = "<img src=x onerror=\"document.title='hit'\"></code></div><script>document.title='hit'</script>&amp; \"\n"
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": text}))
    time.sleep(0.3)  # an image's error would come after the drawing
    checks.equal("hostile text stays text", browser.evaluate(
        "[document.title, document.querySelectorAll('#output img, #output script').length,"
        " document.getElementById('output').textContent.includes('document.title')]"),
        ["Karvelo playground", 0, True])


def check_switches_and_details(browser, checks, page_url, tokenize, work):
    text = "x = 'q';\n"
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": text}))
    boxed = ("[...new Set([...document.querySelectorAll('.chunk > code > *')].filter(token =>"
             " getComputedStyle(token).backgroundColor !== 'rgba(0, 0, 0, 0)').map(token => token.localName))].sort().join('')")
    checks.equal("every kind has its boxes", browser.evaluate(boxed), "dlnow")
    browser.click("label[for=k-word]")
    checks.equal("the legend switches words off", browser.evaluate(boxed), "dlno")
    browser.click("label[for=k-word]")
    checks.equal("and on", browser.evaluate(boxed), "dlnow")
    expected = command_output(tokenize, text, [], work)[0]
    browser.click(".chunk > code > l")
    literal = next(token for token in expected if token["kind"] == "literal")
    checks.equal("a click tells the token's kind, line:column and offset",
                 browser.evaluate("document.getElementById('token-details').textContent"),
                 f"literal {literal['line']}:{literal['column']} offset {literal['offset']}")


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--page", required=True)
    arguments.add_argument("--tokenize", required=True)
    arguments.add_argument("--chromium", default="chromium")
    options = arguments.parse_args()
    page_url = "file://" + os.path.abspath(options.page)
    checks = Checks()
    with tempfile.TemporaryDirectory() as work:
        browser = Browser(options.chromium, os.path.join(work, "profile"))
        try:
            check_cases(browser, checks, page_url, options.tokenize, work)
            check_typing_and_settings(browser, checks, page_url, options.tokenize, work)
            check_bad_special_set(browser, checks, page_url, options.tokenize, work)
            check_hostile_text(browser, checks, page_url)
            check_switches_and_details(browser, checks, page_url, options.tokenize, work)
        finally:
            browser.close()
    print(f"{checks.failures} of the checks failed" if checks.failures else "all checks passed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
