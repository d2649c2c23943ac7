#!/usr/bin/env bash
# Runs a command in a private network namespace that has a home router of its own: a veth
# pair to a second private namespace, 192.0.2.2/24 on this side and 192.0.2.1 on the
# router's, with the default route through it. Nothing here can reach a real network.
# The command finds the router's namespace as the process FIZZMOOT_ROUTER_NS and starts
# the fake router there (nsenter -t "$FIZZMOOT_ROUTER_NS" -n tests/support/fake_router.py).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${FIZZMOOT_IN_NETNS:-}" != 1 ]; then
  exec "$here/../netns.sh" "$0" "$@"
fi

# Only loopback may exist before we add ours: proof that this is not the machine's network.
others="$(ip -o link show | awk -F': ' '{print $2}' | grep -v '^lo$' || true)"
if [ -n "$others" ]; then
  echo "router_netns: not in a fresh network namespace (found: $others)" >&2
  exit 1
fi

unshare -n sleep infinity &
router=$!
trap 'kill "$router" 2>/dev/null || true' EXIT
# The sleeper's namespace exists once its unshare has executed sleep.
for _ in $(seq 100); do
  if [ "$(readlink "/proc/$router/ns/net")" != "$(readlink /proc/self/ns/net)" ] &&
     [ "$(readlink "/proc/$router/exe")" = "$(readlink -f "$(command -v sleep)")" ]; then
    break
  fi
  sleep 0.02
done

ip link add fzlan0 type veth peer name fzrouter0
ip link set fzrouter0 netns "$router"
ip addr add 192.0.2.2/24 dev fzlan0
ip link set fzlan0 up
nsenter -t "$router" -n sh -c \
  'ip link set lo up && ip addr add 192.0.2.1/24 dev fzrouter0 && ip link set fzrouter0 up'
ip route add default via 192.0.2.1 dev fzlan0

# The one default route must lead to the fake router (192.0.2.1 is 010200C0 in the kernel's
# little-endian hex), and nothing else may be routed.
defaults="$(awk 'NR > 1 && $2 == "00000000" {print $1 ":" $3}' /proc/net/route)"
if [ "$defaults" != "fzlan0:010200C0" ]; then
  echo "router_netns: unexpected default route: ${defaults:-none}" >&2
  exit 1
fi

export FIZZMOOT_ROUTER_NS="$router"
"$@"
