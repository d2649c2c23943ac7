#!/usr/bin/env bash
# fizzmoot-media's figures: publish-to-part latency, hls.js latency in Chromium, CPU per HLS
# reader with one publisher and 50 readers, and memory at rest and under that load.
# Usage: bench/mediaserver.sh [BUILD_DIR]  (default: $FIZZMOOT_BUILD or build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FIZZMOOT_BUILD:-$root/build}}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fizzmoot-media -j2 >/dev/null
bin="$build/lib/fizzmoot/bin/fizzmoot-media"
"$root/tests/netns.sh" python3 "$root/bench/mediaserver_bench.py" "$bin"
echo "hls.js in Chromium (standby loop, a publisher arriving and leaving):"
"$root/tests/netns.sh" node "$root/tests/mediaserver/hls_browser_test.mjs" "$bin" |
  grep -E '^(hls.js latency|standby|live|FAIL)' | sed 's/^/  /'
