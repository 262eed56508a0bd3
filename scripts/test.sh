#!/bin/bash
# Installs what is needed, builds, starts the loopback test servers and runs every test.
# The servers are stopped on every way out, by absolute path, whatever folder we are in.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh
export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-test}
export QH_REQUIRE_SERVERS=1
# Set before the start, so servers that came up before a failed start are stopped too.
trap '"$root/tests/support/servers.sh" stop >/dev/null 2>&1 || true' EXIT
"$root/tests/support/servers.sh" start
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
cd "$root"
# A short fault campaign (about two minutes); scripts/faults.sh --rounds 200 is the long one.
timeout 600 scripts/faults.sh --rounds 15 --seed 1
