#!/bin/bash
# Installs what is needed, builds Quayhost, creates the demo store and a data folder that
# points at it, runs the main job unattended (no display needed) and shows the files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh quayhost quayexport quaydb quaywire quayjournal rpro9demo

demo=${QUAYHOST_DEMO_DIR:-$PWD/build/demo}
rm -rf "$demo"
mkdir -p "$demo/data"
build/rpro9demo --out "$demo/store.db"
printf '[RetailPro9DB]\r\nDriver=SQLite\r\nDatabase=%s\r\nSBSNum=1\r\n' "$demo/store.db" >"$demo/data/quayhost.ini"
chmod 600 "$demo/data/quayhost.ini"

echo
echo "Running: quayhost -ExportCustomers -ExportSales   (data folder $demo/data)"
status=0
QUAYHOST_DATA_DIR="$demo/data" build/quayhost -ExportCustomers -ExportSales >"$demo/run.log" 2>&1 || status=$?
grep -E 'STARTED|Export(ed|ing)|No (customers|receipts)|FINISHED|ABORTED|CANCELED|ERROR' "$demo/run.log" || true
echo "Exit code: $status"
echo
for file in "$demo"/data/Exports/*.csv; do
  [ -e "$file" ] || continue
  echo "$file: $(wc -l <"$file") lines; first line (fields separated by | here):"
  head -n 1 "$file" | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r' | tr '\t' '|' | cut -c1-400
  echo
done
echo "Logs: $demo/data/log   Settings: $demo/data/quayhost.ini"
exit $status
