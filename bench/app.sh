#!/usr/bin/env bash
# The job loop's round trip and the cost of publishing the view, for queues of 0, 10 and
# 1000 entries. Builds what it needs first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"
bash "$root/scripts/build.sh" "$build" >/dev/null
"$build/bench/bench_app" 2>/dev/null
