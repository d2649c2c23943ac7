#!/usr/bin/env bash
# Runs a command in a private network namespace where only loopback is up, so that
# nothing a test starts can reach another machine.
set -euo pipefail
if [ "${FIZZMOOT_IN_NETNS:-}" = 1 ]; then exec "$@"; fi
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n env FIZZMOOT_IN_NETNS=1 sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare -r -n env FIZZMOOT_IN_NETNS=1 sh -c 'ip link set lo up && exec "$@"' sh "$@"
