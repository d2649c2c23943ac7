#!/usr/bin/env bash
# The social activities' figures: every view of 16-player Werewolf and 12-player Spies with 200
# watchers, idle ticks, saving 500 Stickies items and the reel's deck of 500 pages; then a poll
# vote to the views of 500 guests over sockets beside a chat line to them all (in a network
# namespace of its own).
# Usage: bench/social.sh [build folder] (default: build). Builds what it runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FIZZMOOT_BUILD:-$root/build}}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
nice -n 19 ninja -C "$build" -j2 bench_social web_test_host >/dev/null
echo "== the social activities without sockets"
"$build/bench/bench_social"
echo "== a poll vote over sockets"
"$root/tests/netns.sh" node "$root/bench/social_bench.mjs" "$build/tests/web_test_host"
