#!/usr/bin/env bash
# The sqlite3 shell reading every bill of a store to /dev/null, five runs, median in ms.
# Usage: QUELVARIS_BENCH_DB=/tmp/bench.db build/bin/bench_store --benchmark_filter=BM_OpenAllBills$ ;
#        bash bench/sqlite_shell_read.sh /tmp/bench.db
set -euo pipefail
db="$1"
times=()
for _ in 1 2 3 4 5; do
  s=$(date +%s%N)
  sqlite3 "$db" "SELECT * FROM TITULO" > /dev/null
  e=$(date +%s%N)
  times+=($(( (e - s) / 1000000 )))
done
printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | sed 's/^/sqlite3 shell median ms: /'
