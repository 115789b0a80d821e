#!/usr/bin/env bash
# What the ignore rules cost a walked file: karvelo-tokenize --count -j1 over
# a copy of FOLDER made a git work tree (with a .gitignore at its top and in
# every folder of its first level, none of which ignores anything that is
# there), against the same walk with --no-ignore, and against the copy outside
# any work tree (where only .ignore files are looked for). With --empty the
# copy's files are empty, so that the walk is nearly all there is to time.
#
#   bench/ignore_cost.sh [--rounds=R] [--empty] [PROGRAM] [FOLDER]
#
# PROGRAM defaults to build/karvelo-tokenize (the release build), FOLDER to
# /usr/include. Each of the three runs is timed R times (default 7), in turn
# within each round; the median wall times and, over the files walked, the
# cost a file of the git rules and of looking for .ignore files are printed.
set -euo pipefail

rounds=7
empty=false
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --rounds=*) rounds=${1#--rounds=} ;;
        --empty) empty=true ;;
        *) echo "ignore_cost.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
program=${1:-build/karvelo-tokenize}
folder=${2:-/usr/include}
[[ -x $program ]] || { echo "ignore_cost.sh: no program at $program (build the release preset first)" >&2; exit 1; }
[[ -d $folder ]] || { echo "ignore_cost.sh: no folder $folder" >&2; exit 1; }
program=$(realpath "$program")
command -v git >/dev/null || { echo "ignore_cost.sh: needs git to make the work tree" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/repo" "$scratch/plain"
cp -rL "$folder" "$scratch/repo/tree" 2>/dev/null || true
if $empty; then find "$scratch/repo/tree" -type f -exec truncate -s 0 {} +; fi
cp -r "$scratch/repo/tree" "$scratch/plain/tree"
git -C "$scratch/repo" init -q
printf '*.orig\n/nothing-here/\n' >"$scratch/repo/.gitignore"
for sub in "$scratch/repo/tree"/*/; do printf '*.rej\n' >"$sub.gitignore"; done

count() { "$program" --count -j1 "$@" | tail -n 1; }
# The same files, counted alike, in every run.
reference=$(cd "$scratch/repo" && count --no-ignore tree)
[[ $(cd "$scratch/repo" && count tree) == "$reference" ]] || { echo "ignore_cost.sh: the git rules left out files" >&2; exit 1; }
[[ $(cd "$scratch/plain" && count tree) == "$reference" ]] || { echo "ignore_cost.sh: the walks differ" >&2; exit 1; }
files=$(cd "$scratch/repo" && "$program" --count -j1 --no-ignore tree | grep -vc '^total: ')

seconds() {
    local start end
    start=$(date +%s.%N)
    (cd "$1" && shift && "$program" --count -j1 "$@" tree >/dev/null)
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}
declare -a git_times none_times plain_times
for ((round = 0; round < rounds; ++round)); do
    git_times+=("$(seconds "$scratch/repo")")
    none_times+=("$(seconds "$scratch/repo" --no-ignore)")
    plain_times+=("$(seconds "$scratch/plain")")
done
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
git_median=$(median "${git_times[@]}")
none_median=$(median "${none_times[@]}")
plain_median=$(median "${plain_times[@]}")
printf 'files walked: %d (%s)\n' "$files" "$folder"
printf 'median of %d runs: in a work tree %.3f s, --no-ignore %.3f s, outside any work tree %.3f s\n' \
    "$rounds" "$git_median" "$none_median" "$plain_median"
awk -v git="$git_median" -v none="$none_median" -v plain="$plain_median" -v files="$files" 'BEGIN {
    printf "a file costs: git rules %.1f us, looking for .ignore files %.1f us\n",
        (git - plain) * 1e6 / files, (plain - none) * 1e6 / files
}'
