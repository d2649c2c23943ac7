#!/usr/bin/env bash
# The activities' figures: a vote to every guest's view over sockets beside a chat line (200
# guests on loopback, in a network namespace), votes per second through one session, the
# processor time of idle sessions, the party file's writes under load, and the dictionary.
# Usage: bench/apps.sh [build folder] (default: build). Builds what it runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
targets="web_test_host bench_apps"
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^bench_words:'; then
  targets="$targets bench_words"
fi
nice -n 19 ninja -C "$build" -j2 $targets >/dev/null
echo "== a poll over sockets"
"$root/tests/netns.sh" node "$root/bench/apps_bench.mjs" "$build/tests/web_test_host"
echo "== sessions without sockets"
"$build/bench/bench_apps"
if [ -x "$build/bench/bench_words" ]; then
  echo "== the dictionary"
  "$build/bench/bench_words"
fi
