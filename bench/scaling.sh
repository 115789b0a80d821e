#!/usr/bin/env bash
# How karvelo-tokenize's text output scales with -j over a source tree.
#
#   bench/scaling.sh [--rounds=R] [--jobs="1 2 4"] [PROGRAM] [FOLDER]
#
# PROGRAM defaults to build/karvelo-tokenize (the release build), FOLDER to
# /usr/include, the jobs to 1, 2, 3, 4, 6, 8, ... up to the CPUs this shell
# may run on. First it checks that the output is byte for byte the same for
# every -j; then it times each -j writing to /dev/null R times (default 5),
# the jobs taken in turn within each round so that the machine's load falls
# on all of them alike, and prints the median wall time, the speed-up over
# -j1, the speed-up over N (0.8 or more is the aim) and the largest
# peak resident memory seen.
set -euo pipefail

rounds=5
jobs=""
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --rounds=*) rounds=${1#--rounds=} ;;
        --jobs=*) jobs=${1#--jobs=} ;;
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
    sum=$("$program" -j"$n" "$folder" 2>/dev/null | sha256sum | cut -d' ' -f1) || true
    [[ -z $reference ]] && reference=$sum && bytes=$("$program" -j"$n" "$folder" 2>/dev/null | wc -c)
    if [[ $sum != "$reference" ]]; then
        echo "scaling.sh: -j$n gives other output than -j1" >&2
        exit 1
    fi
done
echo "output: $bytes bytes, the same for -j ${jobs// /, }"

# One timed run: wall seconds on the first line of the file, peak KiB on the second.
timed() {
    local n=$1 out=$2 start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$out.rss" "$program" -j"$n" "$folder" >/dev/null 2>"$out.err" || true
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))" >>"$out.times"
    cat "$out.rss" >>"$out.peaks"
}

for ((round = 1; round <= rounds; ++round)); do
    for n in $jobs; do timed "$n" "$scratch/j$n"; done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%6s %12s %10s %12s %12s\n' "-j" "median s" "speed-up" "per job" "peak MiB"
base=""
for n in $jobs; do
    us=$(median "$scratch/j$n.times")
    [[ -z $base ]] && base=$us
    peak=$(sort -n "$scratch/j$n.peaks" | tail -1)
    awk -v n="$n" -v us="$us" -v base="$base" -v peak="$peak" 'BEGIN {
        speedup = base / us
        printf "%6d %12.3f %10.2f %12.2f %12.1f\n", n, us / 1e6, speedup, speedup / n, peak / 1024
    }'
done
