#!/usr/bin/env bash
# Sets up, builds and starts Vantrel. The program folder is build/bin unless VANTREL_HOME is set;
# a first run there gets fresh databases and the shipped templates.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
bin="$here/${BUILD_DIR:-build}/bin"
home="${VANTREL_HOME:-$bin}"
mkdir -p "$home"
"$bin/makedb" "$home"
export VANTREL_HOME="$home"
# Qt keeps its runtime files in a private folder of the user's; a bare login or container has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No screen: run under a virtual one.
  exec xvfb-run -a -s "-screen 0 1600x900x24" "$bin/Corvane" "$@"
fi
exec "$bin/Corvane" "$@"
