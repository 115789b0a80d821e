#!/usr/bin/env bash
# Writes the languages' benchmark texts: the C headers of /usr/include (its
# .h files outside c++/) and the C++ headers of /usr/include/c++, each in
# sorted path order, concatenated and repeated up to about 100 MiB.
#   bench/make-language-corpus.sh [FOLDER]     (default: build)
set -euo pipefail

folder=${1:-build}
target_bytes=$((100 * 1024 * 1024))
mkdir -p "$folder"

write() {
    local output=$1 list=$2
    : >"$output.tmp"
    while (($(stat -c %s "$output.tmp") < target_bytes)); do
        xargs -0 cat <"$list" >>"$output.tmp"
    done
    head -c "$target_bytes" "$output.tmp" >"$output"
    rm -f "$output.tmp"
    echo "make-language-corpus: $output, $(stat -c %s "$output") bytes from $(tr -cd '\0' <"$list" | wc -c) files"
}

list=$(mktemp)
trap 'rm -f "$list"' EXIT
LC_ALL=C find /usr/include -path '*/c++' -prune -o -type f -name '*.h' -print0 | LC_ALL=C sort -z >"$list"
write "$folder/bench-c-headers.h" "$list"
LC_ALL=C find /usr/include/c++ -type f -print0 | LC_ALL=C sort -z >"$list"
write "$folder/bench-cpp-headers.h" "$list"
