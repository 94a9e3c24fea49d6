#!/usr/bin/env bash
# Kiroa's footprint next to the floor (an empty 200 × 200 frameless Qt window), in interleaved
# rounds, each program on an X server of its own so that the server's work is told apart too.
#
#   bench/footprint.sh [build folder, default build-release] [rounds, default 6] [seconds, default 65]
#
# Each round starts both programs one after the other (the order alternates between rounds),
# measures the time from the launch to the window being mapped, then samples both every second
# while nothing touches the pointer: resident memory (VmRSS) and CPU time, the sum over all
# threads of /proc/<pid>/task/*/schedstat, which counts nanoseconds on a CPU and so stays
# meaningful on a loaded machine. A second in which the mascot window's x changed counts as
# walking. The X servers' CPU is sampled the same way. Runs longer than five minutes also report
# her CPU over the first five and at rest after them (the idle greeting opens her bubble at five
# minutes without pointer motion), also from 330 s on, once the greeting has settled. Per-second samples go to
# $FOOTPRINT_SAMPLES when set. Display numbers: $FOOTPRINT_DISPLAYS (two numbers, e.g. "80 81"),
# else the X server picks free ones. $FOOTPRINT_KIROA names her executable when it is not the
# build folder's (a copy under another name is out of reach of a "pkill kiroa" elsewhere on the
# machine). Needs Xvfb, xwininfo and xdotool.
#
# With FOOTPRINT_CHAT=1 she is talked to during each round instead, against a scripted gateway,
# and shows her expressions (see footprint-chat.sh; needs the scripted-gateway target built).
# Either way each round ends with the peak resident memory of both programs (VmHWM, which also
# catches what falls between the samples).
set -euo pipefail

build=${1:-build-release}
rounds=${2:-6}
seconds=${3:-65}
kiroa=${FOOTPRINT_KIROA:-$build/src/app/kiroa}
floor=$build/bench/footprint_floor
for program in "$kiroa" "$floor"; do
  [ -x "$program" ] || { echo "no executable at $program (configure with -DKIROA_BUILD_BENCHMARKS=ON)" >&2; exit 1; }
done
read -r -a fixed_displays <<<"${FOOTPRINT_DISPLAYS:-}"
chat=${FOOTPRINT_CHAT:-0}
# shellcheck source=bench/footprint-chat.sh
[ "$chat" = 1 ] && source "$(dirname "$0")/footprint-chat.sh"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
samples=${FOOTPRINT_SAMPLES:-$work/samples.tsv}
printf 'round\tprogram\tsecond\tcpu_ns\trss_kb\tx\tserver_cpu_ns\n' >"$samples"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# Starts an X server; prints its pid and display. Fails when it does not come up (the display
# number is taken).
start_server() {
  local index=$1
  local fd_file="$work/display$index" pid display
  if [ "${#fixed_displays[@]}" -ge 2 ]; then
    display=":${fixed_displays[$index]}"
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp 2>"$work/server$index.err" &
    pid=$!
    # A loaded machine may take seconds to bring it up.
    for _ in $(seq 100); do
      DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
  else
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" 2>"$work/server$index.err" &
    pid=$!
    for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
    display=":$(cat "$fd_file")"
  fi
  kill -0 "$pid" 2>/dev/null || { echo "Xvfb did not start on $display" >&2; return 1; }
  echo "$pid $display"
}

# "%.0f": mawk's "%d" stops at 2^31, which is 2.1 s of CPU time in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
rss_kb() { awk '/VmRSS/ { print $2 }' /proc/"$1"/status 2>/dev/null || echo 0; }
hwm_kb() { awk '/VmHWM/ { print $2 }' /proc/"$1"/status 2>/dev/null || echo 0; }

# Launches $2 on display $3 with window title $4; prints its pid and the milliseconds to mapped.
launch() {
  local name=$1 program=$2 display=$3 title=$4
  local home="$work/home-$name-$round"
  mkdir -p "$home"
  local start ready
  start=$(date +%s%N)
  DISPLAY=$display HOME=$home "$program" >/dev/null 2>"$work/$name-$round.err" &
  local pid=$!
  until DISPLAY=$display xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
    kill -0 "$pid" 2>/dev/null || { echo "$name ended early:" >&2; tail -5 "$work/$name-$round.err" >&2; exit 1; }
    sleep 0.002
  done
  ready=$(date +%s%N)
  echo "$pid $(( (ready - start) / 1000000 ))"
}

# Ends the run when the program or X server $2 has ended, with what it last wrote ($3).
check_alive() {
  kill -0 "$2" 2>/dev/null && return 0
  echo "$1 ended in round $round at second $second:" >&2
  tail -5 "$3" >&2
  exit 1
}

echo "footprint: $rounds rounds of $seconds s$([ "$chat" = 1 ] && echo ", $chats chats each"); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
# One X server per program for the whole run: a display given up between rounds may be taken.
start_server 0 >"$work/server0" && read -r floor_server floor_display <"$work/server0"
start_server 1 >"$work/server1" && read -r kiroa_server kiroa_display <"$work/server1"
servers=("$floor_server" "$kiroa_server")
pids=("${servers[@]}")
for round in $(seq "$rounds"); do
  gateway=()
  if [ "$chat" = 1 ]; then
    gateway=("$(start_chat_gateway "$work/home-kiroa-$round")")
    pids+=("${gateway[@]}")
  fi
  if [ $(( round % 2 )) -eq 1 ]; then
    read -r floor_pid floor_ms < <(launch floor "$floor" "$floor_display" "Footprint Floor")
    read -r kiroa_pid kiroa_ms < <(launch kiroa "$kiroa" "$kiroa_display" "Kiroa Mascot")
  else
    read -r kiroa_pid kiroa_ms < <(launch kiroa "$kiroa" "$kiroa_display" "Kiroa Mascot")
    read -r floor_pid floor_ms < <(launch floor "$floor" "$floor_display" "Footprint Floor")
  fi
  pids=("${servers[@]}" "$floor_pid" "$kiroa_pid" "${gateway[@]}")
  mascot=$(DISPLAY=$kiroa_display xdotool search --name "Kiroa Mascot" | head -1)
  printf '%s\tfloor\tmapped_ms\t%s\n%s\tkiroa\tmapped_ms\t%s\n' "$round" "$floor_ms" "$round" "$kiroa_ms" \
    >>"$work/rounds.tsv"
  sent=0
  begin=$(date +%s%N)
  for second in $(seq 0 "$seconds"); do
    # Sleep to the next whole second since the start, so that sampling work does not drift.
    now=$(date +%s%N)
    wait_ns=$(( begin + second * 1000000000 - now ))
    [ "$wait_ns" -gt 0 ] && sleep "$(awk -v n="$wait_ns" 'BEGIN { printf "%.3f", n / 1e9 }')"
    check_alive "the floor's X server" "$floor_server" "$work/server0.err"
    check_alive "her X server" "$kiroa_server" "$work/server1.err"
    check_alive floor "$floor_pid" "$work/floor-$round.err"
    check_alive kiroa "$kiroa_pid" "$work/kiroa-$round.err"
    # A query that fails now and then leaves the position unknown for this second.
    x=$({ DISPLAY=$kiroa_display xdotool getwindowgeometry "$mascot" 2>/dev/null || true; } |
      awk -F'[ ,]+' '/Position/ { print $3 }')
    printf '%s\tfloor\t%s\t%s\t%s\t-\t%s\n' "$round" "$second" "$(cpu_ns "$floor_pid")" \
      "$(rss_kb "$floor_pid")" "$(cpu_ns "$floor_server")" >>"$samples"
    printf '%s\tkiroa\t%s\t%s\t%s\t%s\t%s\n' "$round" "$second" "$(cpu_ns "$kiroa_pid")" \
      "$(rss_kb "$kiroa_pid")" "${x:--}" "$(cpu_ns "$kiroa_server")" >>"$samples"
    [ "$chat" = 1 ] && chat_step "$kiroa_display" "$mascot" "$second"
  done
  printf '%s\tfloor\thwm_kb\t%s\n%s\tkiroa\thwm_kb\t%s\n' "$round" "$(hwm_kb "$floor_pid")" "$round" \
    "$(hwm_kb "$kiroa_pid")" >>"$work/rounds.tsv"
  for pid in "$floor_pid" "$kiroa_pid" "${gateway[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "$floor_pid" "$kiroa_pid" "${gateway[@]}" 2>/dev/null || true
  [ "$chat" = 1 ] && chat_summary "$round" "$work/home-kiroa-$round" "$sent" >>"$work/chats.txt"
  pids=("${servers[@]}")
  sleep 1
done

# Per round, then the median of the rounds. CPU shares are of one core.
awk -F'\t' -v seconds="$seconds" '
  FILENAME ~ /rounds/ { if ($3 == "hwm_kb") hwm[$1, $2] = $4; else mapped[$1, $2] = $4; next }
  FNR == 1 { next }
  {
    r = $1; p = $2; s = $3 + 0
    rounds[r] = 1
    if (s == 5) rss5[r, p] = $5
    if ($5 > peak[r, p]) peak[r, p] = $5
    last_rss[r, p] = $5
    if (s == 0) { cpu0[r, p] = $4; srv0[r, p] = $7 }
    if (s == seconds) { cpu_end[r, p] = $4; srv_end[r, p] = $7 }
    if (s == 300) cpu300[r, p] = $4
    if (p == "kiroa" && s > 0) {
      dc = $4 - prev_cpu[r]; ds = $7 - prev_srv[r]
      walking = ($6 != "-" && prev_x[r] != "-" && $6 != prev_x[r])
      if (walking) { walk_s[r]++; walk_cpu[r] += dc; walk_srv[r] += ds }
      else { rest_s[r]++; rest_cpu[r] += dc; rest_srv[r] += ds }
      if (!walking && s > 300) { late_s[r]++; late_cpu[r] += dc }
      if (!walking && s > 330) { settled_s[r]++; settled_cpu[r] += dc }
    }
    if (p == "kiroa") { prev_cpu[r] = $4; prev_srv[r] = $7; prev_x[r] = $6 }
  }
  function share(ns, secs) { return secs > 0 ? 100 * ns / 1e9 / secs : 0 }
  function median(values, n,    i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  END {
    printf "%-5s %9s %9s %6s | %8s %8s %8s | %8s %8s | %8s %8s %8s %8s | %6s\n",
      "round", "map floor", "map kiroa", "ratio", "rss5 fl", "rss5 ki", "+MB", "peak fl", "peak ki",
      "cpu fl%", "cpu ki%", "walk ki%", "rest ki%", "walk s"
    n = 0
    for (r in rounds) order[++n] = r + 0
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (order[j] < order[i]) { t = order[i]; order[i] = order[j]; order[j] = t }
    for (i = 1; i <= n; i++) {
      r = order[i]
      mf = mapped[r, "floor"]; mk = mapped[r, "kiroa"]
      cf = share(cpu_end[r, "floor"] - cpu0[r, "floor"], seconds)
      ck = share(cpu_end[r, "kiroa"] - cpu0[r, "kiroa"], seconds)
      cw = share(walk_cpu[r], walk_s[r]); cr = share(rest_cpu[r], rest_s[r])
      sw = share(walk_srv[r], walk_s[r]); sr = share(rest_srv[r], rest_s[r])
      sf = share(srv_end[r, "floor"] - srv0[r, "floor"], seconds)
      printf "%-5d %9d %9d %6.2f | %8.1f %8.1f %8.1f | %8.1f %8.1f | %8.3f %8.3f %8.3f %8.3f | %6d   X: floor %.3f%%, kiroa walking %.3f%% rest %.3f%%\n",
        r, mf, mk, mk / mf, rss5[r, "floor"] / 1024, rss5[r, "kiroa"] / 1024,
        (rss5[r, "kiroa"] - rss5[r, "floor"]) / 1024, peak[r, "floor"] / 1024, peak[r, "kiroa"] / 1024,
        cf, ck, cw, cr, walk_s[r], sf, sw, sr
      if (seconds > 300)
        printf "      first five minutes kiroa %.3f %% (target <= 0.4); at rest after them %.3f %% over %d s, settled (from 330 s) %.3f %% over %d s (target <= 0.1)\n",
          share(cpu300[r, "kiroa"] - cpu0[r, "kiroa"], 300), share(late_cpu[r], late_s[r]), late_s[r],
          share(settled_cpu[r], settled_s[r]), settled_s[r]
      m_hwm[i] = (hwm[r, "kiroa"] - hwm[r, "floor"]) / 1024
      printf "      peak resident (VmHWM) floor %.1f MB, kiroa %.1f MB: floor + %.1f MB (target <= 20)\n",
        hwm[r, "floor"] / 1024, hwm[r, "kiroa"] / 1024, m_hwm[i]
      m_ratio[i] = mk / mf; m_floor[i] = mf; m_kiroa[i] = mk
      m_rss[i] = (rss5[r, "kiroa"] - rss5[r, "floor"]) / 1024
      m_peak[i] = (peak[r, "kiroa"] - peak[r, "floor"]) / 1024
      m_cpu[i] = ck; m_cpuf[i] = cf; m_rest[i] = cr
      if (walk_s[r] > 0) { w++; m_walk[w] = cw }
    }
    printf "median: start to mapped floor %d ms, kiroa %d ms, ratio %.2f (target <= 1.5)\n",
      median(m_floor, n), median(m_kiroa, n), median(m_ratio, n)
    printf "median: resident at 5 s floor + %.1f MB (target <= 15); peak floor + %.1f MB sampled, + %.1f MB VmHWM (target <= 20)\n",
      median(m_rss, n), median(m_peak, n), median(m_hwm, n)
    printf "median: CPU over the run kiroa %.3f %%, floor %.3f %%; kiroa at rest %.3f %%",
      median(m_cpu, n), median(m_cpuf, n), median(m_rest, n)
    if (w > 0) printf ", walking %.3f %% (target <= 1)", median(m_walk, w)
    printf "\n"
  }' "$work/rounds.tsv" "$samples"
[ "$chat" = 1 ] && cat "$work/chats.txt"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
