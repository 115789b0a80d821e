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
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "browser"))
import chromium  # noqa: E402  (the page tests' driver, beside them)

PATIENCE = 30  # seconds; waited in full only when something is wrong


class Browser(chromium.Browser):
    """The page tests' driver of headless Chromium, with what the
    playground's checks ask of it besides: how many times the page has
    drawn, a first drawing waited for on each load, and the mouse."""

    def __init__(self, chromium_path):
        super().__init__(chromium_path, patience=PATIENCE)

    def drawings(self):
        return int(self.evaluate("Number(document.body && document.body.dataset.drawn || 0)"))

    def open(self, url, patience=None):
        """Loads `url` afresh and waits for its first drawing. (Its address
        is not waited for: the browser writes a fragment's characters its
        own way.)"""
        self.call("Page.navigate", {"url": "about:blank"})
        self.wait_for("location.href === 'about:blank' && document.readyState === 'complete'", "blank page")
        self.call("Page.navigate", {"url": url}, patience)
        self.wait_for("document.readyState === 'complete' && Number(document.body.dataset.drawn || 0) > 0",
                      "drawing of " + url[:80], patience)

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


class DrawnTokens(html.parser.HTMLParser):
    """The tokens of the playground's output, as the JSON output gives them,
    and the text it draws. The text of a chunk is the source's own: each
    character its UTF-8 bytes, an escaped byte (class "x", "\\xHH") the byte
    HH, a newline starts a line; a long line's parts (class "p") hold it as
    it is. Each token's line and column are counted from its chunk's first
    line number; its offset is its title."""

    # Each kind's element, from the kinds' one list.
    KINDS = {row["tag"]: row["name"] for row in json.loads(
        (Path(__file__).resolve().parents[2] / "library" / "tokenizer" / "token_kinds.json").read_text("utf-8"))["kinds"]
        if "tag" in row}

    def __init__(self, markup):
        super().__init__(convert_charrefs=True)
        self.tokens, self.problems = [], []
        self.text = b""
        self.code = None  # the chunk's text and tokens: bytes, and dicts with their bytes
        self.token = None
        self.escaped = False
        self.gutter = None
        self.next_line = 1
        self.feed(markup)
        self.close()

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "code":
            self.code = []
        elif tag == "pre" and attributes.get("class") == "gutter":
            self.gutter = ""
        elif self.code is not None and tag == "span" and attributes.get("class") == "x":
            self.escaped = True
        elif self.code is not None and tag == "span" and attributes.get("class") == "p":
            pass
        elif self.code is not None and self.token is None and tag in self.KINDS:
            self.token = {"kind": self.KINDS[tag], "title": attributes.get("title", ""), "bytes": b""}
        elif self.code is not None:
            self.problems.append(f"<{tag}> in a chunk's code")

    def handle_endtag(self, tag):
        if tag == "span" and self.escaped:
            self.escaped = False
        elif self.token is not None and tag in self.KINDS:
            self.code.append(self.token)
            self.token = None
        elif tag == "code":
            self.chunk, self.code = self.code, None
        elif tag == "pre" and self.gutter is not None:
            self.read_chunk([int(number) for number in self.gutter.split("\n")])
            self.gutter = None

    def handle_data(self, data):
        if self.gutter is not None:
            self.gutter += data
            return
        if self.code is None:
            return
        data = bytes([int(data[2:], 16)]) if self.escaped else data.encode()
        if self.token is not None:
            self.token["bytes"] += data
        else:
            self.code.append(data)

    def read_chunk(self, numbers):
        if numbers != list(range(self.next_line, self.next_line + len(numbers))):
            self.problems.append(f"the gutter {numbers[:3]}... does not go on from line {self.next_line}")
        line, column = numbers[0], 1
        for item in self.chunk:
            data = item if isinstance(item, bytes) else item["bytes"]
            if not isinstance(item, bytes):
                token = {"line": line, "column": column, "offset": int(item["title"]) if item["title"].isdigit() else -1,
                         "kind": item["kind"]}
                if token["offset"] != len(self.text):
                    self.problems.append(f"token at {line}:{column} has the title {item['title']!r}, drawn at byte {len(self.text)}")
                try:
                    token["text"] = data.decode()
                except UnicodeDecodeError:
                    token["bytes"] = data.hex()
                self.tokens.append(token)
            self.text += data
            for byte in data:
                line, column = (line + 1, 1) if byte == 0x0A else (line, column + 1)
        last_shown = line - 1 if column == 1 and line > numbers[0] else line
        if numbers[-1] != last_shown:
            self.problems.append(f"the gutter ends at {numbers[-1]}, the chunk at line {last_shown}")
        self.next_line = numbers[-1] + 1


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


def drawn_output(browser):
    """The output with every chunk drawn, as the page has it once it settles."""
    browser.evaluate("playground.drawEverything()")
    return DrawnTokens(browser.evaluate("document.getElementById('output').innerHTML"))


def same_chunks(browser, page):
    """Whether the output's chunks, as the browser writes them out, are the
    chunks of the command's page parsed by the same browser."""
    return browser.evaluate(
        "(() => { playground.drawEverything();"
        " const chunks = root => [...root.querySelectorAll('.chunk')].map(chunk => chunk.outerHTML).join('');"
        f" const page = new DOMParser().parseFromString({json.dumps(page)}, 'text/html');"
        " return chunks(page) === chunks(document.getElementById('output')) && chunks(page).length > 0; })()")


def shown(text):
    """What a text area holds of `text`: each CR LF and lone CR a LF."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def index_of_units(text, units):
    """The index in `text` of the place `units` UTF-16 units into shown(text)."""
    index = 0
    while units > 0 and index < len(text):
        if text.startswith("\r\n", index):
            index += 2
            units -= 1
            continue
        units -= 2 if ord(text[index]) > 0xFFFF else 1
        index += 1
    return index


CASES = [
    ("comments as tokens", "if (a < b && c > d) { s = \"<&>\"; } // \"end\"\n\n  x = 'q' + \"two\nlines\";\t/* c */\n",
     {"comments": "1"}),
    ("comments not asked for, drawn as text", "a /* one\n two */ b // three\n\tc\n", {}),
    ("the angle set, no single quotes", "if (!a<b) x = 'q'; y != z;\n", {"mode": "angle", "single-quotes": "0"}),
    ("a special set of the user's", "a;b\tc d;\n e", {"special": ";\\t"}),
    ("characters of more than one byte", "\u00e9 = \"\u00fc\u20ac\U0001F600\"; // \u00fcn\n\u00a0x\u0001y\n",
     {"comments": "1"}),
    ("CR LF line ends and a lone CR", "int a;\r\nchar *s = \"x\r\ny\";\r\n\tb = a;\rc\r\n", {}),
    ("C++ with CR LF", "// c\r\nauto s = R\"(a\r\nb)\";\r\nint x = 'q';\r\n", {"language": "c++", "comments": "1"}),
    ("many chunks, literals and a comment across their ends", "".join(
        f"  v{line} = \"{'b' + chr(10) + ' c' if line % 40 == 0 else 'a'}\";{' /* x' + chr(10) + ' */' if line % 99 == 0 else ''}\n"
        for line in range(1, 260)), {}),
    ("a line long enough for parts", "\t".join(f"w{n} = n{n};" for n in range(900)) + "\nnext\n", {}),
]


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
    if "language" in settings:
        options.append("--language=" + settings["language"])
    return options


def check_drawing(browser, checks, what, text, settings, tokenize, work):
    """The page's document, its tokens and its drawing against the command's
    for `text`: the text kept byte for byte, the tokens in kind, place and
    text, and the chunks' markup."""
    expected, page = command_output(tokenize, text, options_of(settings), work)
    checks.equal(f"{what}: the document holds the text", browser.evaluate("playground.text()"), text)
    checks.equal(f"{what}: the document's tokens are the command's", browser.evaluate("playground.tokens()"), expected)
    drawn = drawn_output(browser)
    checks.equal(f"{what}: the tokens drawn are the command's", drawn.tokens, expected)
    checks.equal(f"{what}: the drawing is the text", (drawn.text.decode(errors="replace"), drawn.problems), (text, []))
    checks.equal(f"{what}: the markup is --format=html's", same_chunks(browser, page), True)


def check_cases(browser, checks, page_url, tokenize, work):
    for what, text, settings in CASES:
        browser.open(page_url + "#" + urllib.parse.urlencode({"text": text, **settings}))
        checks.equal(f"{what}: the text area shows the fragment's text",
                     browser.evaluate("document.getElementById('source').value"), shown(text))
        check_drawing(browser, checks, what, text, settings, tokenize, work)


def wait_drawn(browser, before, what):
    browser.wait_for(f"Number(document.body.dataset.drawn) > {before}", "drawing after " + what)


def key(browser, name, code, text=None, modifiers=0, commands=None):
    event = {"type": "keyDown", "key": name, "code": name if len(name) > 1 else "Key" + name.upper(),
             "windowsVirtualKeyCode": code, "modifiers": modifiers}
    if text is not None:
        event["text"] = text
    if commands:
        event["commands"] = commands
    browser.call("Input.dispatchKeyEvent", event)
    browser.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": name, "windowsVirtualKeyCode": code})


def place_caret(browser, start, end=None):
    browser.evaluate(f"(() => {{ const s = document.getElementById('source'); s.focus();"
                     f" s.setSelectionRange({start}, {start if end is None else end}); }})()")


def key_at(browser, at, what, name, code, text=None):
    """The key `name` pressed with the caret at `at`, and the page drawn after it."""
    place_caret(browser, at)
    before = browser.drawings()
    key(browser, name, code, text)
    wait_drawn(browser, before, what)


# Edits of the CR LF text below, as a user makes them: where the selection is
# (in the text area's units), what is done, and what the text is then.
EDITS = [
    ("typing a word inside a line", (4, 4), ("type", "xy")),
    ("a backspace", (6, 6), ("key", "Backspace", 8, None)),
    ("a forward delete", (4, 4), ("key", "Delete", 46, None)),
    ("Enter on a CR LF line: a CR LF", (6, 6), ("key", "Enter", 13, "\r")),
    ("typing over a selection across a line end", (3, 10), ("type", "=")),
    ("a backspace at a line's start joins the lines", None, ("key", "Backspace", 8, None)),
    ("a quote that opens a literal to the end", (0, 0), ("type", "\"")),
    ("and the backspace that takes it away", (1, 1), ("key", "Backspace", 8, None)),
    ("a character past U+FFFF", (2, 2), ("type", "\U0001F600")),
    ("a backspace over it", (4, 4), ("key", "Backspace", 8, None)),
]


def expected_after(text, selection, action):
    """`text` after the edit, CRs kept where the edit did not reach."""
    start, end = (index_of_units(text, unit) for unit in selection)
    kind = action[0]
    if kind == "type":
        return text[:start] + action[1] + text[end:]
    name = action[1]
    if start != end:
        return text[:start] + text[end:]
    if name == "Backspace":
        step = 2 if text[start - 2:start] == "\r\n" else 1
        if start >= 2 and ord(text[start - 1]) > 0xFFFF:
            step = 1
        return text[:start - step] + text[start:]
    if name == "Delete":
        step = 2 if text[start:start + 2] == "\r\n" else 1
        return text[:start] + text[start + step:]
    if name == "Enter":
        line_end = text.find("\n", start)
        newline = "\r\n" if line_end > 0 and text[line_end - 1] == "\r" else "\n"
        return text[:start] + newline + text[start:]
    raise ValueError(name)


def check_editing(browser, checks, page_url, tokenize, work):
    text = "int a;\r\nchar *s = \"x\";\r\n\tb = a; // c\r\n"
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": text}))
    browser.click("#source")
    caret = 0
    for what, selection, action in EDITS:
        if selection is None:
            # The start of the next line after the caret.
            value = shown(text)
            selection = (value.index("\n", caret) + 1,) * 2
        place_caret(browser, *selection)
        expected = expected_after(text, selection, action)
        before = browser.drawings()
        if action[0] == "type":
            for character in action[1]:
                key(browser, character, ord(character.upper()) if character.isalpha() else 0, character)
        else:
            key(browser, action[1], action[2], action[3])
        wait_drawn(browser, before, what)
        caret = browser.evaluate("document.getElementById('source').selectionStart")
        checks.equal(f"editing, {what}: the text area and the document", [
            browser.evaluate("document.getElementById('source').value"), browser.evaluate("playground.text()")],
            [shown(expected), expected])
        text = expected
        expected_tokens = command_output(tokenize, text, [], work)[0]
        checks.equal(f"editing, {what}: the document's tokens are the command's",
                     browser.evaluate("playground.tokens()"), expected_tokens)
    check_drawing(browser, checks, "after the edits", text, {}, tokenize, work)

    # Undo goes back through what the text area keeps; the document takes what
    # changed from it, and outside that keeps its own bytes.
    place_caret(browser, 2)
    before = browser.drawings()
    key(browser, "q", 81, "q")
    wait_drawn(browser, before, "typing")
    before = browser.drawings()
    key(browser, "z", 90, None, modifiers=2, commands=["undo"])
    wait_drawn(browser, before, "undo")
    checks.equal("undo of typing: the document is as before, CRs and all", browser.evaluate("playground.text()"), text)

    # IME composition: the composed text replaces itself as it grows, and is
    # committed.
    place_caret(browser, 1)
    browser.call("Input.imeSetComposition", {"text": "k", "selectionStart": 1, "selectionEnd": 1})
    browser.call("Input.imeSetComposition", {"text": "ka", "selectionStart": 2, "selectionEnd": 2})
    browser.call("Input.imeSetComposition", {"text": "\u304b", "selectionStart": 1, "selectionEnd": 1})
    before = browser.drawings()
    browser.call("Input.insertText", {"text": "\u304b"})
    wait_drawn(browser, before, "a composition")
    text = text[:1] + "\u304b" + text[1:]
    checks.equal("composition: the document holds the committed text", browser.evaluate("playground.text()"), text)

    # A paste keeps the CRs of what was copied.
    browser.call("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    browser.evaluate("navigator.clipboard.writeText('p;\\r\\nq;\\r\\n')")
    place_caret(browser, 0)
    before = browser.drawings()
    key(browser, "v", 86, None, modifiers=2, commands=["paste"])
    wait_drawn(browser, before, "a paste")
    text = "p;\r\nq;\r\n" + text
    checks.equal("paste: the document holds the clipboard's CR LFs", browser.evaluate("playground.text()"), text)
    check_drawing(browser, checks, "after undo, composition and paste", text, {}, tokenize, work)


def check_only_changed_chunks_redrawn(browser, checks, page_url, tokenize, work):
    text = "".join(f"x{line} = {line};\r\n" for line in range(1, 400))
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": text}))
    browser.evaluate("playground.drawEverything(); document.querySelectorAll('.chunk').forEach((chunk, at) => {"
                     " chunk.mark = String(at); chunk.firstChild.mark = String(at); })")
    # Marks that the markup does not show. Line 150 is in the second chunk;
    # an edit there adds a line.
    value = shown(text)
    at = value.index("x150 ") + 1
    key_at(browser, at, "Enter", "Enter", 13, "\r")
    state = browser.evaluate("[...document.querySelectorAll('#output .chunk, #output .later')].map(chunk =>"
                             " [chunk.className, chunk.mark || null, chunk.firstChild && chunk.firstChild.mark || null])")
    checks.equal("an edit draws its own chunk again and leaves the others' code as it was",
                 state, [["chunk", "0", "0"], ["chunk", None, None], ["chunk", "2", "2"], ["chunk", "3", "3"]])
    text = text[:index_of_units(text, at)] + "\r\n" + text[index_of_units(text, at):]
    check_drawing(browser, checks, "after an edit in the second chunk", text, {}, tokenize, work)

    # A key within a line draws that line alone again: the tokens of the
    # lines around it, a newline token among them, keep their elements.
    browser.evaluate("playground.drawEverything(); document.querySelectorAll('#output [title]').forEach(token => {"
                     " token.mark = token.textContent; })")
    value = shown(text)
    at = value.index("x260 ") + 2
    key_at(browser, at, "a key in a line", "q", ord("Q"), "q")
    unmarked = browser.evaluate("[...document.querySelectorAll('#output [title]')].filter(token => !token.mark)"
                                ".map(token => token.textContent)")
    checks.equal("a key in a line draws that line's tokens alone again", unmarked, ["x2q60", "=", "260", ";"])
    text = text[:index_of_units(text, at)] + "q" + text[index_of_units(text, at):]
    check_drawing(browser, checks, "after a key in a line", text, {}, tokenize, work)


def check_edit_in_a_long_line(browser, checks, page_url, tokenize, work):
    """A key inside a long line's part draws that part again and keeps the
    others' elements; once settled, the line is cut as the command cuts it."""
    text = "\t".join(f"w{n} = n{n};" for n in range(2000)) + "\nnext\n"
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": text}))
    parts = browser.evaluate("playground.drawEverything(); const parts = [...document.querySelectorAll('#output .p')];"
                             " parts.forEach((part, at) => { part.mark = String(at); }); parts.length")
    checks.equal("a line of 2000 assignments goes on in parts", parts > 4, True)
    at = text.index("w1000 ") + 1
    key_at(browser, at, "a key in a long line", "q", ord("Q"), "q")
    state = browser.evaluate("[...document.querySelectorAll('#output .p')].map(part =>"
                             " [part.mark || null, part.textContent.includes('wq1000 ')])")
    edited = [index for index, (mark, has) in enumerate(state) if has]
    checks.equal("the key is drawn in one part", len(edited), 1)
    checks.equal("the line's parts are the same elements, the edited one among them",
                 [mark for mark, _ in state], [str(index) for index in range(parts)])
    text = text[:at] + "q" + text[at:]
    check_drawing(browser, checks, "after a key in a long line", text, {}, tokenize, work)
    # Enter at the end of the line before the empty last one adds one line.
    at = text.index("next\n") + 4
    key_at(browser, at, "Enter before the last line", "Enter", 13, "\r")
    checks.equal("Enter before the empty last line makes four lines", browser.evaluate("playground.window()"), [1, 5])
    text = text[:at] + "\n" + text[at:]
    check_drawing(browser, checks, "after Enter before the empty last line", text, {}, tokenize, work)


def check_long_text(browser, checks, page_url, tokenize, work):
    """A text longer than the text area holds, and than the address shares."""
    text = "".join(f"line_{line} = \"{line}\";\r\n" for line in range(1, 6000))
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": text}))
    checks.equal("a long text: the address keeps the settings alone",
                 browser.evaluate("new URLSearchParams(location.hash.slice(1)).has('text')"), False)
    checks.equal("a long text: the page says it is too long to share",
                 "too long to share" in browser.evaluate("document.getElementById('status').textContent"), True)
    first, end = browser.evaluate("playground.window()")
    checks.equal("a long text: the text area holds its first lines",
                 [first, browser.evaluate("document.getElementById('source').value") == shown("".join(text.splitlines(True)[:end - 1]))],
                 [1, True])
    # Scrolled to its end, the text area moves on to later lines.
    before_window = [first, end]
    browser.evaluate("(() => { const s = document.getElementById('source'); s.scrollTop = s.scrollHeight; })()")
    browser.wait_for(f"playground.window()[0] > {first}", "the text area moving on")
    first, end = browser.evaluate("playground.window()")
    lines = text.splitlines(True)
    checks.equal("a long text: the text area moves on to later lines", [
        first > before_window[0], browser.evaluate("document.getElementById('source').value") == shown("".join(lines[first - 1:end - 1]))],
        [True, True])
    # An edit there lands on its line of the document.
    place_caret(browser, 0)
    before = browser.drawings()
    key(browser, "w", 87, "w")
    wait_drawn(browser, before, "typing in a later window")
    lines[first - 1] = "w" + lines[first - 1]
    text = "".join(lines)
    checks.equal("a long text: typing in the text area's lines edits that line",
                 browser.evaluate("playground.text()") == text, True)
    checks.equal("a long text: the document's tokens are the command's",
                 browser.evaluate("playground.tokens()") == command_output(tokenize, text, [], work)[0], True)


def check_long_line_window(browser, checks, page_url, tokenize, work):
    """A line longer than the text area holds: it holds a slice of the line,
    which moves along it as it is scrolled, and edits there land in the line."""
    line = "".join(f"v{n} = \"\u00e9\U0001F600\";\t" for n in range(6000))  # 2 and 4 bytes, 1 and 2 units
    text = "first\r\n" + line + "\r\nlast\r\n"
    browser.open(page_url)
    browser.evaluate(f"playground.load({json.dumps(text)})")
    value = browser.evaluate("playground.showPlace(2, 0), document.getElementById('source').value")
    checks.equal("a long line: the text area holds the line end before it and its start, no more than it holds",
                 [value[:1], shown(line).startswith(value[1:]), 0 < len(value[1:].encode()) <= 64 * 1024], ["\n", True, True])
    # Scrolled to the slice's end, the slice moves on along the line (a user's
    # scroll, a frame or more after the page set the text area's value).
    browser.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
    browser.evaluate("(() => { const s = document.getElementById('source'); s.scrollTop = s.scrollHeight; })()")
    browser.wait_for(f"document.getElementById('source').value !== {json.dumps(value)}", "the slice moving on")
    moved = browser.evaluate("document.getElementById('source').value")
    skip = shown(line).find(moved)
    checks.equal("a long line: scrolled, the text area holds a later slice of it", skip > 0, True)
    # A key and Enter there land in the line: a key after a character past
    # U+FFFF counts its two units.
    def units(string):
        return len(string.encode("utf-16-le")) // 2
    after = moved.index("\U0001F600\";") + 1
    at = units(moved[:after])
    key_at(browser, at, "a key in a long line's slice", "q", ord("Q"), "q")
    offset = units(shown(text)[:len("first\n") + skip + after])
    model = text[:index_of_units(text, offset)] + "q" + text[index_of_units(text, offset):]
    checks.equal("a long line: a key in its slice lands there", browser.evaluate("playground.text()") == model, True)
    # (The slice may have moved along with the caret: the keys go where it is.)
    caret = "document.getElementById('source').selectionStart"
    key_at(browser, browser.evaluate(caret), "Enter in a long line's slice", "Enter", 13, "\r")
    model = model[:index_of_units(model, offset + 1)] + "\r\n" + model[index_of_units(model, offset + 1):]
    checks.equal("a long line: Enter in its slice makes a CR LF there", browser.evaluate("playground.text()") == model, True)
    key_at(browser, browser.evaluate(caret), "a key after Enter", "z", ord("Z"), "z")
    model = model[:index_of_units(model, offset + 2)] + "z" + model[index_of_units(model, offset + 2):]
    checks.equal("a long line: a key after that Enter begins the next line",
                 browser.evaluate("playground.text()") == model, True)
    check_drawing(browser, checks, "after edits in a long line's slice", model, {}, tokenize, work)


def check_settings_and_fragment(browser, checks, page_url, tokenize, work):
    typed = "int n = 4; /* four */\r\nn++;\r\n"
    browser.open(page_url + "#" + urllib.parse.urlencode({"text": typed}))
    before = browser.drawings()
    browser.click("#comments")
    wait_drawn(browser, before, "a setting")
    checks.equal("switching comments on: the tokens drawn are the command's", drawn_output(browser).tokens,
                 command_output(tokenize, typed, ["--comments"], work)[0])
    browser.evaluate("playground.settle()")
    fragment = browser.evaluate("Object.fromEntries(new URLSearchParams(location.hash.slice(1)))")
    checks.equal("the address holds the text, CRs included, and the settings", fragment, {"text": typed, "comments": "1"})

    # A fragment changed while the page is open is read again.
    before = browser.drawings()
    browser.evaluate("location.hash = '#' + new URLSearchParams({text: 'a<b', mode: 'angle'})")
    wait_drawn(browser, before, "the fragment changed")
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
    boxed = ("[...new Set([...document.querySelectorAll('.chunk [title]')].filter(token =>"
             " getComputedStyle(token).backgroundColor !== 'rgba(0, 0, 0, 0)').map(token => token.localName))].sort().join('')")
    checks.equal("every kind has its boxes", browser.evaluate(boxed), "dlnow")
    browser.click("label[for=k-word]")
    checks.equal("the legend switches words off", browser.evaluate(boxed), "dlno")
    browser.click("label[for=k-word]")
    checks.equal("and on", browser.evaluate(boxed), "dlnow")
    expected = command_output(tokenize, text, [], work)[0]
    browser.click(".chunk l")
    literal = next(token for token in expected if token["kind"] == "literal")
    checks.equal("a click tells the token's kind, line:column and offset",
                 browser.evaluate("document.getElementById('token-details').textContent"),
                 f"literal {literal['line']}:{literal['column']} offset {literal['offset']}")
    # After an edit before it, its offset is told as it now is.
    browser.click(".chunk l")
    place_caret(browser, 0)
    before = browser.drawings()
    key(browser, "a", 65, "a")
    wait_drawn(browser, before, "typing before a literal")
    browser.click(".chunk l")
    checks.equal("after an edit before it, a click tells the token's new offset",
                 browser.evaluate("document.getElementById('token-details').textContent"),
                 f"literal {literal['line']}:{literal['column'] + 1} offset {literal['offset'] + 1}")


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--page", required=True)
    arguments.add_argument("--tokenize", required=True)
    arguments.add_argument("--chromium", default="chromium")
    options = arguments.parse_args()
    page_url = "file://" + os.path.abspath(options.page)
    checks = chromium.Checks()
    with tempfile.TemporaryDirectory() as work:
        browser = Browser(options.chromium)
        try:
            check_cases(browser, checks, page_url, options.tokenize, work)
            check_editing(browser, checks, page_url, options.tokenize, work)
            check_only_changed_chunks_redrawn(browser, checks, page_url, options.tokenize, work)
            check_edit_in_a_long_line(browser, checks, page_url, options.tokenize, work)
            check_long_text(browser, checks, page_url, options.tokenize, work)
            check_long_line_window(browser, checks, page_url, options.tokenize, work)
            check_settings_and_fragment(browser, checks, page_url, options.tokenize, work)
            check_bad_special_set(browser, checks, page_url, options.tokenize, work)
            check_hostile_text(browser, checks, page_url)
            check_switches_and_details(browser, checks, page_url, options.tokenize, work)
        finally:
            browser.close()
    print(f"{checks.failures} of the checks failed" if checks.failures else "all checks passed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
