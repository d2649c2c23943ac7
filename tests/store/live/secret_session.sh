#!/bin/sh
# Runs a command on a session bus of its own with an unlocked keyring daemon serving the
# Secret Service. The keyring's passcode goes to the daemon on its standard input only.
set -eu
if [ "${FIZZMOOT_SECRET_SESSION:-}" != 1 ]; then
  FIZZMOOT_SECRET_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
HOME=$(mktemp -d)
export HOME XDG_DATA_HOME="$HOME/.local/share"
trap 'rm -rf "$HOME"' EXIT
mkdir -p "$XDG_DATA_HOME/keyrings"
head -c 18 /dev/urandom | base64 |
  gnome-keyring-daemon --unlock --components=secrets >"$HOME/keyring.env"
"$@"
