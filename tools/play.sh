#!/usr/bin/env bash
# Starts the local services stand-in, then the game; stops the services when the game ends.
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
  echo "services: http://127.0.0.1:${port:-8765} (events in $DATA_HOME/events.db)"
  echo "dashboard: http://127.0.0.1:${port:-8765}/dashboard"
fi

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: running the game headless for 10 seconds (set DISPLAY to play in a window)"
  args=(--headless "${args[@]}")
fi
"$BUILD/app/sinkhole" --game "$ROOT/game" "${args[@]}"
