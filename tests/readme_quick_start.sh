#!/usr/bin/env bash
# The README's quick start, as a reader pastes it: its two commands are the
# ones CI and the guide run, and the command's and C++ reader's pastes give
# the output shown, run from a folder that holds what a clone does (the
# build folder as build/). The Python reader's paste is what python/run-tests
# runs first.
#   tests/readme_quick_start.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
readme=$source_dir/README.md

fail() { echo "readme_quick_start: $*" >&2; exit 1; }

build_line=$(grep -x '    tools/install-deps --runtime && .*' "$readme") || fail "the README has no build-and-run command"
grep -qxF -- "$build_line" "$source_dir/docs/setup.md" || fail "docs/setup.md's build-and-run command differs: $build_line"
test_line=$(grep -x '    tools/install-deps && cmake --workflow .*' "$readme") || fail "the README has no test command"
[[ $(tail -n 1 "$source_dir/.ci/run") == "${test_line#    }" ]] || fail ".ci/run does not end with the README's test command"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$build_dir" "$scratch/build"
ln -s "$source_dir/examples" "$scratch/examples"
cp "$source_dir/dummyTestInput.txt" "$scratch/"

# The pastes of the quick start before the Python one: each "$ " line is run,
# and the indented lines after it are what it must print.
sed -n '/^## Quick start/,/^\*\*Python\*\*/p' "$readme" | grep '^    ' | sed 's/^    //' >"$scratch/pastes"
command=""
expected=""
run_paste() {
    [[ -z $command ]] && return
    actual=$(cd "$scratch" && bash -c "$command" 2>&1) || fail "'$command' failed: $actual"
    [[ $actual == "$expected" ]] || fail "'$command' printed:
$actual
where the README shows:
$expected"
}
while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
        run_paste
        command=${line#\$ }
        expected=""
    elif [[ -n $command ]]; then
        expected+=${expected:+$'\n'}$line
    fi
done <"$scratch/pastes"
run_paste
