#!/usr/bin/env bash
# Sets up, builds everything (the program, the tests and the benchmarks) and runs every test.
# JOBS sets the number of parallel compilations and tests (default: the number of cores).
# Each test makes its own program folder; none may reach the seller's, so VANTREL_HOME goes.
# With VT_SANITIZE set (for example address,undefined) it builds only the tests, with those
# sanitizers, into build-san/ (BUILD_DIR to change) and runs them there: a finding fails its test.
# VT_SANITIZE_TESTS names the test binaries to build and run so (default: all of them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
timeout=300
only=()
if [ -n "${VT_SANITIZE:-}" ]; then
  export BUILD_DIR=${BUILD_DIR:-build-san}
  # Leaks are not looked for: the program keeps the print library's module to the end on purpose.
  # Exclusions name findings inside third-party libraries only: Qt WebEngine (Chromium) frees
  # objects with a sized delete of another size (new-delete-type-mismatch), which ASan cannot
  # suppress by library. The quarantine of freed blocks is kept small: tests that bound the
  # program's memory while it streams (an endless download) would otherwise measure ASan's
  # quarantine, 256 MB by default. (The build lists each binary's tests by running it, so the
  # options hold from here.)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:new_delete_type_mismatch=0:quarantine_size_mb=64}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/ubsan.supp}
  if [ -n "${VT_SANITIZE_TESTS:-}" ]; then
    # shellcheck disable=SC2086
    "$here/scripts/build.sh" $VT_SANITIZE_TESTS
    only=(-L "^($(echo $VT_SANITIZE_TESTS | tr ' ' '|'))\$")
  else
    "$here/scripts/build.sh" all_tests
  fi
  timeout=600
else
  "$here/scripts/build.sh"
fi
unset VANTREL_HOME
cd "$here/${BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"${JOBS:-$(nproc)}" --timeout $timeout "${only[@]}"
