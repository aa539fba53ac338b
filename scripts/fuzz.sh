#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ (FUZZ_BUILD_DIR to change)
# and runs each for the given number of seconds (default 20). Fails when a target finds a crash;
# the input that crashed is kept as build-fuzz/crashes/<target>-crash-*.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-20}
case "$seconds" in ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [seconds]" >&2; exit 2 ;; esac
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
out="$here/${FUZZ_BUILD_DIR:-build-fuzz}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$here/fuzz" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVT_WERROR=${VT_WERROR:-OFF} "${launcher[@]}" >/dev/null
cmake --build "$out" -j"${FUZZ_JOBS:-4}"

export QT_QPA_PLATFORM=offscreen
# Leaks count as failures, except the caches system libraries keep for the process's life.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$out/crashes"
# target name, then its seed folders (read-only; new inputs go to build-fuzz/corpus/<target>);
# fuzz/<target>.dict, where present, gives the words of its format.
targets=(
  "template:$here/data/rept $here/fuzz/seeds/template"
  "relay_page:$here/fuzz/seeds/relay"
  "import_file:$here/fuzz/seeds/import"
  "spreadsheet:$here/fuzz/seeds/sheet"
  "seller_page:$here/fuzz/seeds/seller"
  "cloud_reply:$here/fuzz/seeds/cloud"
  "package:$here/fuzz/seeds/package"
  "recognize:$here/fuzz/seeds/paste"
  "waybill_reply:$here/fuzz/seeds/waybill"
  "maintenance_reply:$here/fuzz/seeds/maintenance"
  "ship_reply:$here/fuzz/seeds/ship"
)
failed=()
for entry in "${targets[@]}"; do
  name=${entry%%:*}
  seeds=${entry#*:}
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  dict=()
  [ -f "$here/fuzz/$name.dict" ] && dict=(-dict="$here/fuzz/$name.dict")
  # The readers of outside files run under tight memory: an input that expands without bound
  # (a wide sheet, spans, an archive member larger than listed) fails the run.
  limits=(-rss_limit_mb=4096)
  case "$name" in spreadsheet|import_file|package) limits=(-rss_limit_mb=512 -malloc_limit_mb=256) ;; esac
  echo "fuzz: $name for ${seconds}s"
  if ! "$out/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 "${limits[@]}" -print_final_stats=1 \
       -artifact_prefix="$out/crashes/$name-" "${dict[@]}" "$corpus" $seeds >"$out/$name.log" 2>&1; then
    tail -n 60 "$out/$name.log" >&2
    failed+=("$name")
  else
    grep -E '^(#[0-9]+|stat::number_of_executed_units)' "$out/$name.log" | tail -n 1 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crash in ${failed[*]} (inputs in $out/crashes/)" >&2
  exit 1
fi
echo "fuzz: no crash"
