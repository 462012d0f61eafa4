#!/usr/bin/env bash
# The earlier-list reader alone (ListRecords::of, list-records-bench) on the liked list of a
# returning user's settings (78,036 wallpapers, about 50 MB), whole and with one record damaged,
# given the members each version's import declares (src/library/WallpaperMembers.h, or the list
# inside its EarlierLists.cpp), built with -O2 from each version named: a commit, or "worktree"
# for the files as they stand. The versions run in turn within each series (9 runs each, the
# median printed) so that a change of the machine's load falls on all of them alike; the load
# average stands beside each figure. Writes bench/results/list-records.txt.
#   bench/list-records-bench.sh [-s SERIES] [version...]
# Default: 5 series of ca99b9be (the last main whose import declared the six required members
# alone: the previous main), main and the worktree.
set -euo pipefail
name=list-records-bench
. "$(dirname "$0")/bench-lib.sh"
series=5
if [ "${1:-}" = -s ]; then
  series=$2
  shift 2
fi
versions=("$@")
[ ${#versions[@]} -gt 0 ] || versions=(ca99b9be main worktree)
require_tools python3 g++ pkg-config git

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The reader and what it is built from, as each version has them.
sources="ListRecords JsonArrayElements JsonTextStream LoneSurrogates RowKeys JsonReader JsonError AppError"
qt=$(pkg-config --cflags --libs Qt6Core Qt6Concurrent)
for version in "${versions[@]}"; do
  tree="$work/tree-${version//[^A-Za-z0-9]/_}"
  mkdir -p "$tree"
  if [ "$version" = worktree ]; then
    cp -r "$top/src/foundation" "$tree/"
    mkdir -p "$tree/library"
    cp "$top/src/library/WallpaperMembers.h" "$tree/library/"
  else
    git -C "$top" archive "$version" src/foundation src/library | tar -x -C "$tree" --strip-components=1
    # A version that declares the members inside the import: its list, made a header of its own.
    if [ ! -f "$tree/library/WallpaperMembers.h" ] && [ -f "$tree/library/EarlierLists.cpp" ]; then
      python3 - "$tree/library/EarlierLists.cpp" "$tree/library/WallpaperMembers.h" <<'EOF'
import re, sys
found = re.search(r"QList<RecordMember> kWallpaperMembers(\{.*?\});", open(sys.argv[1]).read(), re.S)
if found:
    open(sys.argv[2], "w").write(
        '#pragma once\n#include "foundation/RecordMember.h"\n#include <QList>\nnamespace WallpaperMembers {\n'
        "inline const QList<RecordMember>& all()\n{\n    using Form = RecordMember::Form;\n"
        "    static const QList<RecordMember> members" + found.group(1) + ";\n    return members;\n}\n}\n")
EOF
    fi
  fi
  files=()
  for source in $sources; do
    [ -f "$tree/foundation/$source.cpp" ] && files+=("$tree/foundation/$source.cpp")
  done
  # shellcheck disable=SC2086
  g++ -std=c++20 -O2 -DNDEBUG -fPIC -I"$tree" "$top/bench/ListRecordsBench.cpp" "${files[@]}" -o "$tree/bench" $qt -pthread
done

# The liked list as the earlier version stored it, and the same with one byte of its middle
# record damaged (the list is then read in one pass, record by record).
python3 "$(dirname "$0")/legacy-settings.py" "$work/standard.json" 78036
python3 - "$work/standard.json" "$work/whole.json" "$work/damaged.json" <<'EOF'
import base64, json, sys
listed = base64.b64decode(json.load(open(sys.argv[1]))["likedWallpapersModels"]["value"])
open(sys.argv[2], "wb").write(listed)
middle = listed.index(b'"title"', len(listed) // 2)
open(sys.argv[3], "wb").write(listed[:middle] + b"\x01" + listed[middle + 1:])
EOF

out=$results/list-records.txt
echo "ListRecords::of, -O2, 78,036 liked ($(( $(stat -c %s "$work/whole.json") / 1024 / 1024 )) MiB), median of 9 runs (ms)" | tee "$out"
for run in $(seq 1 "$series"); do
  for version in "${versions[@]}"; do
    tree="$work/tree-${version//[^A-Za-z0-9]/_}"
    for list in whole damaged; do
      load=$(cut -d' ' -f1 /proc/loadavg)
      median=$("$tree/bench" --runs 9 "$work/$list.json" | cut -d' ' -f1 | sort -n | sed -n 5p)
      echo "series $run $version $list: $median (load $load)" | tee -a "$out"
    done
  done
done
