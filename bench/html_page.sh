#!/usr/bin/env bash
# How karvelo-tokenize's HTML page grows with its source: the page's size and
# the time headless Chromium takes to draw it and write its screenshot.
#
#   bench/html_page.sh [--rounds=R] [--sizes="320K 1M 2M 5M"] [--timeout=S] [PROGRAM] [-- OPTIONS...]
#
# PROGRAM defaults to build/karvelo-tokenize (the release build); OPTIONS go
# to it before --format=html (--comments, say). The sources are the first
# bytes of the C and C++ headers under /usr/include, in sorted path order
# and concatenated, as bench/make-corpus.sh takes them. For each size it
# prints the page's bytes and their ratio to the source's, then the median of
# R timed screenshots (default 3), the sizes taken in turn within each round
# so that the machine's load falls on all alike, and that median over the
# smallest size's. A screenshot that takes more than S seconds (default 300)
# is stopped and counted as S, shown with '>'. Chromium's start is in every
# time: it is what opening a page costs.
set -euo pipefail

rounds=3
sizes="320K 1M 2M 5M"
timeout_seconds=300
while [[ $# -gt 0 && $1 == --* && $1 != -- ]]; do
    case $1 in
        --rounds=*) rounds=${1#--rounds=} ;;
        --sizes=*) sizes=${1#--sizes=} ;;
        --timeout=*) timeout_seconds=${1#--timeout=} ;;
        *) echo "html_page.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
program=build/karvelo-tokenize
if [[ $# -gt 0 && $1 != -- ]]; then program=$1; shift; fi
[[ ${1:-} == -- ]] && shift
options=("$@")
[[ -x $program ]] || { echo "html_page.sh: no program at $program (build the release preset first)" >&2; exit 1; }
chromium=$(command -v chromium || true)
[[ -n $chromium ]] || { echo "html_page.sh: needs chromium on PATH" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

bytes_of() { numfmt --from=iec "$1"; }

# The headers, concatenated, until the largest size is there.
largest=0
for size in $sizes; do (($(bytes_of "$size") > largest)) && largest=$(bytes_of "$size"); done
LC_ALL=C find /usr/include -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -path '*/c++/*' \) -print0 |
    LC_ALL=C sort -z | xargs -0 cat 2>/dev/null | head -c "$largest" >"$scratch/headers" || true
(($(stat -c %s "$scratch/headers") == largest)) || { echo "html_page.sh: /usr/include holds less than $largest bytes" >&2; exit 1; }

echo "$program ${options[*]} --format=html; $(chromium --version 2>/dev/null); load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in $sizes; do
    head -c "$(bytes_of "$size")" "$scratch/headers" >"$scratch/$size.h"
    "$program" "${options[@]}" --format=html "$scratch/$size.h" >"$scratch/$size.html"
done

# One screenshot with a fresh profile; its wall time in microseconds goes to the size's list.
shoot() {
    local size=$1 start end sandbox=()
    ((EUID == 0)) && sandbox=(--no-sandbox)
    rm -rf "$scratch/profile" "$scratch/shot.png"
    start=$(date +%s%N)
    timeout "$timeout_seconds" "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync "${sandbox[@]}" \
        --user-data-dir="$scratch/profile" --hide-scrollbars --window-size=1280,900 \
        --screenshot="$scratch/shot.png" "file://$scratch/$size.html" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    if [[ -s $scratch/shot.png ]]; then
        echo "$(((end - start) / 1000))" >>"$scratch/$size.times"
    else
        echo "$((timeout_seconds * 1000000))" >>"$scratch/$size.times"
        echo ">" >"$scratch/$size.over"
    fi
}

for ((round = 1; round <= rounds; ++round)); do
    for size in $sizes; do shoot "$size"; done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%8s %12s %12s %8s %14s %10s\n' source "source B" "page B" ratio "screenshot s" "over first"
base=""
for size in $sizes; do
    source_bytes=$(stat -c %s "$scratch/$size.h")
    page_bytes=$(stat -c %s "$scratch/$size.html")
    us=$(median "$scratch/$size.times")
    [[ -z $base ]] && base=$us
    over=$(cat "$scratch/$size.over" 2>/dev/null || true)
    awk -v size="$size" -v s="$source_bytes" -v p="$page_bytes" -v us="$us" -v base="$base" -v over="$over" 'BEGIN {
        printf "%8s %12d %12d %8.2f %13s%.2f %10.1f\n", size, s, p, p / s, over, us / 1e6, us / base
    }'
done
