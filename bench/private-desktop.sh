# Sourced by the desktop benchmarks: a private Xvfb at 1920 × 1080 and a temporary home folder.
# Sets `work` (a temporary folder), `xvfb` (the server's process id), DISPLAY and HOME. The
# caller's EXIT trap should call stop_private_desktop.

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

stop_private_desktop() {
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
