#!/bin/bash
# Installs what is needed, builds, starts the loopback test servers and runs every test,
# then a short run of every fuzz target (build-fuzz/) and the thread-sanitised sets that
# run threads (build-tsan/, about 22 minutes from cold on a busy 2-core machine, a few
# when ccache has the objects; QH_TSAN=0 leaves them out).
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
# CTest holds a short part of the interoperability matrix (tests/interop/CMakeLists.txt);
# scripts/interop.sh runs all of it.
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# The window on a real X server (Xvfb), not only offscreen.
"$root/scripts/smoke-x11.sh"
# A short fault campaign (about two minutes); scripts/faults.sh --rounds 200 is the long one.
timeout 600 "$root/scripts/faults.sh" --rounds 15 --seed 1
"$root/scripts/fuzz.sh" "${QH_FUZZ_SECONDS:-15}"
# The thread-sanitised sets whose code runs threads of its own (tests/tsan.sets, marked
# "threads"); the INI and export-format sets have none and stay out of the bounded run
# (scripts/tsan.sh with no arguments runs them too).
if [ "${QH_TSAN:-1}" != 0 ]; then
  "$root/scripts/tsan.sh" --threads
fi
