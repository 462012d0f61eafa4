#!/usr/bin/env bash
# The memory of the first launch after an upgrade from the earlier version's settings
# (standard.json with LIKED liked wallpapers, bench/legacy-settings.py), against an earlier build
# (QUORVELLE_BASELINE_APP: the previous main) on the same file, alternating in the same runs on a
# private 1280×800 Xvfb display against the sample catalogue. For each run: the peak resident
# memory of the whole first launch (GNU time), its resident memory SETTLE seconds after the import
# ended (the earlier file renamed), and that of the next launch on the same library at the same
# time after its start. Each size is a series of its own; medians with [ranges], the load average
# beside each run. Targets: the peak at most 5 % above the baseline's, and the resident after the
# import within 10 MiB of the next launch's. Needs Xvfb and python3.
#
#   bench/upgrade-memory.sh [settle seconds] [runs] [liked ...]     (default 60, 3, 78036 200000)
#
# QUORVELLE_APP=<binary> runs another build of the application.
set -euo pipefail
name=upgrade-memory
. "$(dirname "$0")/bench-lib.sh"
settle=${1:-60}
runs=${2:-3}
shift $(($# >= 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(78036 200000)
require_tools Xvfb python3 pgrep

start_program_bench 1280x800x24
export DISPLAY=$server QT_QPA_PLATFORM=xcb
export QUORVELLE_BACKEND_URL=$base/functions/v1 QUORVELLE_ANALYTICS_URL=$base \
  QUORVELLE_UPDATE_FEED_URL=$base/appcast.xml QUORVELLE_CA_CERT=$cert
sides=(app)
[ -z "$baseline" ] || sides=(base app)
binary_of() { [ "$1" = base ] && echo "$baseline" || echo "$app"; }

# Starts a side's launch under GNU time, its report in $2: `timer` is the time process, `pid` the
# program's.
launch() {
  local side=$1 report=$2
  HOME=$work/$side/home XDG_CONFIG_HOME=$work/$side/config XDG_DATA_HOME=$work/$side/data \
    XDG_CACHE_HOME=$work/$side/cache XDG_RUNTIME_DIR=$work/$side/runtime \
    /usr/bin/time -v -o "$report" "$(binary_of "$side")" >>"$work/$side.log" 2>&1 &
  timer=$!
  running=$timer
  pid=
  for _ in $(seq 100); do
    pid=$(pgrep -P "$timer" | head -n1 || true)
    [ -z "$pid" ] || break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "$name: the $side launch did not start" >&2; tail -n 20 "$work/$side.log" >&2; exit 1; }
}
# Ends the launch as a logout does (SIGTERM) and waits for its report.
quit_launch() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$timer" 2>/dev/null || true
  running=
}
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }

# One run of a side: the first launch on the earlier file of `count` liked, then the next launch.
upgrade() {
  local side=$1 load started waited peak after next
  rm -rf "${work:?}/$side/config" "$work/$side/runtime"
  mkdir -p "$work/$side/config/Quorvelle" "$work/$side/runtime" "$work/$side/home"
  chmod 700 "$work/$side/config/Quorvelle" "$work/$side/runtime"
  cp "$work/standard-$count.json" "$work/$side/config/Quorvelle/standard.json"
  load=$(one_minute_load)
  started=$(now_ms)
  launch "$side" "$work/first.time"
  until [ -e "$work/$side/config/Quorvelle/standard.json.imported" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "$name: the $side launch ended before its import" >&2; tail -n 20 "$work/$side.log" >&2; exit 1; }
    sleep 0.5
  done
  sleep "$settle"
  waited=$(($(now_ms) - started))
  after=$(rss_kib)
  quit_launch
  peak=$(peak_rss_kb "$work/first.time")
  launch "$side" "$work/next.time"
  sleep "$(awk -v ms="$waited" 'BEGIN { printf "%.1f", ms / 1000 }')"
  next=$(rss_kib)
  quit_launch
  echo "$side $((peak / 1024)) $((after / 1024)) $((next / 1024)) $(((after - next) / 1024)) $load" | tee -a "$work/runs-$count"
}

for count in "${sizes[@]}"; do
  echo "== $count liked"
  python3 "$top/bench/legacy-settings.py" "$work/standard-$count.json" "$count"
  : >"$work/runs-$count"
  alternate_sides upgrade
done

{
  for count in "${sizes[@]}"; do
    echo "The first launch after an upgrade from $count liked, $runs alternating runs ($(nproc) cores), resident ${settle} s after the import"
    printf '%-6s %-22s %-22s %-22s %-22s %s\n' side "peak MiB" "after import MiB" "next launch MiB" "after - next MiB" "load"
    for side in "${sides[@]}"; do
      grep "^$side " "$work/runs-$count" >"$work/picked" || continue
      printf '%-6s %-22s %-22s %-22s %-22s %s\n' "$side" "$(column_stats "$work/picked" 2)" "$(column_stats "$work/picked" 3)" \
        "$(column_stats "$work/picked" 4)" "$(column_stats "$work/picked" 5)" "$(awk '{ print $6 }' "$work/picked" | tr '\n' ' ')"
    done
    if [ -n "$baseline" ]; then
      mine=$(awk '$1 == "app" { print $2 }' "$work/runs-$count" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      theirs=$(awk '$1 == "base" { print $2 }' "$work/runs-$count" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      echo "peak against the baseline: $(ratio "$mine" "$theirs") (target <= 1.05)"
    fi
    echo
  done
} | tee "$results/$name.txt"
