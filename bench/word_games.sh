#!/usr/bin/env bash
# The word games' figures: a Tiles check and score, a Word Grid trace on the worst grid the
# dice allow, a Bingo deal from a two-hour film's subtitles, idle ticks and memory per session,
# then a Tiles play to the views of 100 guests over sockets beside a chat line to them all (in a
# network namespace of its own).
# Usage: bench/word_games.sh [build folder] (default: build). Builds what it runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FIZZMOOT_BUILD:-$root/build}}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
nice -n 19 ninja -C "$build" -j2 bench_word_games web_test_host >/dev/null
echo "== the word games without sockets"
"$build/bench/bench_word_games"
echo "== a Tiles play over sockets"
"$root/tests/netns.sh" node "$root/bench/word_games_bench.mjs" "$build/tests/web_test_host"
