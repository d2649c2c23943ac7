#!/usr/bin/env bash
# The guest service under 1,000 chat guests on loopback: how long one chat line takes to
# reach all of them, memory per connection, and requests per second of the guest page.
# Usage: bench/web.sh [build folder] (default: build). Builds the test host it serves with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FIZZMOOT_BUILD:-$root/build}}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" -j2 web_test_host >/dev/null
ulimit -n 8192 2>/dev/null || true
exec "$root/tests/netns.sh" node "$root/bench/web_bench.mjs" "$build/tests/web_test_host"
