#!/usr/bin/env bash
# Time from start to the window page's first drawn view, in the native window (under
# Xvfb) and in the browser shell (with Chromium), in a private network namespace.
# Usage: bench/window.sh [build folder] [runs] (defaults: build, 5).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FIZZMOOT_BUILD:-$root/build}}"
runs="${2:-5}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j2 fizzmoot >/dev/null
exec "$root/tests/netns.sh" node "$root/bench/window_bench.mjs" "$build/bin/fizzmoot" "$runs"
