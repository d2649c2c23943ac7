#!/usr/bin/env bash
# Installs what the build, the program and the tests need, when it is missing:
# Debian packages through apt, the npm packages of package.json, and the Python
# packages of python-requirements.txt in a virtual environment inside the build tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FIZZMOOT_BUILD:-$root/build}"

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

wanted=$(grep -v '^\s*#' "$root/scripts/debian-packages.txt" | grep -v '^\s*$')
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update -qq
  # A throwaway CI machine need not sync every unpacked file to disk.
  unsafe_io=()
  if [ -n "${CI:-}" ]; then unsafe_io=(-o Dpkg::Options::=--force-unsafe-io); fi
  sudo_if_needed apt-get install -y -qq --no-install-recommends "${unsafe_io[@]}" "${missing[@]}"
fi

if [ -f "$root/package.json" ]; then
  stamp="$root/node_modules/.fizzmoot-installed"
  if [ ! -f "$stamp" ] || [ "$root/package.json" -nt "$stamp" ] ||
     { [ -f "$root/package-lock.json" ] && [ "$root/package-lock.json" -nt "$stamp" ]; }; then
    (cd "$root" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
    touch "$stamp"
  fi
fi

reqs="$root/scripts/python-requirements.txt"
if [ -f "$reqs" ] && grep -qv '^\s*\(#\|$\)' "$reqs"; then
  venv="$build/venv"
  if [ ! -x "$venv/bin/python" ]; then python3 -m venv "$venv"; fi
  stamp="$venv/.fizzmoot-installed"
  if [ ! -f "$stamp" ] || [ "$reqs" -nt "$stamp" ]; then
    "$venv/bin/pip" install --quiet --disable-pip-version-check -r "$reqs"
    touch "$stamp"
  fi
fi
