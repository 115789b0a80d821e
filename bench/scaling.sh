#!/usr/bin/env bash
# How karvelo-tokenize's text output scales with -j over a source tree.
#
#   bench/scaling.sh [--rounds=R] [--jobs="1 2 4"] [--count] [PROGRAM] [FOLDER]
#
# PROGRAM defaults to build/karvelo-tokenize (the release build), FOLDER to
# /usr/include, the jobs to 1, 2, 3, 4, 6, 8, ... up to the CPUs this shell
# may run on. First it checks that the output is byte for byte the same for
# every -j; then it times each -j writing to /dev/null R times (default 5),
# the jobs taken in turn within each round so that the machine's load falls
# on all of them alike, and prints the median wall time, the speed-up over
# -j1, the speed-up over N (0.8 or more is the aim) and the largest
# peak resident memory seen.
#
# With --count it times --count instead of the text output, and, where
# ripgrep is installed (Debian's ripgrep), `rg -c ''` over the same folder
# with the same -j in the same rounds, which reads every file and counts its
# lines: the column "vs rg" is rg's median time over ours (above 1: faster),
# and "vs rg range" the lowest and highest of that ratio within a round,
# which tells a steady lead from the machine's noise. Both programs run
# twice before the rounds, so that the folder is in the page cache and
# neither pays for the first reads.
set -euo pipefail

rounds=5
jobs=""
mode=()
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --rounds=*) rounds=${1#--rounds=} ;;
        --jobs=*) jobs=${1#--jobs=} ;;
        --count) mode=(--count) ;;
        *) echo "scaling.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
program=${1:-build/karvelo-tokenize}
folder=${2:-/usr/include}
[[ -x $program ]] || { echo "scaling.sh: no program at $program (build the release preset first)" >&2; exit 1; }
[[ -d $folder ]] || { echo "scaling.sh: no folder $folder" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "scaling.sh: needs GNU time (Debian's time package)" >&2; exit 1; }

cpus=$(nproc)
if [[ -z $jobs ]]; then
    jobs="1"
    for n in 2 3 4 6 8 12 16 24 32 48 64; do ((n < cpus)) && jobs+=" $n"; done
    ((cpus > 1)) && jobs+=" $cpus"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "$program over $folder: $(du -sh --apparent-size "$folder" 2>/dev/null | cut -f1)," \
     "$(find "$folder" -type f | wc -l) files; $cpus CPUs available; load $(cut -d' ' -f1-3 /proc/loadavg)"

reference=""
for n in $jobs; do
    sum=$("$program" "${mode[@]}" -j"$n" "$folder" 2>/dev/null | sha256sum | cut -d' ' -f1) || true
    [[ -z $reference ]] && reference=$sum && bytes=$("$program" "${mode[@]}" -j"$n" "$folder" 2>/dev/null | wc -c)
    if [[ $sum != "$reference" ]]; then
        echo "scaling.sh: -j$n gives other output than -j1" >&2
        exit 1
    fi
done
echo "output: $bytes bytes, the same for -j ${jobs// /, }"

peer=""
if [[ ${#mode[@]} -gt 0 ]] && command -v rg >/dev/null; then
    peer=rg
    echo "peer: $(rg --version | head -1), rg -c '' -jN $folder"
    for _ in 1 2; do
        "$program" "${mode[@]}" "$folder" >/dev/null 2>&1 || true
        rg -c '' "$folder" >/dev/null 2>&1 || true
    done
fi

# One timed run of COMMAND...: its microseconds and peak KiB appended to
# OUT.times and OUT.peaks.
timed() {
    local out=$1 start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$out.rss" "$@" >/dev/null 2>"$out.err" || true
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))" >>"$out.times"
    cat "$out.rss" >>"$out.peaks"
}

for ((round = 1; round <= rounds; ++round)); do
    for n in $jobs; do
        timed "$scratch/j$n" "$program" "${mode[@]}" -j"$n" "$folder"
        [[ -n $peer ]] && timed "$scratch/rg$n" rg -c '' -j"$n" "$folder"
    done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%6s %12s %10s %12s %12s' "-j" "median s" "speed-up" "per job" "peak MiB"
[[ -n $peer ]] && printf ' %12s %8s %13s' "rg median s" "vs rg" "vs rg range"
printf '\n'
base=""
for n in $jobs; do
    us=$(median "$scratch/j$n.times")
    [[ -z $base ]] && base=$us
    peak=$(sort -n "$scratch/j$n.peaks" | tail -1)
    peer_us=0
    range=""
    if [[ -n $peer ]]; then
        peer_us=$(median "$scratch/rg$n.times")
        range=$(paste "$scratch/rg$n.times" "$scratch/j$n.times" | awk '{ r = $1 / $2
            if (NR == 1 || r < low) low = r
            if (NR == 1 || r > high) high = r } END { printf "%.2f-%.2f", low, high }')
    fi
    awk -v n="$n" -v us="$us" -v base="$base" -v peak="$peak" -v peer_us="$peer_us" -v range="$range" 'BEGIN {
        speedup = base / us
        printf "%6d %12.3f %10.2f %12.2f %12.1f", n, us / 1e6, speedup, speedup / n, peak / 1024
        if (peer_us > 0) printf " %12.3f %8.2f %13s", peer_us / 1e6, peer_us / us, range
        printf "\n"
    }'
done
