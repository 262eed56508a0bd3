#!/bin/bash
# Times the unattended customer and sales exports of large demo stores (upload off) against
# their floor: the SQLite shell writing the same rows and columns from one statement; the
# sales export also from the same store in PostgreSQL through unixODBC and psqlODBC
# (UseDeclareFetch=1) against psql's \copy of the export's own statement. The start-up is
# the time from starting the customer export to its log line after the first selected row
# (the quickest of its rounds).
# Then uploads the sales file with the program's transfer client and with the reference clients
# (OpenSSH sftp, curl) to the loopback test servers, for SFTP also through a proxy that
# delays each direction by 10 ms; a program upload that did not arrive byte for byte is
# warned about. Prints seconds, rows per second, peak memory and the
# ratios, ending with
#   customers ratio R peak_mb M
#   sales ratio R peak_mb M
#   postgres-sales ratio R peak_mb M
#   sftp ratio R
#   sftp-20ms ratio R
#   ftp ratio R
#   startup_ms T
# and, for each size of the sweep (below), one line per export:
#   sweep customers ROWS seconds S floor_s F ratio R peak_mb M us_per_row U
#   sweep sales ROWS seconds S floor_s F ratio R peak_mb M us_per_row U
# --quick: the comparison to run before and after any change to the export or transfer
# path (a few minutes): smaller stores (300,000 customers, 300,000 sales lines, 200,000
# PostgreSQL lines), two rounds (three for PostgreSQL) and no sweep. Its ratios are a little
# higher than the full run's (start-up weighs more on a shorter run): compare --quick with
# --quick, on the same machine, one run right after the other.
# The sweep runs the customer and the sales export once each, with its floor, on stores of
# BENCH_SWEEP_SIZES rows (100000 1000000; BENCH_LARGE=1 adds 5000000), so that a time or a
# peak memory that grows faster than the rows shows at once.
# Options (environment): BENCH_CUSTOMERS (700000: the floor takes over 2 s on a 2-core machine, so start-up
# does not decide the ratio), BENCH_SALES_LINES (1000000, with a customer per ten lines),
# BENCH_PG_SALES_LINES (500000, with a customer per ten lines: the floor takes over 2 s, so
# start-up does not decide the ratio), BENCH_DIR,
# BENCH_UPLOAD_FILE (the sales export file), BENCH_REPEAT (3: the best time of each floor,
# export and upload is taken), BENCH_PG_REPEAT (5 for the PostgreSQL pair: its export shares
# the two cores with the server, so a busy spell of the host weighs on it most),
# BENCH_ONLY (a subset of "customers sales postgres-sales uploads sweep"; the uploads take the
# sales export file of an earlier run unless BENCH_UPLOAD_FILE names one),
# BENCH_BUILD (build: the folder whose quayhost, plugins and quayupload are timed; another
# build's folder, of main for instance, times that build against the same floors and stores),
# and the test servers' QH_TEST_BASE (/tmp/qh-bench), QH_PG_PORT, QH_FTP_PORT, QH_SFTP_PORT,
# QH_FTP_PASV_PORTS; servers already running on those ports are used as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
for argument in "$@"; do
  case $argument in
    --quick) quick=1 ;;
    *) echo "usage: scripts/bench.sh [--quick]" >&2; exit 2 ;;
  esac
done
if [ "$quick" = 1 ]; then
  export BENCH_CUSTOMERS=${BENCH_CUSTOMERS:-300000} BENCH_SALES_LINES=${BENCH_SALES_LINES:-300000}
  export BENCH_PG_SALES_LINES=${BENCH_PG_SALES_LINES:-200000} BENCH_REPEAT=${BENCH_REPEAT:-2}
  export BENCH_PG_REPEAT=${BENCH_PG_REPEAT:-3} BENCH_ONLY=${BENCH_ONLY:-customers sales postgres-sales uploads}
fi
scripts/install-deps.sh
command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null; }
# What it times and the store maker only: the tests are not needed to time the exports.
scripts/build.sh quayhost quaydb quayexport quayjournal quaywire rpro9demo quayupload >/dev/null

export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-bench} QH_PG_PORT=${QH_PG_PORT:-55432} QH_FTP_PORT=${QH_FTP_PORT:-2121}
export QH_SFTP_PORT=${QH_SFTP_PORT:-2222}
customers=${BENCH_CUSTOMERS:-700000}
lines=${BENCH_SALES_LINES:-1000000}
pg_lines=${BENCH_PG_SALES_LINES:-500000}
pg_customers=$(( pg_lines / 10 ))
dir=${BENCH_DIR:-$PWD/build/bench}
programs=$(cd "${BENCH_BUILD:-build}" && pwd)
mkdir -p "$dir"

demo_store() {  # customers sales-lines: prints the SQLite store's path, creating it once
  local store=$dir/store-$1-$2.db
  if [ ! -f "$store" ]; then
    echo "Creating the demo store: $1 customers, $2 sales lines" >&2
    build/rpro9demo --out "$store" --customers "$1" --sales-lines "$2" | tail -n 1 >&2
  fi
  echo "$store"
}
only=" ${BENCH_ONLY:-customers sales postgres-sales uploads sweep} "
wanted() { [[ $only == *" $1 "* ]]; }

# The smaller of two times; an empty first one counts as none.
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# Runs a command, printing "<seconds> <peak KB>".
measure() {
  local figures
  figures=$(mktemp)
  /usr/bin/time -o "$figures" -f "%e %M" "$@" >/dev/null 2>&1
  tail -n 1 "$figures"
  rm -f "$figures"
}

# The time of day of a log line ("2026-12-13 00:42:22:188") in milliseconds.
log_ms() { date -d "$(sed -E 's/^([0-9-]+ [0-9:]+):([0-9]{3}).*/\1.\2/' <<<"$1")" +%s%3N; }

report_pair() {  # name rows floor-s floor-kb export-s export-kb
  awk -v n="$1" -v r="$2" -v fs="$3" -v fk="$4" -v es="$5" -v ek="$6" 'BEGIN {
    printf "%-14s floor  %7.2f s %9.0f rows/s %6.1f MB\n", n, fs, r / fs, fk / 1024;
    printf "%-14s export %7.2f s %9.0f rows/s %6.1f MB\n", n, es, r / es, ek / 1024;
    printf "RESULT %s ratio %.1f peak_mb %.0f\n", n, es / fs, ek / 1024 }'
}

# Runs the unattended export Word with the INI text once, leaving "<seconds> <peak KB>" in
# run_s/run_kb and the export file in export_file. For the customer export the start-up
# (its start to the line logged after its first row) of the quickest round so far is kept
# in startup_ms: one start-up is a few tenths of a second, which a busy moment of the
# machine can double.
startup_ms=""
run_export() {  # name word ini-text
  local data=$dir/data-$1 started line
  rm -rf "$data"; mkdir -p "$data"
  printf '%s' "$3" >"$data/quayhost.ini"
  sync  # the disk writes of earlier runs are not this run's
  started=$(date +%s%3N)
  read -r run_s run_kb < <(measure env QUAYHOST_DATA_DIR="$data" "$programs/quayhost" "-$2")
  export_file=$(ls "$data"/Exports/*.csv | head -n 1)
  if [ "$1" = customers ]; then
    line=$(grep -h "Exporting customers modified or created since" "$data"/log/*.log | head -n 1)
    [ -z "$line" ] || startup_ms=$(smaller "$startup_ms" $(( $(log_ms "$line") - started )))
  fi
}

# BENCH_REPEAT rounds of the floor command and the export, one after the other so both see
# the machine alike: the best time and highest peak of each in floor_s/floor_kb and
# export_s/export_kb. Each writes a new file, as the export does, and starts with the disk
# writes of the runs before it done.
run_rounds() {  # name word ini-text floor-file floor-command...
  local name=$1 word=$2 ini=$3 floor_file=$4 seconds kb
  shift 4
  floor_s=""; floor_kb=0; export_s=""; export_kb=0
  for _ in $(seq 1 "${BENCH_REPEAT:-3}"); do
    rm -f "$floor_file"; sync
    read -r seconds kb < <(measure "$@")
    floor_s=$(smaller "$floor_s" "$seconds")
    floor_kb=$(( kb > floor_kb ? kb : floor_kb ))
    run_export "$name" "$word" "$ini"
    export_s=$(smaller "$export_s" "$run_s")
    export_kb=$(( run_kb > export_kb ? run_kb : export_kb ))
  done
}

# The floor and the export of one SQLite store, in rounds: leaves the export's row count in
# rows and the figures run_rounds leaves.
run_sqlite_rounds() {  # name word store floor.sql
  local name=$1 word=$2 store=$3 floor=$4
  sqlite3 "$store" <"$floor" >/dev/null  # warm the page cache for both
  run_rounds "$name" "$word" "$(printf '[RetailPro9DB]\r\nDriver=SQLite\r\nDatabase=%s\r\nSBSNum=1\r\n' "$store")" \
             "$dir/floor-$name.tsv" sh -c 'exec sqlite3 -separator "$4" "$1" -cmd ".output $2" <"$3"' floor \
             "$store" "$dir/floor-$name.tsv" "$floor" $'\t'
  rows=$(wc -l <"$export_file")
  [ "$rows" -eq "$(wc -l <"$dir/floor-$name.tsv")" ] || echo "warning: $name export has $rows rows, floor $(wc -l <"$dir/floor-$name.tsv")"
}

run_pair() {  # name word store floor.sql
  run_sqlite_rounds "$@"
  report_pair "$1" "$rows" "$floor_s" "$floor_kb" "$export_s" "$export_kb"
  if [ "$1" = customers ]; then run_startup; fi
}

# One round of floor and export per store size; the stores are made once, as the others.
run_sweep() {
  local sizes=${BENCH_SWEEP_SIZES:-100000 1000000} size
  [ "${BENCH_LARGE:-0}" = 1 ] && sizes="$sizes 5000000"
  printf '%-10s %9s %9s %9s %6s %8s %10s\n' sweep rows floor_s export_s ratio peak_mb us_per_row
  for size in $sizes; do
    BENCH_REPEAT=1 run_sqlite_rounds sweep-customers ExportCustomers "$(demo_store "$size" 0)" bench/floor_customers.sql
    report_sweep customers
    BENCH_REPEAT=1 run_sqlite_rounds sweep-sales ExportSales "$(demo_store $(( size / 10 )) "$size")" bench/floor_sales.sql
    report_sweep sales
  done
}

report_sweep() {  # export name; figures from run_sqlite_rounds
  awk -v n="$1" -v r="$rows" -v fs="$floor_s" -v es="$export_s" -v ek="$export_kb" 'BEGIN {
    printf "%-10s %9d %9.2f %9.2f %6.2f %8.0f %10.2f\n", n, r, fs, es, es / fs, ek / 1024, es * 1e6 / r;
    printf "RESULT sweep %s %d seconds %.2f floor_s %.2f ratio %.2f peak_mb %.0f us_per_row %.2f\n",
           n, r, es, fs, es / fs, ek / 1024, es * 1e6 / r }'
}

run_startup() {  # after the customer export's rounds, in the same shell
  echo "RESULT startup_ms ${startup_ms:-none}"
}

run_postgres_pair() {
  local schema=bench_${pg_customers}_$pg_lines
  local conn="DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=$QH_PG_PORT;DATABASE=rprotest;UseDeclareFetch=1;ConnSettings=SET search_path TO oracle,$schema,pg_catalog,public"
  local psql=(psql -h 127.0.0.1 -p "$QH_PG_PORT" -U rpro -d rprotest -qAt)
  export PGPASSWORD=rpro
  if [ "$("${psql[@]}" -c "SELECT to_regclass('$schema.invoice_v') IS NOT NULL")" != t ]; then
    echo "Creating the PostgreSQL store: $pg_customers customers, $pg_lines sales lines"
    build/rpro9demo --odbc "$conn;UID=rpro;PWD=rpro" --schema "$schema" --customers "$pg_customers" --sales-lines "$pg_lines" | tail -n 1
  fi
  # Fresh tables have no statistics until autovacuum comes by; a store in use has them, and
  # the plan (and so the floor) depends on them.
  "${psql[@]}" -c "SET client_min_messages = error" -c "ANALYZE" >/dev/null
  local query
  query=$(grep -v '^--' bench/floor_postgres_sales.sql | tr '\n' ' ')
  PGOPTIONS="-c search_path=oracle,$schema,pg_catalog,public" "${psql[@]}" -c "\\copy ($query) TO '$dir/floor-pg.tsv'" # warm
  BENCH_REPEAT=${BENCH_PG_REPEAT:-5} run_rounds postgres-sales ExportSales \
             "$(printf '[RetailPro9DB]\r\nDriver=ODBC\r\nDatabase=%s\r\nSBSNum=1\r\nOracleUsername=rpro\r\nOraclePassword=rpro\r\n' "$conn")" \
             "$dir/floor-pg.tsv" env PGOPTIONS="-c search_path=oracle,$schema,pg_catalog,public" "${psql[@]}" -c "\\copy ($query) TO '$dir/floor-pg.tsv'"
  local rows
  rows=$(wc -l <"$export_file")
  [ "$rows" -eq "$(wc -l <"$dir/floor-pg.tsv")" ] || echo "warning: postgres-sales export has $rows rows, floor $(wc -l <"$dir/floor-pg.tsv")"
  report_pair postgres-sales "$rows" "$floor_s" "$floor_kb" "$export_s" "$export_kb"
}

# Starts the named test servers unless one already answers on its port.
start_servers() {
  local name port
  for name in "$@"; do
    case $name in postgres) port=$QH_PG_PORT ;; ftp) port=$QH_FTP_PORT ;; sftp) port=$QH_SFTP_PORT ;; esac
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      tests/support/servers.sh start "$name" >/dev/null
      started_servers+=("$name")
    fi
  done
}
started_servers=()
trap '[ ${#started_servers[@]} -eq 0 ] || tests/support/servers.sh stop "${started_servers[@]}" >/dev/null 2>&1 || true' EXIT

# The best time of BENCH_REPEAT runs of a command that uploads to remote-path. The remote
# file is removed before each run: a nightly upload makes a new file, and a server that
# truncates an old one of this size first spends a tenth of a second on it.
best_time() {  # remote-path command...
  local best="" seconds remote=$1
  shift
  for _ in $(seq 1 "${BENCH_REPEAT:-3}"); do
    rm -f "$remote"
    read -r seconds _ < <(measure "$@")
    best=$(smaller "$best" "$seconds")
  done
  echo "$best"
}

upload_pair() {  # name program-seconds reference-seconds
  awk -v n="$1" -v p="$2" -v r="$3" -v mb="$upload_mb" 'BEGIN {
    printf "%-9s program   %7.2f s %7.1f MB/s\n", n, p, mb / p;
    printf "%-9s reference %7.2f s %7.1f MB/s\n", n, r, mb / r;
    printf "RESULT %s ratio %.1f\n", n, p / r }'
}

# A fast upload counts only when the file arrived byte for byte.
arrived() {  # name remote-path (uses file from run_uploads)
  cmp -s "$file" "$2" || echo "warning: the file the program's $1 upload delivered differs from $(basename "$file")"
}

run_uploads() {
  local file=${BENCH_UPLOAD_FILE:-$(ls "$dir"/data-sales/Exports/*.csv | head -n 1)}
  local base=$QH_TEST_BASE home=$QH_TEST_BASE/sftp/home/sftptest key=$dir/upload_key
  upload_mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { print b / 1048576 }')
  echo "Uploading $(basename "$file") ($upload_mb MB)"
  [ -f "$key" ] || ssh-keygen -q -t ed25519 -N '' -C quayhost-bench -f "$key"
  grep -qF "$(cut -d' ' -f2 "$key.pub")" "$home/.ssh/authorized_keys" || cat "$key.pub" >>"$home/.ssh/authorized_keys"
  local pins
  pins=$(for k in "$base"/sshd/ssh_host_*_key.pub; do ssh-keygen -lf "$k" | cut -d' ' -f2; done | paste -sd,)
  printf sftppass >"$dir/sftp.pass"; printf ftppass >"$dir/ftp.pass"
  printf 'put %s upload/bench-reference.dat\n' "$file" >"$dir/sftp.batch"
  local proxy_out=$dir/proxy.out
  /usr/bin/python3 tests/support/delayproxy.py 0 "$QH_SFTP_PORT" 10 >"$proxy_out" 2>&1 &
  local proxy=$!
  for _ in $(seq 1 100); do grep -q '^ready' "$proxy_out" && break; sleep 0.1; done
  local slow_port
  slow_port=$(awk '/^ready/ { print $2 }' "$proxy_out")
  local program=("$programs/quayupload" --sftp --user sftptest --password-file "$dir/sftp.pass" --folder upload
                 --fingerprint "$pins" "$file")
  local reference=(sftp -q -i "$key" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null
                   -b "$dir/sftp.batch")
  "${program[@]}" --port "$QH_SFTP_PORT" >/dev/null || echo "warning: the program's SFTP upload failed"
  arrived sftp "$home/upload/$(basename "$file")"
  "${reference[@]}" -P "$QH_SFTP_PORT" sftptest@127.0.0.1 >/dev/null || echo "warning: the reference SFTP upload failed"
  local ours=$home/upload/$(basename "$file") theirs=$home/upload/bench-reference.dat
  upload_pair sftp "$(best_time "$ours" "${program[@]}" --port "$QH_SFTP_PORT")" \
                   "$(best_time "$theirs" "${reference[@]}" -P "$QH_SFTP_PORT" sftptest@127.0.0.1)"
  upload_pair sftp-20ms "$(best_time "$ours" "${program[@]}" --port "$slow_port")" \
                        "$(best_time "$theirs" "${reference[@]}" -P "$slow_port" sftptest@127.0.0.1)"
  arrived sftp-20ms "$home/upload/$(basename "$file")"
  kill "$proxy" 2>/dev/null || true
  program=("$programs/quayupload" --port "$QH_FTP_PORT" --user ftpuser --password-file "$dir/ftp.pass" --folder "" "$file")
  reference=(curl -sS -T "$file" -u ftpuser:ftppass "ftp://127.0.0.1:$QH_FTP_PORT/bench-reference.dat")
  "${program[@]}" >/dev/null || echo "warning: the program's FTP upload failed"
  arrived ftp "$base/ftp/home/$(basename "$file")"
  upload_pair ftp "$(best_time "$base/ftp/home/$(basename "$file")" "${program[@]}")" \
                  "$(best_time "$base/ftp/home/bench-reference.dat" "${reference[@]}")"
  rm -f "$home/upload/bench-reference.dat" "$home/upload/$(basename "$file")" \
        "$base/ftp/home/bench-reference.dat" "$base/ftp/home/$(basename "$file")"
}

results=$(mktemp)
if wanted customers; then
  run_pair customers ExportCustomers "$(demo_store "$customers" 0)" bench/floor_customers.sql | tee -a "$results" | grep -v '^RESULT'
fi
if wanted sales; then
  run_pair sales ExportSales "$(demo_store $(( lines / 10 )) "$lines")" bench/floor_sales.sql | tee -a "$results" | grep -v '^RESULT'
fi
if wanted postgres-sales || wanted uploads; then start_servers postgres ftp sftp; fi
if wanted postgres-sales; then run_postgres_pair | tee -a "$results" | grep -v '^RESULT'; fi
if wanted uploads; then run_uploads | tee -a "$results" | grep -v '^RESULT'; fi
if wanted sweep; then run_sweep | tee -a "$results" | grep -v '^RESULT'; fi
for figure in customers sales postgres-sales sftp sftp-20ms ftp startup_ms sweep; do
  grep -E "^RESULT $figure( |\$)" "$results" | sed 's/^RESULT //' || true  # a figure left out by BENCH_ONLY
done
rm -f "$results"
