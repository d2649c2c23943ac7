#!/usr/bin/env bash
# The shared document's route beside nginx, memory while many read a huge file, and the time
# from a guest's turn to every guest's page: the figures of bench_documents. Builds what it
# needs first; runs in a network namespace of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"
bash "$root/scripts/build.sh" "$build" bench_documents >/dev/null
bash "$root/tests/netns.sh" "$build/bench/bench_documents" 2>/dev/null
