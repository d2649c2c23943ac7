#!/usr/bin/env bash
# The picture store, the picture routes, frame grabs and the drawing wall: the figures of
# bench_pictures. Builds what it needs first; runs in a network namespace of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"
bash "$root/scripts/build.sh" "$build" bench_pictures >/dev/null
bash "$root/tests/netns.sh" "$build/bench/bench_pictures" 2>/dev/null
