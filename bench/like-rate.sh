#!/usr/bin/env bash
# How fast the store takes a stream of likes and what each costs the disk, against an earlier
# build in the same runs: `like-stream likes COUNT` on an ordinary folder (not a RAM disk), each
# like committed and synced as it is made. Per run: likes a second (from the first like logged
# saved to the last), the bytes the process had the disk write per like (/proc/<pid>/io
# write_bytes, read before it quits) and the fsync/fdatasync calls per like (strace, a run of its
# own), and the CPU (user and system, every thread) of the first start after an upgrade from the
# earlier version's settings of `liked` liked wallpapers (`like-stream upgrade ""`, the import to
# its end). The sides alternate, quiet and then beside `stress-ng --cpu <cores>`, the load average
# beside each run. The earlier build is QUORVELLE_BASELINE_STREAMER (another build's like-stream),
# or else one built here in Release from the commit given (default 146cfcc). Writes
# bench/results/like-rate.txt. Needs stress-ng and strace.
#
#   bench/like-rate.sh [likes] [runs] [baseline commit] [liked]   (default 1500, 3, 146cfcc, 78036)
set -euo pipefail
name=like-rate
. "$(dirname "$0")/bench-lib.sh"
likes=${1:-1500}
runs=${2:-3}
baseline_commit=${3:-146cfcc}
liked=${4:-78036}
require_tools stress-ng strace python3

build_targets like-stream
streamer=$(find "$build" -type f -name like-stream -perm -u+x | head -n1)
baseline=${QUORVELLE_BASELINE_STREAMER:-}
if [ -z "$baseline" ]; then
  source_tree="$top/build/baseline-$baseline_commit"
  [ -d "$source_tree" ] || git -C "$top" worktree add --detach "$source_tree" "$baseline_commit" >/dev/null
  top="$source_tree" build="$source_tree/build/bench" build_targets like-stream
  baseline=$(find "$source_tree/build/bench" -type f -name like-stream -perm -u+x | head -n1)
fi
make_work
# The streams' settings on the disk the checkout is on: a RAM disk would sync for nothing.
disk=$top/build/like-rate
on_exit() { rm -rf "$disk"; }
sides=(this base)
out=$results/like-rate.txt
: >"$out"
say() { echo "$*" | tee -a "$out"; }
streamer_of() { [ "$1" = base ] && echo "$baseline" || echo "$streamer"; }

# One stream on fresh folders of a side's: prints "likes-per-second bytes-per-like" (stdin kept
# open until the figures are read, so the process is there to be read).
stream_once() { # <side>
  local side=$1 folder=$disk/$1 pid first last saved written
  rm -rf "$folder"
  mkdir -p "$folder/config" "$folder/data" "$folder/cache" "$folder/runtime"
  chmod 700 "$folder/runtime"
  rm -f "$work/input"
  mkfifo "$work/input"
  HOME=$folder XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache \
    XDG_RUNTIME_DIR=$folder/runtime "$(streamer_of "$side")" likes "$likes" <"$work/input" >"$work/stream.out" 2>>"$work/$side.err" &
  pid=$!
  exec 7>"$work/input"
  first="" saved=0
  while read -r line; do
    case $line in
      saved\ *) saved=$((saved + 1)); [ -n "$first" ] || first=$(date +%s%N); last=$(date +%s%N) ;;
      done) break ;;
    esac
  done < <(tail -n +1 -f --pid="$pid" "$work/stream.out")
  written=$(awk '/^write_bytes/ { print $2 }' "/proc/$pid/io" 2>/dev/null || echo 0)
  exec 7>&-
  wait "$pid" || true
  awk -v n="$saved" -v a="${first:-0}" -v b="${last:-0}" -v w="${written:-0}" \
    'BEGIN { s = (b - a) / 1e9; printf "%.0f %.1f %d\n", (s > 0 ? (n - 1) / s : 0), (n > 0 ? w / n / 1024 : 0), n }'
}

# The CPU seconds and wall seconds of one upgrade from the earlier settings file: "cpu wall".
import_once() { # <side>
  local side=$1 folder=$disk/$1 report
  rm -rf "$folder"
  mkdir -p "$folder/config/Quorvelle" "$folder/data" "$folder/cache" "$folder/runtime"
  chmod 700 "$folder/runtime"
  cp "$work/standard.json" "$folder/config/Quorvelle/"
  report=$( { TIMEFORMAT='%U %S %R'; time HOME=$folder XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data \
    XDG_CACHE_HOME=$folder/cache XDG_RUNTIME_DIR=$folder/runtime "$(streamer_of "$side")" upgrade "" \
    </dev/null >"$work/upgrade.out" 2>>"$work/$side.err"; } 2>&1)
  grep -q "^liked $liked\$" "$work/upgrade.out" || echo "$side: the upgrade did not read $liked liked" >&2
  awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' <<<"$report"
}

# The syncs of a stream of 40 likes, per like.
syncs_per_like() { # <side>
  local side=$1 folder=$disk/$1
  rm -rf "$folder"
  mkdir -p "$folder/config" "$folder/data" "$folder/cache" "$folder/runtime"
  chmod 700 "$folder/runtime"
  HOME=$folder XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache \
    XDG_RUNTIME_DIR=$folder/runtime strace -f -qq -e trace=fsync,fdatasync -o "$work/strace.out" \
    "$(streamer_of "$side")" likes 40 </dev/null >/dev/null 2>>"$work/$side.err" || true
  awk 'END { printf "%.2f\n", NR / 40 }' "$work/strace.out"
}

series() { # <label>
  local label=$1 run side load figures
  for run in $(seq "$runs"); do
    for side in "${sides[@]:$(((run - 1) % 2))}" "${sides[@]:0:$(((run - 1) % 2))}"; do
      load=$(one_minute_load)
      figures=$(stream_once "$side")
      read -r rate bytes saved <<<"$figures"
      echo "$side $label $rate $bytes" >>"$work/figures"
      say "$label, run $run, $side (load $load): $saved likes saved, $rate likes/s, $bytes KiB written per like"
      load=$(one_minute_load)
      read -r cpu wall <<<"$(import_once "$side")"
      echo "$side $label $cpu $wall" >>"$work/imports"
      say "$label, run $run, $side (load $load): the upgrade of $liked liked took $cpu s of CPU, $wall s"
    done
  done
}

: >"$work/figures"
: >"$work/imports"
python3 "$top/bench/legacy-settings.py" "$work/standard.json" "$liked"
say "== $likes likes through the store, this tree against $baseline_commit, $runs runs a series"
series quiet
stress-ng --cpu "$(nproc)" --quiet &
stress=$!
sleep 5
series loaded
kill "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true
for side in "${sides[@]}"; do say "syncs per like, $side (load $(one_minute_load)): $(syncs_per_like "$side")"; done
say "== medians (likes/s, KiB per like; the upgrade's CPU and wall seconds)"
for label in quiet loaded; do
  for side in "${sides[@]}"; do
    rates=$(awk -v s="$side" -v l="$label" '$1 == s && $2 == l { print $3 }' "$work/figures")
    bytes=$(awk -v s="$side" -v l="$label" '$1 == s && $2 == l { print $4 }' "$work/figures")
    # shellcheck disable=SC2086 # one figure a word
    cpus=$(awk -v s="$side" -v l="$label" '$1 == s && $2 == l { print $3 }' "$work/imports")
    walls=$(awk -v s="$side" -v l="$label" '$1 == s && $2 == l { print $4 }' "$work/imports")
    # shellcheck disable=SC2086 # one figure a word
    say "$label $side: $(median $rates) likes/s, $(median $bytes) KiB per like; upgrade $(median $cpus) s CPU, $(median $walls) s"
  done
done
remove_work
