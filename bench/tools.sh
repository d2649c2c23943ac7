#!/usr/bin/env bash
# The tools' figures (bench_tools): the reading route and pandoc's extra cost, the rewriter,
# Datasette's start, the data route beside `datasette serve`, the copy of a handed database
# and Python's memory. Builds what it needs first; runs in a network namespace of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"
bash "$root/scripts/build.sh" "$build" bench_tools >/dev/null
bash "$root/tests/netns.sh" "$build/bench/bench_tools" 2>/dev/null
