#!/usr/bin/env bash
# Builds both packages from the build folder, checks them with lintian, installs them with apt,
# runs the game from another folder, starts the services as their unit would and plays the start
# scene against them, then removes both and checks nothing of theirs is left.
# Usage: install_test.sh BUILD_DIR        (exit 77: skipped)
set -euo pipefail
build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing packages needs root"
for tool in cpack apt-get dpkg-shlibdeps flock python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# One install test at a time on a machine: dpkg has one lock and one set of installed files.
exec 9>/var/lock/sinkhole-package-test.lock
flock 9

work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  apt-get purge -y -q sinkhole sinkhole-services >/dev/null 2>&1 || true
  rm -rf "$work" /var/lib/sinkhole-services
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $*"; }

step "build the packages"
(cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
game_deb=$(ls "$work"/packages/sinkhole_*.deb)
services_deb=$(ls "$work"/packages/sinkhole-services_*.deb)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["appVersion"])' "$source_dir/game/settings.json")
for deb in "$game_deb" "$services_deb"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb does not carry version $version"
done
dpkg-deb -f "$game_deb" Depends | grep -q 'libsdl2' || fail "the game's dependencies were not computed from its libraries"

if command -v lintian >/dev/null; then
  step "lintian"
  lintian --fail-on error --tag-display-limit 0 "$game_deb" "$services_deb" || fail "lintian found errors"
fi

step "install"
apt-get purge -y -q sinkhole sinkhole-services >/dev/null 2>&1 || true
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$game_deb" "$services_deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
owned="$work/owned.txt"
dpkg -L sinkhole sinkhole-services | sort -u >"$owned"
for path in /usr/games/sinkhole /usr/share/games/sinkhole/settings.json /usr/bin/sinkhole-services \
            /usr/share/sinkhole-services /usr/lib/systemd/system/sinkhole-services.service \
            /usr/share/applications/com.sinkhole.game.desktop /usr/share/metainfo/com.sinkhole.game.metainfo.xml \
            /usr/share/icons/hicolor/48x48/apps/sinkhole.png /usr/share/man/man6/sinkhole.6.gz; do
  [ -e "$path" ] || fail "$path was not installed"
done

step "the game from another folder, finding its data without --game"
player="$work/player"
mkdir -p "$player/home"
cd "$work"
run_game() { env -u SINKHOLE_GAME_DIR HOME="$player/home" XDG_DATA_HOME="$player/data" "$@"; }
run_game /usr/games/sinkhole --headless --frames 60 >"$work/game.out" 2>&1 || { cat "$work/game.out"; fail "headless run"; }
# No display: one clear line (it plays on headless), not a crash.
set +e
run_game env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 /usr/games/sinkhole --seconds 1 >"$work/nodisplay.out" 2>&1
status=$?
set -e
[ "$status" -lt 128 ] && grep -q "no display" "$work/nodisplay.out" ||
  { cat "$work/nodisplay.out"; fail "no display gave status $status without saying so"; }

step "the services as their unit starts them"
unit=/usr/lib/systemd/system/sinkhole-services.service
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" 2>&1 | tee "$work/verify.out"
  # Its manual page is looked up with man, which a minimal machine may not have.
  ! grep -i "sinkhole-services.service:" "$work/verify.out" | grep -vq "Command 'man " ||
    fail "systemd-analyze verify reported the unit"
fi
grep -q '^DynamicUser=yes' "$unit" || fail "the unit does not run as a dynamic user"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
case "$exec_start" in *"--listen 127.0.0.1"*) ;; *) fail "the unit does not listen on loopback" ;; esac
# A dynamic user is an unprivileged one: nobody stands in for it, with the unit's state folder.
install -d -o nobody -g nogroup -m 0755 /var/lib/sinkhole-services
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The unit's own command line, on a free port instead of its default (a later --port wins).
read -r -a argv <<<"$exec_start"
setpriv --reuid=nobody --regid=nogroup --clear-groups "${argv[@]}" --port "$port" >"$work/services.out" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/services.out" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/services.out"; fail "the services did not start"; }
  sleep 0.1
done
grep -q "listening on" "$work/services.out" || fail "the services did not say where they listen"

step "a headless start scene against them"
base="http://127.0.0.1:$port"
run_game env SINKHOLE_STATSURL="$base" SINKHOLE_CONFIGURL="$base" SINKHOLE_ADLISTURL="$base" \
  SINKHOLE_IPECHOURL="$base/ip" SINKHOLE_GEOURL="$base/geo" SINKHOLE_ADSERVERURL="$base" \
  SINKHOLE_STOREURL="$base/store/com.sinkhole.game" \
  /usr/games/sinkhole --headless --scene 0 --seconds 6 --log "$work/start.log" >"$work/start.out" 2>&1 ||
  { cat "$work/start.out"; fail "start scene"; }
kill "$service_pid"
wait "$service_pid" || fail "the services did not stop cleanly on SIGTERM"
service_pid=""
/usr/bin/sinkhole-services events --db /var/lib/sinkhole-services/events.db >"$work/events.jsonl"
count=$(wc -l <"$work/events.jsonl")
[ "$count" -gt 0 ] || { cat "$work/services.out"; fail "no event was stored"; }
echo "$count events stored"

step "remove"
apt-get purge -y -q sinkhole sinkhole-services >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
left=""
while read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && left="$left $path"
  case "$path" in /usr/share/games/sinkhole|/usr/share/sinkhole-services|/etc/sinkhole-services|/usr/share/doc/sinkhole*)
    [ -e "$path" ] && left="$left $path" ;;
  esac
done <"$owned"
[ -z "$left" ] || fail "left after removal:$left"
echo "PASS"
