#!/usr/bin/env bash
# Installs the Debian packages Tickwell needs, and only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-translations-l10n libcurl4-openssl-dev libsqlite3-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libxcb-keysyms1-dev
  dbus-daemon  # a private session bus for the desktop notification tests
  faketime  # the soak test runs the program on a fast clock
  xvfb xauth fonts-wqy-microhei fonts-liberation2 openbox trayer xdotool x11-utils
  # the icon's PNG sizes; checking the launcher, metadata and package
  librsvg2-bin desktop-file-utils appstream dpkg-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
