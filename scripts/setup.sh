#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config git
  qt6-base-dev libqt6opengl6-dev libgl-dev qt6-webengine-dev qt6-websockets-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libjsoncpp-dev libzint-dev libcups2-dev libxlsxwriter-dev
  libsodium-dev libcpp-httplib-dev libssl-dev
  libfreexl-dev libzip-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev lld ccache
  fonts-wqy-microhei xvfb xauth libxcb1-dev qt6-translations-l10n openbox
  cups printer-driver-cups-pdf
  7zip qt6-websockets-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package needed is installed; nothing to install."
  exit 0
fi

install=(apt-get install -y -qq "${missing[@]}")
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  "${install[@]}"
  exit 0
fi
# An ordinary account installs through sudo, when sudo exists and lets it (a password is asked
# only on a terminal).
sudo=()
if command -v sudo >/dev/null; then
  if [ -t 0 ]; then sudo=(sudo); else sudo=(sudo -n); fi
fi
if [ ${#sudo[@]} -gt 0 ] && "${sudo[@]}" apt-get update -qq && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"; then
  exit 0
fi
cat >&2 <<MSG
setup: these packages are missing and this account cannot install them:
  ${missing[*]}
Run as root (for example in "su -" or with "su -c '...'"):
  apt-get update && apt-get install -y ${missing[*]}
then run this command again.
MSG
exit 1
