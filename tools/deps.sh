#!/usr/bin/env bash
# Makes sure the Debian packages that building, running and testing Lumette
# need are installed. As root it installs what is missing; as anyone else it
# prints the one apt-get line to run and fails.
set -eu
packages=(
  cmake ninja-build g++ clang pkg-config make
  qt6-base-dev qt6-qpa-plugins libgl-dev libegl-dev libglu1-mesa-dev
  libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev libclang-rt-14-dev
  xvfb xdotool x11-utils imagemagick adwaita-icon-theme jq libx11-dev
  desktop-file-utils clang-format
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "lumette: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "lumette: missing packages; run:" >&2
  echo "sudo apt-get install ${missing[*]}"
  exit 1
fi
