#!/usr/bin/env bash
# Taps right after a launch of a user with a long liked list hold the window no longer than with a
# short one. The real program (home-page-bench hearts), 78,036 liked against 2 liked, alternating
# on a private Xvfb display against the sample catalogue, each side's settings stored by the
# program's own store and laid anew before each run. As soon as the home page shows with its
# posters: a tap on the hero's heart (a like), a second one (its unlike) and a playlist made with
# that wallpaper. For each, ms from the tap to its change committed and logged saved (target: the
# like within 10 ms), and the longest stall of the GUI thread from the tap until then and 1.5 s on
# (target: under 30 ms at a load of 8 or less); then the same stretches of launches without a tap
# ("idle"). Medians with [ranges], the load average beside each run, and whether the liked list
# was still being read at the first tap. Writes bench/results/heart-taps.txt. Needs Xvfb and
# python3.
#
#   bench/heart-taps.sh [liked] [runs]     (default 78036 and 5)
set -euo pipefail
name=heart-taps
. "$(dirname "$0")/bench-lib.sh"
count=${1:-78036}
runs=${2:-5}
require_tools Xvfb python3

build_targets home-page-bench sample-catalogue
start_liked_sides "$count"

# A figure of the last run, or -1 when it gave none.
figure() { awk -F' = ' -v key="$1" '$1 == key { value = $2 } END { print (value == "" ? -1 : value) }' "$work/run.txt"; }

# One launch of a side, with its taps or idle ($2): appends "side mode like-saved like-stall
# unlike-saved unlike-stall playlist-saved playlist-stall reading load" to the runs.
launch() {
  local side=$1 mode=$2 load
  lay_liked_settings "$side"
  load=$(one_minute_load)
  HOME=$work/$side/home XDG_CONFIG_HOME=$work/$side/config XDG_DATA_HOME=$work/$side/data \
    XDG_CACHE_HOME=$work/$side/cache XDG_RUNTIME_DIR=$work/$side/runtime \
    timeout 300 "$bench" hearts "$mode" >"$work/run.txt" 2>>"$work/$side.err" || true
  if [ "$(figure playlist_stall_ms)" = -1 ]; then
    echo "$name: the $side side did not finish its taps" >&2
    tail -n 20 "$work/$side.err" >&2
    exit 1
  fi
  echo "$side $mode $(figure like_saved_ms) $(figure like_stall_ms) $(figure unlike_saved_ms) $(figure unlike_stall_ms)" \
    "$(figure playlist_saved_ms) $(figure playlist_stall_ms) $(figure tap_list_loading) $load" | tee -a "$work/runs"
}

echo "== warm-up starts (fill the response and image caches)"
: >"$work/runs"
for side in many two; do launch "$side" idle >/dev/null; done
: >"$work/runs"
for run in $(seq "$runs"); do
  echo "== run $run of $runs (load $(one_minute_load))"
  for mode in taps idle; do
    for side in many two; do launch "$side" "$mode"; done
  done
done

{
  echo "Taps on the hero's heart as soon as the home page shows, $count liked against 2, $runs alternating runs"
  printf '%-6s %-5s %-18s %-18s %-18s %-18s %-18s %-18s %-12s %s\n' side mode "like saved ms" "like stall ms" \
    "unlike saved ms" "unlike stall ms" "playlist saved ms" "playlist stall ms" "list read" "load"
  for mode in taps idle; do
    for side in many two; do
      awk -v s="$side" -v m="$mode" '$1 == s && $2 == m' "$work/runs" >"$work/picked"
      [ -s "$work/picked" ] || continue
      line=$(printf '%-6s %-5s' "$side" "$mode")
      for column in 3 4 5 6 7 8; do
        if [ "$mode" = idle ] && [ $((column % 2)) -eq 1 ]; then
          line+=$(printf ' %-18s' -)
        else
          line+=$(printf ' %-18s' "$(column_stats "$work/picked" "$column")")
        fi
      done
      line+=$(printf ' %-12s' "$(awk '$9 == 0 { n++ } END { print n + 0 " of " NR }' "$work/picked")")
      line+=" $(awk '{ print $10 }' "$work/picked" | sort -g | sed -n '1p;$p' | tr '\n' ' ')"
      echo "$line"
    done
  done
  echo "saved: from the tap to its change committed and logged saved; stall: the GUI thread's longest, from the tap"
  echo "until then and 1.5 s on; idle: the same stretches with no tap; list read: the liked list was read at the first tap"
} | tee "$results/$name.txt"
