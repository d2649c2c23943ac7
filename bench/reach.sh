#!/usr/bin/env bash
# The port mapper's figures against the fake router, beside Debian's natpmpc and upnpc
# (bench/debian-packages.txt). Everything runs behind a fake router in private network
# namespaces: nothing reaches a real network.
#   bench/reach.sh [runs]   (BUILD=<build folder>, default ./build); then the tunnel figures
#   with the stand-in cloudflared: the link after the registration, and STUN to srflx.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-${FIZZMOOT_BUILD:-$root/build}}
runs=${1:-9}
cmake --build "$build" --target bench_reach -- -j2 >/dev/null
FIZZMOOT_BUILD="$build" "$root/tests/support/router_netns.sh" "$build/bench/bench_reach" "$runs"
FIZZMOOT_BUILD="$build" "$root/tests/support/router_netns.sh" "$build/bench/bench_reach" tunnel
