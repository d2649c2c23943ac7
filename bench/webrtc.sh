#!/usr/bin/env bash
# fizzmoot-media's WebRTC figures: CPU, forwarding delay and memory per viewer for 1, 10 and
# 100 viewers of our own (bench_webrtc), then Chromium's connection time and delay from the
# encoder to a decoded frame (tests/mediaserver/webrtc_browser_test.mjs).
# Usage: bench/webrtc.sh [BUILD_DIR]  (default: $FIZZMOOT_BUILD or build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${FIZZMOOT_BUILD:-$root/build}}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fizzmoot-media bench_webrtc -j2 >/dev/null
bin="$build/lib/fizzmoot/bin/fizzmoot-media"
echo "WebRTC viewers of live (standby loop, 1280x720 Main, 2.5 Mbit/s) on loopback:"
"$root/tests/netns.sh" "$build/bench/bench_webrtc" "$bin" | sed 's/^/  /'
echo "Chromium (WHEP over UDP and ICE-TCP, a WHIP voice):"
"$root/tests/netns.sh" node "$root/tests/mediaserver/webrtc_browser_test.mjs" "$bin" |
  grep -E '(connected|decoded|encoder|call:|FAIL)' | sed 's/^/  /'
