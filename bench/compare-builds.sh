#!/usr/bin/env bash
# Two builds of the benchmark against each other: each runs its table ROUNDS
# times (default 3), the two in turn, and for every ratio of the tables the
# median of each build's runs is printed with the lowest and highest.
#
#   bench/compare-builds.sh [--rounds=R] [--filter=REGEX] [--corpus=FILE] BENCH_A BENCH_B
#
# BENCH_A and BENCH_B are tokenizer_bench programs, say of a commit and of
# the work on top of it. --filter is passed on as --benchmark_filter (by
# default every row); --corpus as --corpus (by default build/bench-corpus.h
# when it is there).
#
# Runs in turn, rather than one build's after the other's, because on a
# shared machine the speed drifts over minutes. Builds whose code differs only
# in layout can differ by a tenth here, in either direction, so compare the
# medians of several rounds, not one run.
set -euo pipefail

usage() { echo "compare-builds.sh: $1; usage: bench/compare-builds.sh [--rounds=R] [--filter=REGEX] [--corpus=FILE] BENCH_A BENCH_B" >&2; exit 2; }

rounds=3
filter=
corpus=
[[ -f build/bench-corpus.h ]] && corpus=build/bench-corpus.h
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --rounds=*) rounds=${1#--rounds=} ;;
        --filter=*) filter=${1#--filter=} ;;
        --corpus=*) corpus=${1#--corpus=} ;;
        *) usage "unknown option $1" ;;
    esac
    shift
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || usage "ROUNDS must be a whole number above 0, not '$rounds'"
[[ $# -eq 2 ]] || usage "needs two benchmark programs"
for program in "$1" "$2"; do
    [[ -x $program ]] || { echo "compare-builds.sh: no program at $program" >&2; exit 1; }
done
[[ -z $corpus || -f $corpus ]] || { echo "compare-builds.sh: no corpus file $corpus" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
args=()
[[ -n $corpus ]] && args+=("--corpus=$corpus")
[[ -n $filter ]] && args+=("--benchmark_filter=$filter")

for ((round = 1; round <= rounds; ++round)); do
    for build in A B; do
        program=$1
        [[ $build == B ]] && program=$2
        echo "compare-builds.sh: round $round of $rounds, build $build" >&2
        # Only the table at the end: its rows are "| contender | against | ratios... |".
        "$program" "${args[@]}" 2>/dev/null | sed -n '/^| contender |/,$p' >"$scratch/$build.$round"
        [[ -s $scratch/$build.$round ]] || { echo "compare-builds.sh: $program printed no table" >&2; exit 1; }
    done
done

# Each cell of the tables: the median of each build's rounds, and its range.
awk '
    function cell(values, count,    sorted, i, j, t, median) {
        if (count == 0) return "";
        for (i = 1; i <= count; ++i) sorted[i] = values[i];
        for (i = 2; i <= count; ++i)
            for (j = i; j > 1 && sorted[j - 1] > sorted[j]; --j) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t; }
        median = count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2;
        return sprintf("%.2f (%.2f-%.2f)", median, sorted[1], sorted[count]);
    }
    /^\| contender/ { if (header == "") { header = $0 }; next }
    /^\|---/ { next }
    /^\|/ {
        n = split($0, field, "|");
        key = field[2] "|" field[3];
        if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
        for (i = 4; i < n; ++i) {
            gsub(/ /, "", field[i]);
            if (field[i] == "") continue;
            slot = key SUBSEP i SUBSEP build;
            values[slot, ++count[slot]] = field[i] + 0;
        }
        if (n - 1 > columns) columns = n - 1;
    }
    END {
        split(header, names, "|");
        line = "| contender | against | build";
        for (i = 4; i <= columns; ++i) { name = names[i]; gsub(/^ +| +$/, "", name); line = line " | " name }
        print line " |";
        line = "|---|---|---";
        for (i = 4; i <= columns; ++i) line = line "|---";
        print line "|";
        for (k = 1; k <= keys; ++k) {
            split(order[k], part, "|");
            for (b = 1; b <= 2; ++b) {
                build = b == 1 ? "A" : "B";
                line = "|" part[1] "|" part[2] "| " build;
                for (i = 4; i <= columns; ++i) {
                    slot = order[k] SUBSEP i SUBSEP build;
                    for (r = 1; r <= count[slot]; ++r) list[r] = values[slot, r];
                    line = line " | " cell(list, count[slot]);
                }
                print line " |";
            }
        }
    }
' build=A "$scratch"/A.* build=B "$scratch"/B.*
