#!/usr/bin/python3
"""The playground's keystrokes against one frame (16 ms), in headless Chromium.

    /usr/bin/python3 bench/playground_keystroke.py [--page build-wasm/playground.html]
        [--chromium /usr/bin/chromium] [--keys 60] [--goal 16]

Runs tools/playground/keystroke_times.py, which types into the page a key
at a time and records each key's time as the page takes it (from the key's
beforeinput to its chunks drawn again and laid out), then prints for each
text its first drawing and its keys' median and worst, and checks that
every key of the 5 MiB text took no more than the goal. The 300 KB line
and the same bytes folded at 80 columns are printed beside it, not checked
(a key in a long line draws its part alone, but one before a line's
first part lays out the whole chunk). Exits 1 when a key of the 5 MiB text
missed the goal.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--page", default=str(ROOT / "build-wasm" / "playground.html"))
    arguments.add_argument("--chromium", default="/usr/bin/chromium")
    arguments.add_argument("--keys", type=int, default=60)
    arguments.add_argument("--goal", type=float, default=16.0, help="ms a key may take")
    options = arguments.parse_args()
    with tempfile.TemporaryDirectory() as work:
        output = os.path.join(work, "times.json")
        subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "playground" / "keystroke_times.py"),
                        "--page", options.page, "--chromium", options.chromium, "--keys", str(options.keys),
                        "--output", output], check=True, stdout=subprocess.DEVNULL)
        results = json.loads(Path(output).read_text())
    print(f"{'text':<14} {'bytes':>8} {'first drawing':>14} {'keys':>5} {'median':>8} {'worst':>8}")
    for name, result in results.items():
        keys = sorted(result["keys"])
        print(f"{name:<14} {result['bytes']:>8} {result['load']:>11.1f} ms {len(keys):>5}"
              f" {keys[len(keys) // 2]:>5.1f} ms {keys[-1]:>5.1f} ms")
    missed = [ms for ms in results["5 MiB"]["keys"] if ms > options.goal]
    if missed:
        print(f"5 MiB: {len(missed)} of {len(results['5 MiB']['keys'])} keys took more than {options.goal:g} ms"
              f" ({', '.join(f'{ms:.1f}' for ms in sorted(missed))})")
        return 1
    print(f"5 MiB: every key within {options.goal:g} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
