#!/usr/bin/env bash
# The job loop's round trip and the cost of publishing the view, for queues of 0, 10 and
# 1000 entries. Builds what it needs first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
"$root/build/bench/bench_app" 2>/dev/null
