#!/usr/bin/env bash
# Installs what is missing, builds, and runs Fizzmoot: the window where there is a
# display, the browser shell otherwise. Arguments are passed on to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" all
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && "$root/build/bin/fizzmoot" --has-window 2>/dev/null; then
  exec "$root/build/bin/fizzmoot" "$@"
fi
exec "$root/build/bin/fizzmoot" --browser "$@"
