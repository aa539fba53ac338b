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
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No screen: run under a virtual one.
  exec xvfb-run -a -s "-screen 0 1600x900x24" "$bin/Corvane" "$@"
fi
exec "$bin/Corvane" "$@"
