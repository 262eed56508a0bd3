#!/bin/bash
# Times the unattended customer and sales exports of a large demo store (upload off) against
# their floor: the SQLite shell writing the same rows and columns from one statement. Then
# uploads the sales file with the program's transfer client and with the reference clients
# (OpenSSH sftp, curl) to the loopback test servers, for SFTP also through a proxy that
# delays each direction by 10 ms. Prints seconds, rows per second, peak memory and the
# ratios, ending with
#   customers ratio R peak_mb M
#   sales ratio R peak_mb M
#   sftp ratio R
#   sftp-20ms ratio R
#   ftp ratio R
# Options (environment): BENCH_CUSTOMERS (100000), BENCH_SALES_LINES (1000000), BENCH_DIR,
# BENCH_UPLOAD_FILE (the sales export file), BENCH_REPEAT (2: the best of each is taken),
# and the test servers' QH_TEST_BASE (/tmp/qh-bench), QH_FTP_PORT, QH_SFTP_PORT, ...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null; }
scripts/build.sh >/dev/null

export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-bench} QH_FTP_PORT=${QH_FTP_PORT:-2121} QH_SFTP_PORT=${QH_SFTP_PORT:-2222}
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

# The best time of BENCH_REPEAT runs of a command.
best_time() {
  local best="" seconds
  for _ in $(seq 1 "${BENCH_REPEAT:-2}"); do
    read -r seconds _ < <(measure "$@")
    best=$(awk -v a="$best" -v b="$seconds" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}

upload_pair() {  # name program-seconds reference-seconds
  awk -v n="$1" -v p="$2" -v r="$3" -v mb="$upload_mb" 'BEGIN {
    printf "%-9s program   %7.2f s %7.1f MB/s\n", n, p, mb / p;
    printf "%-9s reference %7.2f s %7.1f MB/s\n", n, r, mb / r;
    printf "RESULT %s ratio %.1f\n", n, p / r }'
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
  local program=(build/quayupload --sftp --user sftptest --password-file "$dir/sftp.pass" --folder upload
                 --fingerprint "$pins" "$file")
  local reference=(sftp -q -i "$key" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null
                   -b "$dir/sftp.batch")
  "${program[@]}" --port "$QH_SFTP_PORT" >/dev/null || echo "warning: the program's SFTP upload failed"
  "${reference[@]}" -P "$QH_SFTP_PORT" sftptest@127.0.0.1 >/dev/null || echo "warning: the reference SFTP upload failed"
  upload_pair sftp "$(best_time "${program[@]}" --port "$QH_SFTP_PORT")" \
                   "$(best_time "${reference[@]}" -P "$QH_SFTP_PORT" sftptest@127.0.0.1)"
  upload_pair sftp-20ms "$(best_time "${program[@]}" --port "$slow_port")" \
                        "$(best_time "${reference[@]}" -P "$slow_port" sftptest@127.0.0.1)"
  kill "$proxy" 2>/dev/null || true
  program=(build/quayupload --port "$QH_FTP_PORT" --user ftpuser --password-file "$dir/ftp.pass" --folder "" "$file")
  reference=(curl -sS -T "$file" -u ftpuser:ftppass "ftp://127.0.0.1:$QH_FTP_PORT/bench-reference.dat")
  "${program[@]}" >/dev/null || echo "warning: the program's FTP upload failed"
  upload_pair ftp "$(best_time "${program[@]}")" "$(best_time "${reference[@]}")"
  rm -f "$home/upload/bench-reference.dat" "$home/upload/$(basename "$file")" \
        "$base/ftp/home/bench-reference.dat" "$base/ftp/home/$(basename "$file")"
}

results=$(mktemp)
run_pair customers ExportCustomers bench/floor_customers.sql | tee -a "$results" | grep -v '^RESULT'
run_pair sales ExportSales bench/floor_sales.sql | tee -a "$results" | grep -v '^RESULT'
tests/support/servers.sh start ftp sftp >/dev/null
trap 'tests/support/servers.sh stop ftp sftp >/dev/null 2>&1 || true' EXIT
run_uploads | tee -a "$results" | grep -v '^RESULT'
grep '^RESULT' "$results" | sed 's/^RESULT //'
rm -f "$results"
