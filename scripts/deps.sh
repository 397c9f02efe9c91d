#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it
# is missing. Usage: scripts/deps.sh [build|test]
set -euo pipefail
want=(cmake g++ make)
[ "${1:-build}" = test ] && want+=(libgtest-dev tmux python3 ncurses-base ncurses-term groff-base clang libclang-rt-14-dev strace python3-pyte libncurses-dev libtermbox-dev dpkg-dev)
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "These packages are needed: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
