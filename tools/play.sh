#!/usr/bin/env bash
# Starts the local services stand-in, then the game; stops the services when the game ends.
# The terminal gets a short summary (where the logs, the dashboard and the data folder are);
# the game's log and anything it or a browser it opens prints go to files beside the services'.
# Usage: tools/play.sh BUILD_DIR [sinkhole args...]
set -uo pipefail
BUILD=$1; shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}/sinkhole-services
mkdir -p "$DATA_HOME"

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT INT TERM

if [ -x "$BUILD/server/sinkhole-services" ]; then
  port=$(sed -n 's/.*"statsUrl": *"http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$ROOT/game/settings.json")
  "$BUILD/server/sinkhole-services" serve --port "${port:-8765}" --data "$ROOT/server/data" \
      --db "$DATA_HOME/events.db" --settings "$ROOT/game/settings.json" >"$DATA_HOME/services.log" 2>&1 &
  server_pid=$!
  echo "services:  http://127.0.0.1:${port:-8765} (log $DATA_HOME/services.log, events $DATA_HOME/events.db)"
  echo "dashboard: http://127.0.0.1:${port:-8765}/dashboard"
fi

# The game's own data folder, unless the arguments name one.
data_dir=${XDG_DATA_HOME:-$HOME/.local/share}/$(sed -n 's/.*"appId": *"\([^"]*\)".*/\1/p' "$ROOT/game/settings.json")
prev=""
for a in "$@"; do
  [ "$prev" = "--data-dir" ] && data_dir=$a
  prev=$a
done
game_log=$DATA_HOME/game.log
game_out=$DATA_HOME/game-output.log
echo "game log:  $game_log (other output: $game_out)"
echo "data:      $data_dir"

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: running the game headless for 10 seconds (set DISPLAY to play in a window)"
  args=(--headless "${args[@]}")
fi
rm -f "$game_log"
"$BUILD/app/sinkhole" --game "$ROOT/game" --log "$game_log" "${args[@]}" >"$game_out" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "the game ended with status $status:"
  tail -n 5 "$game_out"
fi
exit "$status"
