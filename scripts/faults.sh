#!/bin/bash
# The fault campaign: rounds of "change some customers in the store -> run the customer
# export with upload -> inject one fault at a random moment", each followed by a clean
# run, against the loopback test servers (PostgreSQL store through ODBC, FTP and SFTP in
# turn). It checks that a fault costs at most a late delivery:
#   - every customer changed in any round reaches the upload folder at least once,
#   - no partial file ever reaches the upload folder,
#   - the first clean run after a fault exits 0 and leaves no export file behind,
#   - no run hangs,
#   - the INI file keeps every key it held before,
#   - every record that arrives late within the lookback in force (dated before the run that
#     should have taken it: a database clock off the machine's, a change committed while a
#     run reads, a till or a replicated store that sends its receipts and customers days
#     late) reaches the upload folder at least once, except one dated in a span the
#     administrator skipped by moving the last-export time forward,
#   - the lookback window adds no record that a completed run already wrote,
#   - every receipt line is complete: its address columns are those of its customer's
#     address in the store,
#   - every archived file is in an upload folder as it was sent (never archived unsent),
#   - --status after every run tells its truth: never FINISHED for a run that did not
#     finish, FAILED for a killed one, never RUNNING once the program is gone.
# Ends with "faults: N passed, M failed" (rounds). Needs root and a built tree (build/).
# Usage: scripts/faults.sh [--rounds N] [--seed S] [--only FAULT]
#   (servers: tests/support/servers.sh with QH_TEST_BASE, QH_PG_PORT, QH_FTP_PORT,
#    QH_SFTP_PORT, QH_FTP_PASV_PORTS as for the tests; they are started when down)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
ROUNDS=20
SEED=$(date +%s)
ONLY=                 # one fault only (for example pg_freeze), to study it
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) ROUNDS=$2; shift 2 ;;
    --seed) SEED=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    *) echo "usage: scripts/faults.sh [--rounds N] [--seed S] [--only FAULT]" >&2; exit 2 ;;
  esac
done
RANDOM=$SEED

export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-test}
B=$QH_TEST_BASE
PGPORT=${QH_PG_PORT:-55432}
FTPPORT=${QH_FTP_PORT:-2121}
SSHPORT=${QH_SFTP_PORT:-2222}
PGBIN=/usr/lib/postgresql/15/bin
BUILD=${QH_BUILD_DIR:-$ROOT/build}   # the build tree whose program and modules run
PROGRAM=$BUILD/quayhost
HISTORY_TOOL=$BUILD/tests/export/quayhost_history_change  # the export page's history change
RUN_LIMIT=90          # seconds: a run taking longer counts as hung
DB_TIMEOUT=4          # seconds: QueryTimeout and ConnectTimeout of the store's connection
for tool in "$PROGRAM" "$BUILD/rpro9demo" "$HISTORY_TOOL"; do
  [ -x "$tool" ] || { echo "faults: build first ($tool is missing)" >&2; exit 2; }
done

W=$B/faults
DATA=$W/data
INI=$DATA/quayhost.ini
LEDGER=$W/changed      # sid<TAB>tag of every change, in order
RECEIPTS=$W/receipts   # invc_sid<TAB>item_pos of every receipt line that arrived late
SKIPPED=$W/skipped     # from<TAB>to (database clock) of each span the administrator skipped
FTP_REMOTE=$B/ftp/home/faults
SFTP_REMOTE=$B/sftp/home/sftptest/upload/faults
SCHEMA=faults
log() { echo "$*" >>"$W/campaign.log"; }

up() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ensure_servers() {
  # A stopped PostgreSQL is started again with its data (the store); only a missing one
  # is created, before the store exists.
  if ! up "$PGPORT"; then
    if [ -f "$B/pg/data/PG_VERSION" ]; then pg_start; else tests/support/servers.sh start postgres >/dev/null; fi
  fi
  up "$FTPPORT" || tests/support/servers.sh start ftp >/dev/null
  up "$SSHPORT" || tests/support/servers.sh start sftp >/dev/null
}
psql_store() {
  (cd /tmp && runuser -u postgres -- $PGBIN/psql -h "$B" -p "$PGPORT" -d rprotest -v ON_ERROR_STOP=1 -qAt "$@")
}
pg_start() {  # a server just stopped may still hold its socket lock for a moment
  for _ in $(seq 1 20); do
    up "$PGPORT" && return 0
    (cd /tmp && runuser -u postgres -- $PGBIN/pg_ctl -D "$B/pg/data" -l "$B/pg/server.log" -w -t 60 start >/dev/null 2>&1) && return 0
    sleep 0.5
  done
  return 1
}
pg_stop() { (cd /tmp && runuser -u postgres -- $PGBIN/pg_ctl -D "$B/pg/data" -m fast -w stop >/dev/null 2>&1); }
pg_signal() {  # SIGSTOP or SIGCONT to the postmaster and its children (all started by servers.sh)
  local main; main=$(head -1 "$B/pg/data/postmaster.pid" 2>/dev/null) || return 0
  kill "-$1" "$main" $(pgrep -P "$main") 2>/dev/null || true
}
sshd_sessions() { local main; main=$(cat "$B/sshd/sshd.pid" 2>/dev/null) && pgrep -P "$main"; }

setup() {
  rm -rf "$W"; mkdir -p "$DATA"
  : >"$LEDGER"; : >"$RECEIPTS"; : >"$SKIPPED"
  ensure_servers
  set_db_clock 0
  psql_store -d rprotest -c "DROP SCHEMA IF EXISTS $SCHEMA CASCADE; CREATE SCHEMA $SCHEMA AUTHORIZATION rpro;" >/dev/null
  local conn="DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=$PGPORT;DATABASE=rprotest;ConnSettings=SET search_path TO oracle,$SCHEMA,pg_catalog,public"
  "$BUILD/rpro9demo" --odbc "$conn;UID=rpro;PWD=rpro;" --schema "$SCHEMA" --customers 1500 --receipts 0 >"$W/store.log" 2>&1 ||
    { echo "faults: could not create the store (see $W/store.log)" >&2; exit 2; }
  rm -rf "$FTP_REMOTE" "$SFTP_REMOTE"
  mkdir -p "$FTP_REMOTE/tmp" "$FTP_REMOTE/final" "$SFTP_REMOTE/tmp" "$SFTP_REMOTE/final"
  chown -R sftptest:sftptest "$SFTP_REMOTE"
  local fingerprints
  fingerprints=$(for k in "$B"/sshd/ssh_host_*_key.pub; do ssh-keygen -l -E sha256 -f "$k" | cut -d' ' -f2; done | paste -sd,)
  {
    printf '[RetailPro9DB]\r\nDriver=ODBC\r\nDatabase=%s\r\nOracleUsername=rpro\r\nOraclePassword=rpro\r\nSBSNum=1\r\nQueryTimeout=%s\r\nConnectTimeout=%s\r\n' "$conn" "$DB_TIMEOUT" "$DB_TIMEOUT"
    printf '[FTP]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=ftpuser\r\nPasswordEncrypted=1\r\nPassword=%s\r\n' "$FTPPORT" "$(printf ftppass | base64)"
    printf 'UploadPath=/faults/final\r\nTempUploadPath=/faults/tmp\r\nUseSFTP=0\r\nHostKeyFingerprint=%s\r\n' "$fingerprints"
    printf '[CustomerFileExport]\r\nUploadAfter=True\r\nLastExportDateTime=%s\r\n' "$(date -d '-1 day' '+%Y-%m-%dT%H:%M:%S%:z')"
    printf '[SalesFileExport]\r\nUploadAfter=True\r\nLastExportDateTime=%s\r\n' "$(date -d '-1 day' '+%Y-%m-%dT%H:%M:%S%:z')"
  } >"$INI"
  chmod 600 "$INI"
}

use_protocol() {  # ftp|sftp: the server settings in the INI, as the configuration page writes them
  local ini=$INI
  if [ "$1" = sftp ]; then
    set_key FTP Port "$SSHPORT"; set_key FTP UserName sftptest; set_key FTP Password "$(printf sftppass | base64)"
    set_key FTP UploadPath upload/faults/final; set_key FTP TempUploadPath upload/faults/tmp; set_key FTP UseSFTP 1
  else
    set_key FTP Port "$FTPPORT"; set_key FTP UserName ftpuser; set_key FTP Password "$(printf ftppass | base64)"
    set_key FTP UploadPath /faults/final; set_key FTP TempUploadPath /faults/tmp; set_key FTP UseSFTP 0
  fi
}
set_key() {  # section key value (the key exists)
  sed -i "/^\[$1\]/,/^\[/ s|^$2=.*\r\$|$2=$3\r|" "$INI"
}
ini_keys() { awk -F= '/^\[/{s=$0} /=/{print s"/"$1}' "$INI" | tr -d '\r' | sort; }

change_customers() {  # round: a few customers get a new first name and a modification time
  local round=$1 count=$((RANDOM % 4 + 1)) now sids
  now=$(db_now) || return 1  # the store's records carry the database's clock
  sids=$(psql_store -c "SELECT cust_sid::text FROM $SCHEMA.customer_v WHERE sbs_no = 1 AND active = 1 ORDER BY random() LIMIT $count") || return 1
  for sid in $sids; do
    psql_store -c "UPDATE $SCHEMA.customer_v SET first_name = 'R${round}x$sid', modified_date = TIMESTAMP '$now' WHERE cust_sid = $sid" >/dev/null || return 1
    printf '%s\tR%sx%s\n' "$sid" "$round" "$sid" >>"$LEDGER"
  done
}

# Runs the export; $1 = how many milliseconds before a kill -9 (0: none). Sets RUN_STATUS.
run_export() {
  local killAfter=$1 user=${2:-root} pid start
  start=$(date +%s)
  if [ "$user" = root ]; then
    QUAYHOST_DATA_DIR=$DATA timeout -s KILL "$RUN_LIMIT" "$PROGRAM" -ExportCustomers >>"$W/runs.log" 2>&1 &
  else
    runuser -u "$user" -- env QUAYHOST_DATA_DIR="$DATA" timeout -s KILL "$RUN_LIMIT" "$PROGRAM" -ExportCustomers >>"$W/runs.log" 2>&1 &
  fi
  pid=$!
  if [ "$killAfter" -gt 0 ]; then
    sleep "$(printf '%d.%03d' $((killAfter / 1000)) $((killAfter % 1000)))"
    pkill -KILL -P "$pid" 2>/dev/null  # the program is timeout's only child
    kill -KILL "$pid" 2>/dev/null
  fi
  { wait "$pid"; } 2>/dev/null; RUN_STATUS=$?
  RUN_SECONDS=$(($(date +%s) - start))
  [ "$RUN_STATUS" -eq 137 ] && [ "$killAfter" -eq 0 ] && return 1  # killed by the time limit: hung
  [ "$RUN_SECONDS" -ge "$RUN_LIMIT" ] && return 1
  return 0
}

partial_finals() {  # files in the upload folders that are not complete export files
  /usr/bin/python3 - "$FTP_REMOTE/final" "$SFTP_REMOTE/final" <<'PY'
import csv, io, os, sys
for folder in sys.argv[1:]:
    for name in sorted(os.listdir(folder)):
        data = open(os.path.join(folder, name), 'rb').read()
        rows = list(csv.reader(io.StringIO(data.decode('cp1252', 'replace'), newline=''), delimiter='\t', quotechar='"'))
        fields = 32 if name.startswith('sales_') else 21
        if not data.endswith(b'\r\n') or any(len(row) != fields for row in rows):
            print(os.path.join(folder, name))
PY
}

check_delivered() {  # every change of the ledger (its latest state) is in an upload folder
  local delivered=$W/delivered missing
  /usr/bin/python3 - "$FTP_REMOTE/final" "$SFTP_REMOTE/final" <<'PY' | sort -u >"$delivered"
import csv, io, os, sys
for folder in sys.argv[1:]:
    for name in os.listdir(folder):
        text = open(os.path.join(folder, name), 'rb').read().decode('cp1252', 'replace')
        for row in csv.reader(io.StringIO(text, newline=''), delimiter='\t', quotechar='"'):
            if len(row) > 4:
                print(row[0] + '\t' + row[4])
PY
  missing=$(awk -F'\t' '{latest[$1]=$2} END {for (s in latest) print s"\t"latest[s]}' "$LEDGER" | sort | comm -23 - "$delivered")
  [ -z "$missing" ] || { echo "$missing" | head -5; return 1; }
}

# --- the faults: each sets up its fault, runs, and undoes it ----------------------------
fault_kill() { run_export $((RANDOM % (TYPICAL_MS + 400) + 50)); }
fault_server_down() {  # the FTP or SFTP server is not running
  tests/support/servers.sh stop "$PROTOCOL" >/dev/null
  run_export 0; local s=$?
  tests/support/servers.sh start "$PROTOCOL" >/dev/null
  return $s
}
fault_connection_cut() {  # FTP stopped or SFTP sessions killed while the run goes on
  ( sleep "0.$((RANDOM % 9 + 1))"
    if [ "$PROTOCOL" = sftp ]; then for p in $(sshd_sessions); do kill -KILL "$p" 2>/dev/null; done
    else tests/support/servers.sh stop ftp >/dev/null; fi ) &
  local cutter=$!
  run_export 0; local s=$?
  wait "$cutter"
  [ "$PROTOCOL" = ftp ] && tests/support/servers.sh start ftp >/dev/null
  return $s
}
fault_pg_stop() {
  ( sleep "0.$((RANDOM % 9))"; pg_stop ) &
  local stopper=$!
  run_export 0; local s=$?
  wait "$stopper"; pg_start
  return $s
}
fault_pg_freeze() {  # the database stops answering in the middle of a run, often for longer than it may take
  local hold=$((RANDOM % (2 * DB_TIMEOUT) + 2)) mark=$W/frozen-at ended took
  rm -f "$mark"
  # At any hundredth of a second of the run's first moments: the login, the selection, the
  # lookups and the upload each take a part of them.
  ( sleep "$(printf '0.%02d' $((RANDOM % 80)))"; pg_signal STOP; date +%s%N >"$mark"; sleep "$hold"; pg_signal CONT ) &
  local freezer=$!
  run_export 0; local s=$?
  ended=$(date +%s%N)
  wait "$freezer"; pg_signal CONT
  # A call may wait the timeout and the watchdog's second of grace; a freeze during the
  # login is left to the driver's login timeout, which restarts for its second attempt.
  # Two timeouts and two seconds for the end of the run bound every frozen run.
  [ -f "$mark" ] || return $s
  took=$(((ended - $(cat "$mark")) / 1000000))
  log "  frozen for ${hold} s; the run ended ${took} ms after the freeze (status $RUN_STATUS)"
  if [ "$took" -gt $(((2 * DB_TIMEOUT + 2) * 1000)) ]; then
    echo "the run ended ${took} ms after the database froze (bound $((2 * DB_TIMEOUT + 2)) s)"; return 1
  fi
  return $s
}
fault_disk_full() {  # the export folder on a small file system that is nearly full
  local exports=$DATA/Exports stash=$W/exports-stash
  mountpoint -q "$exports" && umount "$exports"
  rm -rf "$stash"; mkdir -p "$stash" "$exports/Archive"
  # The pending files move onto the small file system (none stays below it to come back
  # later); the archive stays where it is and only takes what this run archives.
  find "$exports" -maxdepth 1 -type f -exec mv -t "$stash" {} +
  mount -t tmpfs -o size=2m tmpfs "$exports" || return 1
  mkdir "$exports/Archive"; cp -a "$stash"/. "$exports"/; rm -rf "$stash"; mkdir -p "$stash"
  head -c $((1900 * 1024 - RANDOM % 200 * 1024)) /dev/zero >"$exports/filler" 2>/dev/null
  run_export 0; local s=$?
  rm -f "$exports/filler"
  cp -a "$exports"/. "$stash"/
  umount "$exports" || { sleep 1; umount "$exports"; } || return 1
  cp -a "$stash"/Archive/. "$exports"/Archive/; rm -rf "$stash"/Archive
  cp -a "$stash"/. "$exports"/; rm -rf "$stash"
  return $s
}
fault_unreadable_ini() {  # the program runs as an account that may not read the INI file
  local before after
  before=$(md5sum <"$INI")
  chown -R nobody "$DATA"; chown root "$INI"; chmod 600 "$INI"
  run_export 0 nobody; local s=$?
  chown -R root "$DATA"
  after=$(md5sum <"$INI")
  [ "$before" = "$after" ] || { echo "the unreadable INI file changed"; return 1; }
  [ "$RUN_STATUS" -ne 0 ] || { echo "a run that could not read its settings exited 0"; return 1; }
  return $s
}
# --- late records: the database's clock, late commits, late arrivals ---------------------
LOOKBACK_DAYS=3        # the exports' default; the administrator fault changes it
# Late arrivals are dated within the shortest lookback set so far: a raised lookback
# reaches back only as far as the ledger has covered since (before that, records count
# as sent, so a raise never resends).
LATE_DAYS=$LOOKBACK_DAYS
DB_TZ=                 # the zone the store's sessions see (empty: the server's)
psql_tills() {  # a statement as a till writes it: on the database's clock
  if [ -n "$DB_TZ" ]; then psql_store -c "SET TIME ZONE '$DB_TZ'" "$@"; else psql_store "$@"; fi
}
db_now() { psql_tills -c "SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')"; }
# The database's clock off the machine's by $1 seconds (0: as the server has it). Modelled
# by a zone shifted by that much for the store's login and the tills: the run's watermark
# and every date they write follow that clock, the machine's does not.
set_db_clock() {
  local skew=$1 east posix sign
  if [ "$skew" -eq 0 ]; then
    DB_TZ=
    psql_store -c "ALTER ROLE rpro IN DATABASE rprotest RESET timezone" >/dev/null
    return
  fi
  east=$(psql_store -c "SELECT EXTRACT(timezone FROM now())::int") || return 1
  east=$((east + skew))
  sign=-; [ "$east" -lt 0 ] && { sign=+; east=$((-east)); }  # POSIX zones count west
  posix=$(printf 'QHS%s%02d:%02d' "$sign" $((east / 3600)) $((east % 3600 / 60)))  # whole minutes only
  psql_store -c "ALTER ROLE rpro IN DATABASE rprotest SET timezone = '$posix'" >/dev/null || return 1
  DB_TZ=$posix
}
# A customer changed with the given date (the database's clock); the change goes to the ledger.
# Whether a date (database clock text) lies in a span the administrator skipped.
in_skipped_span() {
  awk -F'\t' -v d="$1" '$1 < d && d <= $2 {found=1} END {exit !found}' "$SKIPPED"
}
change_customer_dated() {  # tag date
  local sid
  in_skipped_span "$2" && { log "  a change dated $2 falls in a skipped span"; return 0; }
  sid=$(psql_store -c "SELECT cust_sid::text FROM $SCHEMA.customer_v WHERE sbs_no = 1 AND active = 1 ORDER BY random() LIMIT 1") || return 1
  psql_store -c "UPDATE $SCHEMA.customer_v SET first_name = '$1x$sid', modified_date = TIMESTAMP '$2' WHERE cust_sid = $sid" >/dev/null || return 1
  printf '%s\t%sx%s\n' "$sid" "$1" "$sid" >>"$LEDGER"
}
# A receipt with 1 to 3 lines that reaches the store now, created at the given date.
arrive_receipt() {  # sid date
  local sid=$1 created=$2 items=$((RANDOM % 3 + 1)) cust pos
  in_skipped_span "$created" && { log "  a receipt dated $created falls in a skipped span"; return 0; }
  cust=$(psql_store -c "SELECT cust_sid::text FROM $SCHEMA.customer_v WHERE sbs_no = 1 ORDER BY random() LIMIT 1") || return 1
  psql_store -c "INSERT INTO $SCHEMA.invoice_v (invc_sid, sbs_no, store_no, workstation, invc_no, invc_type, cust_sid, addr_no, created_date, post_date)
                 VALUES ($sid, 1, 1, 1, $((sid % 1000000000)), 0, $cust, 1, TIMESTAMP '$created', TIMESTAMP '$created')" >/dev/null || return 1
  for pos in $(seq 1 "$items"); do
    psql_store -c "INSERT INTO $SCHEMA.invc_item_v (invc_sid, item_pos, qty, orig_price, price) VALUES ($sid, $pos, 1, 10, 10)" >/dev/null || return 1
    printf '%s\t%s\n' "$sid" "$pos" >>"$RECEIPTS"
  done
}
run_sales() {  # the sales export with upload; sets RUN_STATUS
  QUAYHOST_DATA_DIR=$DATA timeout -s KILL "$RUN_LIMIT" "$PROGRAM" -ExportSales >>"$W/runs.log" 2>&1
  RUN_STATUS=$?
  [ "$RUN_STATUS" -ne 137 ]
}
fault_db_clock() {  # the database's clock up to 10 minutes behind or ahead of the machine's
  local skew=$(((RANDOM % 10 + 1) * 60)) s  # a zone offset is whole minutes
  [ $((RANDOM % 2)) -eq 0 ] && skew=$((-skew))
  set_db_clock "$skew" || return 1
  log "  database clock ${skew} s off the machine's"
  change_customer_dated "C${skew}" "$(db_now)" || return 1
  run_export 0; s=$?
  # Committed just after that run read the store, dated up to 30 s before it started.
  change_customer_dated "A${skew}" "$(psql_tills -c "SELECT to_char(LOCALTIMESTAMP - interval '$((RANDOM % 30 + 5)) seconds', 'YYYY-MM-DD HH24:MI:SS')")" || return 1
  set_db_clock 0
  return $s
}
fault_late_commit() {  # a change committed while the run reads, dated before the run started
  local before tag=L$RANDOM
  before=$(db_now) || return 1
  ( sleep "0.$((RANDOM % 9))"; change_customer_dated "$tag" "$before" ) &
  local writer=$!
  run_export 0; local s=$?
  wait "$writer"
  return $s
}
fault_late_arrival() {  # receipts and customers that arrive up to the lookback late with their dates
  local n late
  [ -f "$DATA/sales-sent.db" ] || run_sales || return 1  # the sales export knows what it sent
  for n in $(seq 1 $((RANDOM % 2 + 1))); do
    late=$(((RANDOM * 32768 + RANDOM) % (LATE_DAYS * 86400 - 3600) + 1))
    arrive_receipt "$((900000000000 + ${round:-0} * 100 + n))" \
      "$(psql_tills -c "SELECT to_char(LOCALTIMESTAMP - interval '$late seconds', 'YYYY-MM-DD HH24:MI:SS')")" || return 1
    late=$(((RANDOM * 32768 + RANDOM) % (LATE_DAYS * 86400 - 3600) + 1))
    change_customer_dated "D$n" "$(psql_tills -c "SELECT to_char(LOCALTIMESTAMP - interval '$late seconds', 'YYYY-MM-DD HH24:MI:SS')")" || return 1
  done
  run_export 0; local s=$?
  run_sales || { echo "the sales run hung"; return 1; }
  [ "$RUN_STATUS" -eq 0 ] || { echo "the sales run exited $RUN_STATUS"; return 1; }
  return $s
}
check_receipts_delivered() {  # every late receipt line is in an upload folder
  local missing
  missing=$(/usr/bin/python3 - "$RECEIPTS" "$FTP_REMOTE/final" "$SFTP_REMOTE/final" <<'PY'
import csv, io, os, sys
sent = set()
for folder in sys.argv[2:]:
    for name in os.listdir(folder):
        if not name.startswith('sales_'):
            continue
        text = open(os.path.join(folder, name), 'rb').read().decode('cp1252', 'replace')
        for row in csv.reader(io.StringIO(text, newline=''), delimiter='\t', quotechar='"'):
            if len(row) > 20:
                sent.add(row[0] + '\t' + row[20])
for line in open(sys.argv[1]):
    if line.strip() and line.rstrip('\n') not in sent:
        print(line.rstrip('\n').replace('\t', '/'))
PY
)
  [ -z "$missing" ] || { echo "$missing" | head -5; return 1; }
}
# The records the round's clean run took from the lookback window (the last lines of its file,
# after today's) must not be in a file that an earlier completed clean run wrote.
COMPLETED_FILES=()
check_window_adds_nothing_sent() {  # round
  local text late file
  text=$(awk -v mark="=== round $1 clean run" '$0 == mark {found=1; buf=""} found {buf = buf $0 "\n"} END {printf "%s", buf}' "$W/runs.log")
  file=$(printf '%s' "$text" | grep -o 'Exported [0-9]* customers to .*' | tail -1 | sed 's/^Exported [0-9]* customers to //')
  [ -n "$file" ] || return 0
  file=$DATA/Exports/Archive/$(basename "$file")
  late=$(printf '%s' "$text" | grep -o 'Late customers: [0-9]*' | tail -1 | grep -o '[0-9]*$')
  if [ -n "$late" ] && [ "$late" -gt 0 ] && [ ${#COMPLETED_FILES[@]} -gt 0 ]; then
    local again
    again=$(/usr/bin/python3 - "$file" "$late" "${COMPLETED_FILES[@]}" <<'PY'
import csv, io, sys
def rows(path):
    text = open(path, 'rb').read().decode('cp1252', 'replace')
    return [r for r in csv.reader(io.StringIO(text, newline=''), delimiter='\t', quotechar='"') if len(r) > 4]
late = {(r[0], r[4]) for r in rows(sys.argv[1])[-int(sys.argv[2]):]}
for earlier in sys.argv[3:]:
    for r in rows(earlier):
        if (r[0], r[4]) in late:
            print(r[0] + '/' + r[4])
PY
)
    [ -z "$again" ] || { echo "$again" | head -5; COMPLETED_FILES+=("$file"); return 1; }
  fi
  [ -f "$file" ] && COMPLETED_FILES+=("$file")
  return 0
}

# --- the administrator on the export pages between runs ----------------------------------
history() { "$HISTORY_TOOL" "$INI" "$@"; }
watermark_text() {  # the customer export's last-export time as database clock text
  grep -a '^LastExportDateTime=' "$INI" | head -1 | tr -d '\r' | cut -d= -f2 | cut -c1-19 | tr T ' '
}
fault_admin() {  # the lookback raised or lowered, the last-export time changed without a change, moved back or forward, or left
  local days=$((RANDOM % 7 + 1)) before after gap ini_before
  history CustomerFileExport customers lookback "$days" >/dev/null && history SalesFileExport sales lookback "$days" >/dev/null || return 1
  log "  lookback $LOOKBACK_DAYS -> $days days"
  LOOKBACK_DAYS=$days; [ "$days" -lt "$LATE_DAYS" ] && LATE_DAYS=$days
  case $((RANDOM % 4)) in
    0) ini_before=$(md5sum <"$INI")
       history CustomerFileExport customers same >/dev/null || return 1
       [ "$(md5sum <"$INI")" = "$ini_before" ] || { echo "Change without a change wrote the settings file"; return 1; }
       log "  last export: Change, saved unchanged" ;;
    1) history CustomerFileExport customers back $((RANDOM % 7200 + 60)) | { IFS=$'\t' read -r before after; log "  last export moved back: $before -> $after"; } ;;
    2) # Forward, but not past this round's changes (the administrator skips what lies between).
       gap=$(psql_tills -c "SELECT floor(EXTRACT(EPOCH FROM (TIMESTAMP '$ROUND_DB_TIME' - TIMESTAMP '$(watermark_text)')))::int - 1") || return 1
       if [ "$gap" -gt 0 ]; then
         before=$(watermark_text)
         history CustomerFileExport customers forward $((RANDOM % gap + 1)) >/dev/null || return 1
         after=$(watermark_text)
         printf '%s\t%s\n' "$before" "$after" >>"$SKIPPED"
         log "  last export moved forward: $before -> $after (skipped)"
       fi ;;
    *) log "  last export left as it was" ;;
  esac
  run_export 0
}
# Every receipt line's address columns are those of its customer's address in the store.
incomplete_lines() {
  psql_store -F $'\t' -c "SELECT cust_sid::text, addr_no::text, coalesce(zip, '') FROM $SCHEMA.cust_address_v" >"$W/addresses" || return 0
  /usr/bin/python3 - "$W/addresses" "$FTP_REMOTE/final" "$SFTP_REMOTE/final" <<'PY'
import csv, io, os, sys
zips = {}
for line in open(sys.argv[1]):
    parts = line.rstrip('\n').split('\t')
    if len(parts) == 3:
        zips[(parts[0], parts[1])] = parts[2]
for folder in sys.argv[2:]:
    for name in sorted(os.listdir(folder)):
        if not name.startswith('sales_'):
            continue
        text = open(os.path.join(folder, name), 'rb').read().decode('cp1252', 'replace')
        for row in csv.reader(io.StringIO(text, newline=''), delimiter='\t', quotechar='"'):
            if len(row) == 32 and (row[1], '1') in zips and row[26] != zips[(row[1], '1')]:
                print(name + ':' + row[0] + '/' + row[20])
PY
}

FAULTS=(kill kill kill server_down connection_cut pg_stop pg_freeze disk_full unreadable_ini)
FAULTS+=(db_clock late_commit late_arrival admin admin)
# --- faults of the staging and the delivery record ---------------------------------------
remote_of() { if [ "$PROTOCOL" = sftp ]; then echo "$SFTP_REMOTE"; else echo "$FTP_REMOTE"; fi; }
fault_temp_emptied() {  # killed at a step of the delivery; then an operator empties the temporary folder
  run_export_kill_at "${DELIVERY_STEPS[$((RANDOM % ${#DELIVERY_STEPS[@]}))]}"; local s=$?
  find "$(remote_of)/tmp" -mindepth 1 -delete
  return $s
}
fault_no_temp() {  # no temporary folder configured (this round and its clean run), killed at a random moment
  set_key FTP TempUploadPath ""
  run_export $((RANDOM % (TYPICAL_MS + 400) + 50))
}
fault_namesake() {  # someone else's files under the names this run's export may take, in the upload folder
  local final t0 i name names=() replaced=
  final=$(remote_of)/final
  t0=$(date +%s)
  for i in $(seq 0 20); do
    name="customers_$(date -d "@$((t0 + i))" '+%Y-%m-%d_%H%M%S').csv"
    [ -e "$final/$name" ] && continue  # (never one of ours)
    printf 'namesake\r\n' >"$final/$name"; names+=("$name")
  done
  [ "$PROTOCOL" = sftp ] && [ ${#names[@]} -gt 0 ] && (cd "$final" && chown sftptest:sftptest "${names[@]}")
  run_export 0; local s=$?
  for name in "${names[@]}"; do
    [ "$(cat "$final/$name" 2>/dev/null)" = $'namesake\r' ] || replaced="$replaced $name"
    rm -f "$final/$name"
  done
  [ -z "$replaced" ] || { echo "a namesake in the upload folder was replaced:$replaced"; return 1; }
  return $s
}
# Kills the run (kill -9) as soon as one step of the delivery is seen, with or without a
# temporary folder: the export file written, the upload staged, the delivery record
# written, the file moved into the upload folder, the file archived, the watermark saved.
DELIVERY_STEPS=(written staged record moved archived watermark)
fault_kill_step() {
  [ $((RANDOM % 2)) -eq 0 ] && set_key FTP TempUploadPath ""
  run_export_kill_at "${DELIVERY_STEPS[$((RANDOM % ${#DELIVERY_STEPS[@]}))]}"
}
run_export_kill_at() {  # $1: the step; sets RUN_STATUS; false when the run hung
  local step=$1 pid watcher start
  log "  kill at step $step (TempUploadPath=$(grep -a '^TempUploadPath=' "$INI" | tr -d '\r' | cut -d= -f2))"
  start=$(date +%s)
  QUAYHOST_DATA_DIR=$DATA timeout -s KILL "$RUN_LIMIT" "$PROGRAM" -ExportCustomers >>"$W/runs.log" 2>&1 &
  pid=$!
  /usr/bin/python3 - "$pid" "$step" "$DATA/Exports" "$(remote_of)" "$INI" <<'PY' &
import os, sys, time
pid, step, exports, remote, ini = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
folders = {'exports': exports, 'archive': exports + '/Archive', 'tmp': remote + '/tmp', 'final': remote + '/final'}
def names(key):
    try:
        return set(os.listdir(folders[key]))
    except OSError:
        return set()
before = {key: names(key) for key in folders}
mtime = os.stat(ini).st_mtime_ns
def new(key):
    return names(key) - before[key]
def seen():
    if step == 'written':
        return any(n.startswith('customers_') and n.endswith('.csv') for n in new('exports'))
    if step == 'staged':
        return bool(new('tmp')) or any(n.startswith('.') and n.endswith('.part') for n in new('final'))
    if step == 'record':
        return any(n.endswith('.delivering') for n in new('exports'))
    if step == 'moved':
        return any(not n.startswith('.') for n in new('final'))
    if step == 'archived':
        return bool(new('archive'))
    return os.stat(ini).st_mtime_ns != mtime
def running():
    try:
        return open('/proc/%d/stat' % pid).read().split(') ')[1][0] not in 'ZX'
    except OSError:
        return False
while running():
    if seen():
        sys.exit(0)
    time.sleep(0.001)
sys.exit(1)
PY
  watcher=$!
  local program=""
  if wait "$watcher"; then
    program=$(pgrep -P "$pid" || true)
    pkill -KILL -P "$pid" 2>/dev/null  # the program is timeout's only child
    kill -KILL "$pid" 2>/dev/null
    log "  killed at $step"
  fi
  { wait "$pid"; } 2>/dev/null; RUN_STATUS=$?
  # The program is timeout's child, not ours: a killed one may still be closing its files
  # (and so its lock) after timeout is gone. --status is asked once it has ended.
  [ -z "$program" ] || wait_gone "$program"
  RUN_SECONDS=$(($(date +%s) - start))
  [ "$RUN_SECONDS" -lt "$RUN_LIMIT" ]
}

wait_gone() {  # pid...: until each has ended (a zombie has closed its files), 10 s at most
  local p
  for p in "$@"; do
    for _ in $(seq 1 1000); do
      case "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" in ''|Z|X) break ;; esac
      sleep 0.01
    done
  done
}

# --- what --status says after a run: never FINISHED for a run that did not finish --------
mark_run() {  # before a run: its start, the watermark and the export files, for check_status
  RUN_MARK=$(date '+%Y-%m-%d %H:%M:%S')
  WATERMARK_MARK=$(grep -a '^LastExportDateTime=' "$INI")
  FILES_MARK=$(ls -a "$DATA/Exports" "$DATA/Exports/Archive" 2>/dev/null)
}
check_status() {  # $1: which run; checks --status against RUN_STATUS of the run just ended
  local out code row status started
  out=$(QUAYHOST_DATA_DIR=$DATA "$PROGRAM" --status 2>&1); code=$?
  row=$(echo "$out" | grep -a '^Export Customers  ')
  status=$(echo "$row" | awk '{print $3}')
  started=$(echo "$row" | awk '{print $4" "$5}')
  log "  --status after the $1: $code $status (run status $RUN_STATUS)"
  [ "$status" != RUNNING ] || { echo "--status shows RUNNING after the $1 ended"; return 1; }
  if [ "$RUN_STATUS" -eq 0 ]; then
    [ "$code" -eq 0 ] && [ "$status" = FINISHED ] || { echo "--status exits $code with $status after a $1 that finished"; return 1; }
    return 0
  fi
  if [ "$status" = FINISHED ]; then
    # Only a run that recorded its end before the kill, or an earlier run's entry when
    # this one was killed before its integration started (it wrote no file), may show
    # FINISHED.
    [[ "$started" < "$RUN_MARK" ]] && [ "$(ls -a "$DATA/Exports" "$DATA/Exports/Archive" 2>/dev/null)" = "$FILES_MARK" ] &&
      return 0
    [ "$(grep -a '^LastExportDateTime=' "$INI")" != "$WATERMARK_MARK" ] && [ "$RUN_STATUS" -eq 137 ] && return 0
    echo "--status shows FINISHED (exit $code) for a $1 that ended with $RUN_STATUS"; return 1
  fi
  [ "$code" -eq 1 ] || { echo "--status exits $code with $status after a failed $1"; return 1; }
  if [ "$RUN_STATUS" -eq 137 ] && [ "$status" != FAILED ] && ! [[ "$started" < "$RUN_MARK" ]]; then
    echo "--status shows $status, not FAILED, for a killed $1"; return 1
  fi
  return 0
}
archived_unsent() {  # archived files that no upload folder holds as they were archived
  local file name
  for file in "$DATA"/Exports/Archive/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    cmp -s "$file" "$FTP_REMOTE/final/$name" || cmp -s "$file" "$SFTP_REMOTE/final/$name" || echo "$name"
  done
}
FAULTS_DELIVERY=(temp_emptied no_temp namesake kill_step kill_step)

FAULTS+=("${FAULTS_DELIVERY[@]}")
if [ -n "$ONLY" ]; then
  declare -F "fault_$ONLY" >/dev/null || { echo "faults: no fault named $ONLY" >&2; exit 2; }
  FAULTS=("$ONLY")
fi

# --- the campaign ------------------------------------------------------------------------
setup
echo "faults: $ROUNDS rounds, seed $SEED, files in $W"
use_protocol ftp
run_export 0 && [ "$RUN_STATUS" -eq 0 ] || { echo "faults: the first run failed (see $W/runs.log)" >&2; exit 2; }
t0=$(date +%s%N); run_export 0; TYPICAL_MS=$((($(date +%s%N) - t0) / 1000000))
KEYS_BEFORE=$(ini_keys)
passed=0; failed=0
for round in $(seq 1 "$ROUNDS"); do
  PROTOCOL=$([ $((RANDOM % 2)) -eq 0 ] && echo ftp || echo sftp)
  fault=${FAULTS[$((RANDOM % ${#FAULTS[@]}))]}
  problems=()
  ensure_servers
  use_protocol "$PROTOCOL"
  sleep 1  # changes fall in a later second than the last run's start
  ROUND_DB_TIME=$(db_now)
  change_customers "$round" || problems+=("could not change the store")
  log "round $round $PROTOCOL $fault"
  echo "=== round $round $PROTOCOL $fault" >>"$W/runs.log"
  mark_run
  "fault_$fault" || problems+=("fault run hung or failed its own check (status $RUN_STATUS, ${RUN_SECONDS}s)")
  why=$(check_status "fault run") || problems+=("$why")
  ensure_servers
  echo "=== round $round clean run" >>"$W/runs.log"
  mark_run
  if ! run_export 0; then problems+=("the clean run hung"); fi
  why=$(check_status "clean run") || problems+=("$why")
  unsent=$(archived_unsent)
  [ -z "$unsent" ] || problems+=("archived but not in an upload folder: $(echo $unsent)")
  [ "$RUN_STATUS" -eq 0 ] || problems+=("the first clean run exited $RUN_STATUS")
  leftovers=$(ls "$DATA/Exports" 2>/dev/null | grep -v '^Archive$')
  [ -z "$leftovers" ] || problems+=("left in the export folder: $(echo $leftovers)")
  partial=$(partial_finals)
  [ -z "$partial" ] || problems+=("partial file in an upload folder: $(echo $partial)")
  [ "$(ini_keys | comm -23 <(echo "$KEYS_BEFORE") -)" = "" ] || problems+=("INI keys lost: $(ini_keys | comm -23 <(echo "$KEYS_BEFORE") - | paste -sd' ')")
  missing=$(check_delivered) || problems+=("changed but never delivered: $(echo $missing)")
  missing=$(check_receipts_delivered) || problems+=("late receipt lines never delivered: $(echo $missing)")
  incomplete=$(incomplete_lines)
  [ -z "$incomplete" ] || problems+=("receipt lines without their customer's address: $(echo $incomplete | head -c 300)")
  [ "$RUN_STATUS" -ne 0 ] || check_window_adds_nothing_sent "$round" >"$W/sent-again" ||
    problems+=("the lookback window sent again what a completed run wrote: $(echo $(cat "$W/sent-again"))")
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1)); log "  ok"
  else
    failed=$((failed + 1))
    echo "round $round ($PROTOCOL, $fault): ${problems[*]}"
    log "  FAILED: ${problems[*]}"
    # Start the next round from a clean state: deliver what is pending.
    run_export 0 >/dev/null
  fi
done
echo "faults: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
