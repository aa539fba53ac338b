#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config git
  qt6-base-dev libqt6opengl6-dev libgl-dev qt6-webengine-dev qt6-websockets-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libjsoncpp-dev libzint-dev libcups2-dev libxlsxwriter-dev
  libsodium-dev libcpp-httplib-dev libssl-dev
  libfreexl-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev ccache
  fonts-wqy-microhei xvfb xauth qt6-translations-l10n
  cups printer-driver-cups-pdf
  7zip qt6-websockets-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
