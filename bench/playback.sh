#!/usr/bin/env bash
# How fast the stream reaches guests, and how fast the encoder runs at the default settings.
#  1. From starting the countdown card (and then the movie) to the media server holding the
#     publisher and listing its first HLS part (inside a private network namespace).
#  2. The encoder's speed for a 720p30 movie with the default bit rate and preset: it must
#     stay at or above 1.0x (real time) to keep a party going.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"
bash "$root/scripts/build.sh" "$build" all >/dev/null
"$root/tests/netns.sh" "$build/bench/bench_playback" 2>/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 \
  -f lavfi -i sine=duration=20 -c:v libx264 -preset ultrafast -c:a aac -shortest "$work/in.mp4"
ffmpeg -nostdin -hide_banner -i "$work/in.mp4" -map 0:v:0 -map 0:a:0 \
  -vf "scale=1280:720:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1280:720:(ow-iw)/2:(oh-ih)/2,setsar=1" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -profile:v main -level 3.1 -bf 0 -tune zerolatency \
  -r 30 -g 30 -keyint_min 30 -sc_threshold 0 -b:v 2500k -maxrate 3000k -bufsize 5000k \
  -c:a libopus -b:a 128k -ac 2 -ar 48000 -f null - 2>&1 | tr '\r' '\n' | grep -o 'speed=[ 0-9.]*x' | tail -1 |
  sed 's/^/encoder, 720p30 at 2500k veryfast: /'
