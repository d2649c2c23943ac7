#!/usr/bin/env bash
# The native window under Xvfb, on a session bus of its own: without a display the
# program points at --browser; with one, a file dropped through the window's drop path
# becomes a row, a second launch hands its file to the first window, the kept window
# frame is restored and kept again at quit, and a screenshot of the screen is saved.
set -euo pipefail
bin=${FIZZMOOT_BIN:?FIZZMOOT_BIN names the program}
testing=${FIZZMOOT_TESTING:?FIZZMOOT_TESTING names the folder for the screenshot}
# Software GL: the web view's helper processes would otherwise keep a shader cache.
export MESA_SHADER_CACHE_DISABLE=true
work=$(mktemp -d "${TMPDIR:-/tmp}/fz-gtk-window-XXXXXX")
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The web view's helper processes may still be writing their caches for a moment.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" || true; }
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in out.txt err.txt; do
    [ -f "$work/$f" ] && { echo "--- $f" >&2; tail -c 4000 "$work/$f" >&2; }
  done
  exit 1
}

# Waits for a command to succeed: up to WAIT_TENTHS tenths of a second (30 s).
wait_for() {
  local what=$1; shift
  for _ in $(seq "${WAIT_TENTHS:-300}"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# Without a display there is no window, and the message names the browser shell.
if env -u DISPLAY -u WAYLAND_DISPLAY "$bin" >"$work/nodisplay.txt" 2>&1; then
  fail "started without a display"
fi
grep -q -- '--browser' "$work/nodisplay.txt" || fail "no hint at --browser: $(cat "$work/nodisplay.txt")"
if env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --has-window; then fail "--has-window without a display"; fi
status=0
"$bin" --port 5 "$work/none.md" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--port without --browser ended with status $status"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
"$bin" --has-window || fail "--has-window refused the Xvfb display"

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
pids+=($!)
wait_for "the session bus" test -s "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Fizzmoot"
frame="$XDG_CONFIG_HOME/Fizzmoot/window-frame.json"
echo '{"x": 30, "y": 40, "width": 600, "height": 700, "maximized": false}' >"$frame"
printf '# Notes\n' >"$work/notes.md"
printf '# Second\n' >"$work/second.md"

"$bin" --test-drop "$work/notes.md" >"$work/out.txt" 2>"$work/err.txt" &
window=$!
pids+=("$window")
# The first draw starts the web view's processes and compiles its shaders in software: on a
# busy machine that alone may take half a minute.
WAIT_TENTHS=900 wait_for "the first drawn view" grep -q '^Rendered$' "$work/out.txt"
wait_for "the dropped file's row" grep -q '^Event: view .*"title":"Notes"' "$work/out.txt"

# A second copy only hands its file over and ends.
timeout 30 "$bin" "$work/second.md" >"$work/second.txt" 2>&1 || fail "the second launch failed: $(cat "$work/second.txt")"
wait_for "the handed-over file's row" grep -q '^Event: view .*"title":"Second"' "$work/out.txt"
kill -0 "$window" || fail "the first window ended"

# Drawing under Xvfb is done in software and may trail the page by a moment: the screen is
# taken again until the window shows more than a nearly blank picture.
mkdir -p "$testing"
shot="$testing/gtk_window.png"
drawn() {
  import -window root "$shot" && colours=$(identify -format '%k' "$shot") && [ "$colours" -gt 16 ]
}
colours=0
wait_for "a drawn window on the screen (last seen: $colours colours)" drawn
echo "Screenshot: $shot"

kill -TERM "$window"
status=0
wait "$window" || status=$?
[ "$status" -eq 0 ] || fail "the window ended with status $status after SIGTERM"
grep -q '"width":600' "$frame" && grep -q '"height":700' "$frame" ||
  fail "the kept frame changed: $(cat "$frame")"
echo "ok"
