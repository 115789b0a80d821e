"""Headless Chromium driven through the DevTools protocol on a pipe, with
nothing but Python's standard library: enough to open a page, run script in
it and wait for what it draws. For the page tests and the page's timings,
with the page tests' named checks.
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


def find_chromium(named=None):
    """The browser to run: `named` if given, else chromium on PATH; None when there is none."""
    if named:
        return named if os.access(named, os.X_OK) else None
    return shutil.which("chromium")


class Browser:
    """Headless Chromium on a DevTools pipe: commands on its descriptor 3,
    answers and events on 4, each JSON ended by a NUL; both are one end of a
    socket pair here, so that a browser that has gone shows as an error
    rather than a signal. It has a profile of its own, removed at close."""

    def __init__(self, chromium, patience=30, window=(1000, 800)):
        self.patience = patience
        self.profile = tempfile.mkdtemp(prefix="karvelo-chromium-")
        ours, theirs = socket.socketpair()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + self.profile, f"--window-size={window[0]},{window[1]}",
                 "--remote-debugging-pipe"]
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
        self.received = b""
        self.last_id = 0
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        pages = [target["targetId"] for target in targets if target["type"] == "page"]
        page = pages[0] if pages else self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": page, "flatten": True})["sessionId"]

    def call(self, method, params=None, patience=None):
        """Sends one command and answers its result; events on the way are dropped."""
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        self.socket.settimeout(patience or self.patience)
        self.socket.sendall(json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.received:
                chunk = self.socket.recv(1 << 20)
                if not chunk:
                    raise RuntimeError("chromium closed its pipe")
                self.received += chunk
            raw, self.received = self.received.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.last_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]

    def evaluate(self, expression, patience=None):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                           patience)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:200]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, patience=None):
        until = time.monotonic() + (patience or self.patience)
        while not self.evaluate(expression, patience):
            if time.monotonic() > until:
                raise AssertionError(f"after {patience or self.patience} s, still no {what}")
            time.sleep(0.02)

    def open(self, url, patience=None):
        """Loads `url` afresh, from a blank page, and waits for its load to complete."""
        self.call("Page.navigate", {"url": "about:blank"})
        self.wait_for("location.href === 'about:blank' && document.readyState === 'complete'", "blank page")
        self.call("Page.navigate", {"url": url}, patience)
        self.wait_for(f"location.href === {json.dumps(url)} && document.readyState === 'complete'",
                      "load of " + url[:80], patience)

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
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class Checks:
    """A page test's checks, each printed as it is made, and the failures counted."""

    def __init__(self):
        self.failures = 0

    def equal(self, what, got, expected):
        if got == expected:
            print(f"ok: {what}")
            return
        self.failures += 1
        print(f"FAILED: {what}\n  got:      {json.dumps(got)[:2000]}\n  expected: {json.dumps(expected)[:2000]}")

    def near(self, what, got, expected, within=0.6):
        self.equal(what + f" (within {within} px)", abs(got - expected) <= within or [got, expected], True)
