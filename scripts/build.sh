#!/usr/bin/env bash
# Configures and builds one tree.
# Usage: build.sh [BUILD_DIR [TARGET [extra cmake arguments...]]]  (TARGET "all" builds everything)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
target="${2:-all}"
shift 2 || shift $# || true
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" --target "$target" -j "$(nproc)"
