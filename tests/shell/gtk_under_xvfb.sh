#!/usr/bin/env bash
# Runs a command with an Xvfb display and a session bus of its own.
set -euo pipefail
# Software GL: the web view's helper processes would otherwise keep a shader cache.
export MESA_SHADER_CACHE_DISABLE=true
work=$(mktemp -d "${TMPDIR:-/tmp}/fz-xvfb-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" || true; }
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 300); do
  [ -s "$work/display" ] && [ -s "$work/bus" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
unset WAYLAND_DISPLAY
export HOME="$work/home" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME"
"$@"
