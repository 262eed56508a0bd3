#!/bin/bash
# Times the unattended customer and sales exports of a large demo store (upload off) against
# their floor: the SQLite shell writing the same rows and columns from one statement.
# Prints seconds, rows per second, peak memory and the ratio to the floor, ending with
#   customers ratio R peak_mb M
#   sales ratio R peak_mb M
# Options (environment): BENCH_CUSTOMERS (100000), BENCH_SALES_LINES (1000000), BENCH_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null; }
scripts/build.sh >/dev/null

customers=${BENCH_CUSTOMERS:-100000}
lines=${BENCH_SALES_LINES:-1000000}
dir=${BENCH_DIR:-$PWD/build/bench}
store=$dir/store-$customers-$lines.db
mkdir -p "$dir"
if [ ! -f "$store" ]; then
  echo "Creating the demo store: $customers customers, $lines sales lines"
  build/rpro9demo --out "$store" --customers "$customers" --sales-lines "$lines" | tail -n 1
fi

# Runs a command, printing "<seconds> <peak KB>".
measure() {
  local figures
  figures=$(mktemp)
  /usr/bin/time -o "$figures" -f "%e %M" "$@" >/dev/null 2>&1
  tail -n 1 "$figures"
  rm -f "$figures"
}

run_pair() {  # name word floor.sql
  local name=$1 word=$2 floor=$3 data=$dir/data-$1
  rm -rf "$data"; mkdir -p "$data"
  printf '[RetailPro9DB]\r\nDriver=SQLite\r\nDatabase=%s\r\nSBSNum=1\r\n' "$store" >"$data/quayhost.ini"
  sqlite3 "$store" <"$floor" >/dev/null  # warm the page cache for both
  read -r floor_s floor_kb < <(measure sqlite3 -separator $'\t' "$store" -cmd ".output $dir/floor-$name.tsv" <"$floor")
  read -r export_s export_kb < <(measure env QUAYHOST_DATA_DIR="$data" build/quayhost "-$word")
  local file rows
  file=$(ls "$data"/Exports/*.csv | head -n 1)
  rows=$(wc -l <"$file")
  [ "$rows" -eq "$(wc -l <"$dir/floor-$name.tsv")" ] || echo "warning: $name export has $rows rows, floor $(wc -l <"$dir/floor-$name.tsv")"
  awk -v n="$name" -v r="$rows" -v fs="$floor_s" -v es="$export_s" -v fk="$floor_kb" -v ek="$export_kb" 'BEGIN {
    printf "%-9s floor  %7.2f s %9.0f rows/s %6.1f MB\n", n, fs, r / fs, fk / 1024;
    printf "%-9s export %7.2f s %9.0f rows/s %6.1f MB\n", n, es, r / es, ek / 1024;
    printf "RESULT %s ratio %.1f peak_mb %.0f\n", n, es / fs, ek / 1024 }'
}

results=$(mktemp)
run_pair customers ExportCustomers bench/floor_customers.sql | tee -a "$results" | grep -v '^RESULT'
run_pair sales ExportSales bench/floor_sales.sql | tee -a "$results" | grep -v '^RESULT'
grep '^RESULT' "$results" | sed 's/^RESULT //'
rm -f "$results"
