#!/usr/bin/env bash
# Writes the benchmark's real corpus: the C and C++ headers under /usr/include,
# in sorted path order, concatenated and repeated up to 64 MiB.
#   bench/make-corpus.sh [OUTPUT]     (default: build/bench-corpus.h)
set -euo pipefail

output=${1:-build/bench-corpus.h}
target_bytes=$((64 * 1024 * 1024))
headers=/usr/include

list=$(mktemp)
trap 'rm -f "$list" "$output.tmp"' EXIT
LC_ALL=C find "$headers" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -path '*/c++/*' \) -print0 |
    LC_ALL=C sort -z >"$list"
if [[ ! -s $list ]]; then
    echo "make-corpus: no headers under $headers" >&2
    exit 1
fi

mkdir -p "$(dirname "$output")"
: >"$output.tmp"
while (($(stat -c %s "$output.tmp") < target_bytes)); do
    xargs -0 cat <"$list" >>"$output.tmp"
done
head -c "$target_bytes" "$output.tmp" >"$output"
echo "make-corpus: $output, $(stat -c %s "$output") bytes from $(tr -cd '\0' <"$list" | wc -c) headers"
