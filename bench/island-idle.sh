#!/usr/bin/env bash
# CPU used by the collapsed island under a private Xvfb: with the pointer at rest, and with the
# pointer moving about the desktop (below the island, so it stays collapsed and the eyes follow).
#
#   bench/island-idle.sh [path/to/kiroa] [seconds per measurement, default 60]
#
# CPU is user + system time of the process from /proc, as a share of one core; on a machine
# shared with other work this is the figure to compare, not wall time. Nothing talks to a
# gateway.
set -euo pipefail

kiroa=${1:-build-release/src/app/kiroa}
span=${2:-60}
[ -x "$kiroa" ] || { echo "no kiroa executable at $kiroa" >&2; exit 1; }

source "$(dirname "$0")/private-desktop.sh"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  stop_private_desktop
}
trap cleanup EXIT

xdotool mousemove 200 900
KIROA_START_ISLAND=1 "$kiroa" >/dev/null 2>&1 &
app=$!
until xwininfo -name "Kiroa Island" 2>/dev/null | grep -q IsViewable; do
  kill -0 "$app" 2>/dev/null || { echo "kiroa ended early" >&2; exit 1; }
  sleep 0.01
done
# Past the start-up work and the fade-in.
sleep 3

ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)

# Prints the CPU share used over $span seconds, labelled $1, while `$2` runs.
measure() {
  local before after
  before=$(ticks)
  "$2"
  after=$(ticks)
  awk -v t=$(( after - before )) -v hz="$hz" -v s="$span" -v label="$1" \
    'BEGIN { printf "collapsed island, %s, over %d s: %.3f %% of one core (%d ticks)\n", label, s, 100 * t / hz / s, t }'
}

rest() { sleep "$span"; }
# Sweeps the pointer across the lower screen, a step ten times a second, as a mouse moves it
# (relative XTEST motion: an absolute move warps the pointer, which sends no raw motion events).
move() {
  local end=$(( SECONDS + span )) x=200 dx=37
  while [ "$SECONDS" -lt "$end" ]; do
    xdotool mousemove_relative -- "$dx" 0
    x=$(( x + dx ))
    if [ "$x" -gt 1800 ] || [ "$x" -lt 100 ]; then dx=$(( -dx )); fi
    sleep 0.1
  done
}

measure "pointer at rest" rest
measure "pointer moving" move
geometry=$(xwininfo -name "Kiroa Island" | awk '/Width|Height/ { printf "%s ", $2 }')
echo "island size at the end (w h): $geometry"
