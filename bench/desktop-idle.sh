#!/usr/bin/env bash
# Start-up time, resident memory and idle CPU of the desktop mascot under a private Xvfb.
#
#   bench/desktop-idle.sh [path/to/kiroa] [idle seconds, default 60]
#
# Start-up: from the launch to the mascot window being mapped (polled every few milliseconds).
# Memory: VmRSS two seconds after the window maps, and again at the end. CPU: user + system time
# with the bubble closed, as a share of one core, twice: over the first idle period, when she
# still strolls now and then (each sprite is also decoded the first time it shows), and over the
# same length at rest, after five minutes without interaction, when she no longer strolls. The
# pointer is nudged every twenty seconds, as a user at work would, so the away-from-the-mouse
# greeting does not open the bubble. Nothing talks to a gateway.
set -euo pipefail

kiroa=${1:-build-release/src/app/kiroa}
idle=${2:-60}
[ -x "$kiroa" ] || { echo "no kiroa executable at $kiroa" >&2; exit 1; }

source "$(dirname "$0")/private-desktop.sh"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  stop_private_desktop
}
trap cleanup EXIT

mapped() { xwininfo -name "Kiroa Mascot" 2>/dev/null | grep -q IsViewable; }

start=$(date +%s%N)
"$kiroa" >/dev/null 2>&1 &
app=$!
until mapped; do
  kill -0 "$app" 2>/dev/null || { echo "kiroa ended early" >&2; exit 1; }
  sleep 0.002
done
ready=$(date +%s%N)
echo "start-up to mascot window mapped: $(( (ready - start) / 1000000 )) ms"

resident() { awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$app/status"; }
sleep 2
echo "resident memory: $(resident)"

ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)

# Sleeps $1 seconds while the pointer wanders over the desktop, away from the mascot.
idle_for() {
  local left=$1 step
  while [ "$left" -gt 0 ]; do
    step=$(( left < 20 ? left : 20 ))
    xdotool mousemove $(( RANDOM % 800 + 100 )) $(( RANDOM % 500 + 100 ))
    sleep "$step"
    left=$(( left - step ))
  done
}

# Prints the CPU share used over $2 idle seconds, labelled $1.
measure() {
  local before after
  before=$(ticks)
  idle_for "$2"
  after=$(ticks)
  awk -v t=$(( after - before )) -v hz="$hz" -v s="$2" -v label="$1" \
    'BEGIN { printf "idle CPU, %s, over %d s: %.3f %% of one core (%d ticks)\n", label, s, 100 * t / hz / s, t }'
}

measure "first minutes (strolls)" "$idle"
idle_for $(( 310 - idle ))
measure "at rest (no strolls)" "$idle"
echo "resident memory at the end: $(resident)"
