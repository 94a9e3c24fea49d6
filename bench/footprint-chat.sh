# shellcheck shell=bash
# Sourced by footprint.sh when FOOTPRINT_CHAT=1: a long day in which she is talked to.
#
# Each Kiroa round gets a scripted gateway of its own (tests/support/scripted-gateway, real HTTP
# on 127.0.0.1) and a configuration file in the round's home that points her at it. Every chat
# request is answered with her structured reply, the fourteen expressions in turn; the version
# query and transcriptions get plain answers. The driver talks to her $FOOTPRINT_CHATS times
# (default 12), spread over the run, the way a user does: a click on her (found where she has
# walked to), a short message typed into the bubble, Return, and the pointer moved away; another
# click on her closes the bubble once the reply is read. The round's line then says how many replies reached her chat log and which expressions they wore.
# Background requests (the context summary once the conversation outgrows the window, the memory
# notes) take their answer from the same queue, so a few expressions are skipped in a long run.
# In this mode the CPU "at rest" counts every second in which she does not walk, chats included.

# shellcheck disable=SC2154 # $build and $seconds are footprint.sh's
gateway_program=$build/tests/support/scripted-gateway
[ -x "$gateway_program" ] || { echo "no executable at $gateway_program (build the scripted-gateway target)" >&2; exit 1; }
chats=${FOOTPRINT_CHATS:-12}
chat_every=$(( (seconds - 40) / chats ))
[ "$chat_every" -ge 15 ] || { echo "$seconds s are too short for $chats chats (15 s each and 40 s more)" >&2; exit 1; }
expressions=(neutral happy excited love wink confused surprised troubled sad sleepy thinking music cheer working)

# The gateway's answer to a turn: the reply names its expression in brackets, so that the chat
# log tells which one she showed.
chat_reply() {
  printf '{"delay_ms":1200,"body":{"choices":[{"index":0,"message":{"role":"assistant","content":"{\\"reply\\":\\"[%s] きいてくれてありがとう！この顔、どうかな？\\",\\"emotion\\":\\"%s\\"}"}}]}}' \
    "$1" "$1"
}

# Starts the gateway for the home folder $1 and writes her configuration there; prints its pid.
start_chat_gateway() {
  local home=$1 replies=() name port
  mkdir -p "$home/gateway" "$home/.config/kiroa"
  for _ in 1 2 3 4; do
    for name in "${expressions[@]}"; do replies+=("$(chat_reply "$name")"); done
  done
  local IFS=,
  printf '{"token":"footprint-token","routes":{"/v1/chat/completions":[%s]},"fallback":{%s,%s,%s}}\n' \
    "${replies[*]}" "\"/v1/chat/completions\":$(chat_reply neutral)" \
    '"/v1/audio/transcriptions":{"body":{"text":"こんにちは"}}' \
    '"/version.php":{"body":{"version":"0","url":"http://127.0.0.1/"}}' >"$home/gateway/script.json"
  "$gateway_program" --script "$home/gateway/script.json" --record "$home/gateway/record.jsonl" \
    --port-file "$home/gateway/port.txt" >/dev/null 2>"$home/gateway/errors" &
  local pid=$!
  # A loaded machine (a build beside the run) may take seconds to start it.
  for _ in $(seq 500); do
    [ -s "$home/gateway/port.txt" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  port=$(cat "$home/gateway/port.txt" 2>/dev/null) || {
    echo "the scripted gateway did not start: $(tail -3 "$home/gateway/errors")" >&2
    exit 1
  }
  printf '{"gateway_base_url":"http://127.0.0.1:%s/v1","gateway_token":"footprint-token","voice_hotkey":"off"}\n' \
    "$port" >"$home/.config/kiroa/config.json"
  echo "$pid"
}

# Whether the window named $2 on display $1 is mapped.
viewable() { DISPLAY=$1 xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; }

# Waits up to three seconds for the bubble on display $1 to be shown ($2 = yes) or hidden (no).
wait_bubble() {
  for _ in $(seq 60); do
    if viewable "$1" "Kiroa Bubble"; then [ "$2" = yes ] && return 0; else [ "$2" = no ] && return 0; fi
    sleep 0.05
  done
  return 1
}

# Clicks her where she stands now (she may have walked since the last look).
click_mascot() {
  local display=$1 mascot=$2 x y
  read -r x y < <(DISPLAY=$display xdotool getwindowgeometry "$mascot" |
    awk -F'[ ,]+' '/Position/ { print $3, $4 }')
  DISPLAY=$display xdotool mousemove $(( x + 100 )) $(( y + 140 )) click 1
}

# Chat number $3 with her on display $1 (mascot window $2). A click on her toggles the bubble, so
# one still open from the chat before is closed first.
chat_once() {
  local display=$1 mascot=$2 number=$3
  if viewable "$display" "Kiroa Bubble"; then
    click_mascot "$display" "$mascot"
    wait_bubble "$display" no || true
  fi
  click_mascot "$display" "$mascot"
  if wait_bubble "$display" yes; then
    DISPLAY=$display xdotool type --delay 20 "hello kiroa $number"
    DISPLAY=$display xdotool key Return
  else
    echo "chat $number: her bubble did not open" >&2
  fi
  DISPLAY=$display xdotool mousemove 10 10
}

# What the driver does in second $3 of the run on display $1 (mascot window $2): it talks to her
# $chats times, the first after 20 s and the last at least 20 s before the end, and closes her
# bubble 12 s after each chat, the reply read, so that she may stroll again (she does not while
# it is open). Counts the chats in $sent.
chat_step() {
  local display=$1 mascot=$2 second=$3
  [ "$second" -ge 20 ] || return 0
  local step=$(( (second - 20) / chat_every )) into=$(( (second - 20) % chat_every ))
  [ "$step" -lt "$chats" ] || return 0
  if [ "$into" -eq 0 ]; then
    sent=$(( sent + 1 ))
    chat_once "$display" "$mascot" "$sent"
  elif [ "$into" -eq 12 ] && viewable "$display" "Kiroa Bubble"; then
    click_mascot "$display" "$mascot"
    DISPLAY=$display xdotool mousemove 10 10
  fi
  return 0
}

# One line on round $1's conversation in the home folder $2, after $3 chats.
chat_summary() {
  local round=$1 home=$2 sent=$3 record=$2/gateway/record.jsonl shown turns background
  shown=$(cat "$home"/.config/kiroa/chatlogs/*.json 2>/dev/null | grep -o '\[[a-z]*\]' | tr -d '[]' || true)
  turns=$(grep '"path":"/v1/chat/completions"' "$record" | grep -c mascot_reply || true)
  background=$(grep '"path":"/v1/chat/completions"' "$record" | grep -vc mascot_reply || true)
  printf 'round %s: chats sent %s, turn requests %s, background requests %s, replies delivered %s; expressions shown: %s (%s)\n' \
    "$round" "$sent" "$turns" "$background" "$(grep -c . <<<"$shown" || true)" \
    "$(sort -u <<<"$shown" | grep -c . || true)" "$(awk 'NF && !seen[$0]++' <<<"$shown" | paste -sd, - | sed 's/,/, /g')"
}
