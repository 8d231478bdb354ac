#!/usr/bin/env bash
# The .xlsx export of made-up bills through the export module beside xlsx_floor (libxlsxwriter
# alone) writing the same cells: processor time (user+system; the wall time on a shared machine
# counts other programs), wall time and peak memory for each size, three runs each.
#   [ROWS="10000 100000"] bench/export_vs_floor.sh [BUILD_BIN_DIR]
set -euo pipefail
bin=${1:-build/bin}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for rows in ${ROWS:-10000 100000 1000000}; do
  for run in 1 2 3; do
    /usr/bin/time -f "  ours  rows=$rows run=$run cpu_s=%U+%S wall_s=%e peak_kib=%M" \
      env QT_QPA_PLATFORM=offscreen "$bin/bench_gridsearch" sheet "$rows" "$out/ours.xlsx" >/dev/null
    /usr/bin/time -f "  floor rows=$rows run=$run cpu_s=%U+%S wall_s=%e peak_kib=%M" \
      "$bin/xlsx_floor" "$rows" "$out/floor.xlsx" >/dev/null
  done
  ls -l "$out"/*.xlsx | awk '{print "  size", $5, $9}'
done
