#!/usr/bin/env bash
# A like into the settings while they last in memory alone (a disk too full to open them), and
# into the settings open as the disk fills (every like refused and waiting), against the same
# likes into the database on disk, in the same run: 100, 1,000 and 10,000 likes in a row, the mean
# CPU of the first hundred likes and of the last hundred, their ratio and the longest like
# (target: each under 10 ms, the last hundred about as cheap as the first). Writes
# bench/results/memory-likes.txt.
#   bench/memory-likes-bench.sh
set -euo pipefail
name=memory-likes-bench
. "$(dirname "$0")/bench-lib.sh"

build_targets memory-likes-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The store's own lines go to standard output; the table to the file.
"$build/bench/memory-likes-bench" --benchmark_out="$work/table.json" --benchmark_out_format=console >/dev/null
tee "$results/memory-likes.txt" <"$work/table.json"
