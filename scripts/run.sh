#!/usr/bin/env bash
# Sets up, builds and starts Vantrel: only the program, the printing library, the updater and
# makedb are built (scripts/test.sh builds the tests and benchmarks).
# The program folder, which holds the orders and settings, is VANTREL_HOME when set, else
# ~/vantrel, outside the build tree so that a rebuild never touches it. A build/bin that holds the
# orders of an earlier run stays in use until ~/vantrel holds orders of its own.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" Corvane print update makedb
bin="$here/${BUILD_DIR:-build}/bin"
default="${HOME:?HOME is not set}/vantrel"
# A checkout cloned into ~/vantrel keeps its sources apart from the orders.
if [ -d "$default" ] && [ "$(cd "$default" && pwd -P)" = "$(cd "$here" && pwd -P)" ]; then
  default="$HOME/vantrel-data"
  echo "Vantrel: $here is this checkout, so the orders and settings live in $default."
fi
if [ -n "${VANTREL_HOME:-}" ]; then
  home="$VANTREL_HOME"
elif [ ! -f "$default/order.dba" ] && [ -f "$bin/order.dba" ]; then
  home="$bin"
  cat <<MSG
Vantrel: the program folder is $bin, inside the build folder: it holds the orders
of an earlier run and stays in use. Deleting the build folder would delete them. To move them to
$default: back them up with 数据备份 (功能扩展), end the program, start it once with
    VANTREL_HOME=$default bash scripts/run.sh
and restore the backup there with 数据恢复; later runs use $default.
MSG
else
  home="$default"
  if [ -f "$bin/order.dba" ]; then
    cat <<MSG
Vantrel: $bin holds the orders of an earlier run too; it is not used now. To use it:
    VANTREL_HOME=$bin bash scripts/run.sh
MSG
  fi
fi
# makedb creates a missing folder readable by its owner only: it will hold the buyers' data.
"$bin/makedb" "$home"
export VANTREL_HOME="$home"
echo "Vantrel: program folder $home"
# Qt keeps its runtime files in a private folder of the user's; a bare login or container has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat <<MSG
Vantrel: there is no screen (DISPLAY is not set), so the program runs on a virtual 1024x768
screen (Xvfb) that nothing shows, and this terminal waits until it ends. To stop it, press
Ctrl+C here or run "kill $$" in another terminal. To see the program, run this script
in a desktop session or with DISPLAY set to a screen.
MSG
  # In the background so that this script's pid stands for the whole: Ctrl+C or "kill" ends
  # the program and the virtual screen with it.
  xvfb-run -a -s "-screen 0 1024x768x24" "$bin/Corvane" "$@" &
  xvfb=$!
  trap 'pkill -TERM -P "$xvfb" 2>/dev/null; wait "$xvfb" || true; exit 130' INT TERM
  wait "$xvfb"
  exit
fi
exec "$bin/Corvane" "$@"
