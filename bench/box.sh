#!/usr/bin/env bash
# Extra start time of a boxed ffmpeg ("ffmpeg -version") against an unboxed one, as the
# median of N runs each, and the same for /bin/true, which shows the box's own cost; then the
# round trip of a Mac call and of a tell to a boxed site process.
#   bench/box.sh [runs]   (BUILD=<build folder>, default ./build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-${FIZZMOOT_BUILD:-$root/build}}
runs=${1:-50}
cmake --build "$build" --target bench_box bench_site -- -j2 >/dev/null
"$build/bench/bench_box" "$runs" "$(type -P ffmpeg)" -hide_banner -version
echo
"$build/bench/bench_box" "$runs" "$(type -P true)"
echo
"$root/tests/netns.sh" "$build/bench/bench_site"
