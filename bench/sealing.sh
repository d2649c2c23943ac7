#!/usr/bin/env bash
# The sealed party file's figures: the cipher beside AES-256-XTS, the key derivation, and
# saves to a sealed party against a plain one.
#   bench/sealing.sh   (FIZZMOOT_BUILD=<build folder>, default ./build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FIZZMOOT_BUILD:-$root/build}
bash "$root/scripts/build.sh" "$build" bench_sealing >/dev/null
"$build/bench/bench_sealing"
