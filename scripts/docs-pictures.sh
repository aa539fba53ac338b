#!/usr/bin/env bash
# Makes the pictures in docs/ again. The started program's pages and windows come from
# DocsPictures (the program as it starts, on a 1024x768 screen); the windows and renders that
# need a fixture of their own (courier sites, e-waybill windows, column mapping, designer, printed
# forms) come from their tests. Every test here writes its picture only when VT_WRITE_DOCS is set.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/${BUILD_DIR:-build}"
[ -f "$build/CMakeCache.txt" ] || "$here/scripts/build.sh"
cmake --build "$build" -j"${JOBS:-3}" --target Corvane print update makedb \
  layout_tests editing_tests waybill_tests transfer_tests printlib_tests
export VT_WRITE_DOCS=1
cd "$build"
ctest --output-on-failure --timeout 300 -R \
  '^(CourierSiteWindowTest\.Picture|GetNumber\.Screenshot|Batch\.Screenshot|ImportDialogTest\.SpreadsheetThroughTheColumnMapping|DesignerBar\.ScreenshotOfTheThermalTemplate|ShippedTemplates\.RenderForAFixtureOrder)$'
# Last, so the started program's pictures are the ones that stay.
ctest --output-on-failure --timeout 300 -R '^DocsPictures\.'
