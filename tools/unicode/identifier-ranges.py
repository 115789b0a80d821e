#!/usr/bin/python3
"""Writes library/tokenizer/include/karvelo/detail/xid_start.h: the code points beyond ASCII that
may begin a C++ identifier, XID_Start, as ranges.

    /usr/bin/python3 tools/unicode/identifier-ranges.py [--unicode DIR] [--age X.Y]

Reads DerivedCoreProperties.txt and DerivedAge.txt from Debian's unicode-data
package (DIR, default /usr/share/unicode) and keeps the characters assigned up
to Unicode AGE (default 14.0): the version of the tables of the clang release
that the C++ rules are held against, whose lexer has them as they were then.
"""

import argparse
from pathlib import Path


def ranges_of(path, wanted):
    """(low, high, value) for each line of a UCD property file."""
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        code_range, value = (part.strip() for part in line.split(";")[:2])
        if wanted is not None and value != wanted:
            continue
        low, _, high = code_range.partition("..")
        yield int(low, 16), int(high or low, 16), value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unicode", default="/usr/share/unicode")
    parser.add_argument("--age", default="14.0")
    parser.add_argument("--output", default=str(Path(__file__).resolve().parents[2] / "library/tokenizer/include/karvelo/detail/xid_start.h"))
    options = parser.parse_args()
    unicode = Path(options.unicode)
    newest = tuple(int(part) for part in options.age.split("."))

    assigned = set()
    for low, high, version in ranges_of(unicode / "DerivedAge.txt", None):
        if tuple(int(part) for part in version.split(".")) <= newest:
            assigned.update(range(low, high + 1))
    starts = sorted(code for low, high, _ in ranges_of(unicode / "DerivedCoreProperties.txt", "XID_Start")
                    for code in range(low, high + 1) if code >= 0x80 and code in assigned)

    merged = []
    for code in starts:
        if merged and merged[-1][1] + 1 == code:
            merged[-1][1] = code
        else:
            merged.append([code, code])

    rows = [f"    {{0x{low:04X}, 0x{high:04X}}}," for low, high in merged]
    lines = [
        "// Written by tools/unicode/identifier-ranges.py from Unicode's",
        f"// DerivedCoreProperties.txt and DerivedAge.txt: XID_Start beyond ASCII, the",
        f"// characters assigned up to Unicode {options.age}, as ranges, low and high inclusive.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace karvelo::detail::c_family {",
        "",
        "struct CodeRange {",
        "    std::uint32_t low;",
        "    std::uint32_t high;",
        "};",
        "",
        "inline constexpr CodeRange kXidStart[] = {",
        *rows,
        "};",
        "",
        "} // namespace karvelo::detail::c_family",
        "",
    ]
    Path(options.output).write_text("\n".join(lines), encoding="utf-8")
    print(f"{options.output}: {len(merged)} ranges, {len(starts)} code points")


if __name__ == "__main__":
    main()
