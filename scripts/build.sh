#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR to change); compiles through ccache when it is
# installed. With target names it builds only those (and what they need), else everything.
# JOBS sets the number of parallel compilations (default: the number of cores); VT_WERROR=ON
# fails the build on a compiler warning.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the checkout's parent are hashed relative, and the build folder is left out of
  # the hash, so a second checkout of the same sources finds the first one's objects.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
# VT_WERROR=ON (as CI runs it) makes every compiler warning fail the build.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DVT_WERROR=${VT_WERROR:-OFF} -DVT_SANITIZE=${VT_SANITIZE:-} "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" "${targets[@]}"
