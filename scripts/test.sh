#!/bin/bash
# Installs what is needed, builds, starts the loopback test servers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-test}
export QH_REQUIRE_SERVERS=1
tests/support/servers.sh start
trap 'tests/support/servers.sh stop >/dev/null 2>&1 || true' EXIT
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# A short fault campaign (about two minutes); scripts/faults.sh --rounds 200 is the long one.
timeout 600 scripts/faults.sh --rounds 15 --seed 1
