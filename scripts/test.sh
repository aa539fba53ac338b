#!/usr/bin/env bash
# Sets up, builds everything (the program, the tests and the benchmarks) and runs every test.
# JOBS sets the number of parallel compilations and tests (default: the number of cores).
# Each test makes its own program folder; none may reach the seller's, so VANTREL_HOME goes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
unset VANTREL_HOME
cd "$here/${BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 300
