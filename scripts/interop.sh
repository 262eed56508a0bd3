#!/bin/bash
# The interoperability matrix: the real program's delivery against every server receivers
# run (pyftpdlib, OpenSSH, ProFTPD with mod_tls and mod_sftp, vsftpd with FTPS; pyftpdlib and
# OpenSSH also behind the proxies tinyproxy and microsocks), the ODBC set-up checks, the
# Oracle dialect guard and the listing parsers. Installs what is missing, builds what it
# needs, starts the servers of tests/support/servers.sh (ports and base from the same QH_*
# variables) and stops them on every way out. Run as root.
# Ends with "interop: N passed, M failed" (test cases; skipped ones are not counted).
# QH_INTEROP_SKIP_DEPS=1 leaves the packages alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
[ "${QH_INTEROP_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh
scripts/build.sh interop_tests rpro9_tests transfer_tests quayhost quayexport >/dev/null
export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-test}
export QH_REQUIRE_SERVERS=1 QT_QPA_PLATFORM=offscreen
servers=(ftp sftp ftps proftpd vsftpd tinyproxy microsocks)
trap '"$root/tests/support/servers.sh" stop "${servers[@]}" >/dev/null 2>&1 || true' EXIT
"$root/tests/support/servers.sh" start "${servers[@]}"

logs=$(mktemp -d)
run() {  # name binary [gtest filter]
  local name=$1 binary=$2 filter=${3:-*}
  echo "interop: $name"
  "$root/build/tests/$binary" --gtest_filter="$filter" >"$logs/$name.log" 2>&1 || true
  grep -E '^\[ +(OK|FAILED) +\] .*\([0-9]+ ms\)$' "$logs/$name.log" | sed 's/^/  /' || true
}
run servers interop/interop_tests
run dialect rpro9/rpro9_tests 'OracleDialectTest.*'
run listings transfer/transfer_tests 'MLSDListingTest.*:FTPListingTest.*:FTPWireTest.*'

passed=$(cat "$logs"/*.log | grep -cE '^\[ +OK +\] .*\([0-9]+ ms\)$' || true)
failed=$(cat "$logs"/*.log | grep -cE '^\[ +FAILED +\] .*\([0-9]+ ms\)$' || true)
# A binary that ended without its summary (a crash) counts as a failure of its own.
for log in "$logs"/*.log; do
  grep -qE '^\[==========\] .* ran\.' "$log" || { echo "interop: $(basename "$log" .log) did not finish; see $log"; failed=$((failed + 1)); }
done
[ "$failed" = 0 ] || echo "interop: the logs are in $logs"
echo "interop: $passed passed, $failed failed"
[ "$failed" = 0 ]
