#!/usr/bin/env bash
# Start-up time, resident memory and idle CPU of the desktop mascot under a private Xvfb.
#
#   bench/desktop-idle.sh [path/to/kiroa] [idle seconds, default 60]
#
# Start-up: from the launch to the mascot window being mapped (polled every few milliseconds).
# Memory: VmRSS two seconds after the window maps. CPU: user + system time over the idle period
# with the bubble closed, as a share of one core. Nothing talks to a gateway.
set -euo pipefail

kiroa=${1:-build-release/src/app/kiroa}
idle=${2:-60}
[ -x "$kiroa" ] || { echo "no kiroa executable at $kiroa" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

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

sleep 2
echo "resident memory: $(awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$app/status")"

ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$idle"
after=$(ticks)
awk -v t=$(( after - before )) -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "idle CPU over %d s: %.3f %% of one core (%d ticks)\n", s, 100 * t / hz / s, t }'
