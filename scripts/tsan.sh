#!/bin/bash
# Builds the host, framework, export and transfer tests with ThreadSanitizer in
# build-tsan/ and runs them; any report fails the run. Reports proven to lie inside Qt or a
# system library are suppressed in tests/tsan.supp (one reason each). The tests that need
# the loopback servers use them when they run (scripts/test.sh starts them first). The test
# programs of this build start other programs past the sanitizer's clone handling, which
# cannot follow Qt's shared-memory start (tests/support/SanitizedProcessStart.cpp).
# Usage: scripts/tsan.sh [TEST_BINARY[:GTEST_FILTER] ...]   (default: those four sets,
# with the stop of a running export from the end-to-end tests)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-tsan
binaries=("$@")
[ ${#binaries[@]} -gt 0 ] || binaries=(framework_tests plugin_framework_tests host_tests export_tests transfer_tests
                                        "export_end_to_end_tests:ExportStopTest.*")
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables: quicker to build than the usual flags, and reports keep their lines.
cmake -S . -B "$build" -DQUAYHOST_SANITIZE=thread -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -g1" "${launcher[@]}" >/dev/null || exit 1
# The tests start the program and load the export module at run time: those are built too.
build_args=()
for entry in quayhost quayexport "${binaries[@]}"; do build_args+=(--target "${entry%%:*}"); done
cmake --build "$build" -j "$(nproc)" "${build_args[@]}" >"$build/build.log" 2>&1 || {
  tail -40 "$build/build.log"; echo "tsan: build failed"; exit 1; }

rm -rf "$build/reports"
mkdir -p "$build/reports"
# Qt, spdlog and the other system libraries are not built for the sanitizer: their own loads
# and stores are never seen, nor are their futex locks (QMutex, QSemaphore), so the few of
# their accesses it does see (their memcpy, malloc and free calls on their own queues) come
# without the order that guards them. ignore_noninstrumented_modules leaves exactly those
# out; their pthread locks and threads, and every access our code makes, are still checked.
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tests/tsan.supp:log_path=$build/reports/tsan"
export QT_QPA_PLATFORM=offscreen QUAYHOST_BUILD_DIR=$build QUAYHOST_SOURCE_DIR=$root
failed=0
for entry in "${binaries[@]}"; do
  name=${entry%%:*}
  filter='*'
  [ "$entry" = "$name" ] || filter=${entry#*:}
  binary=$(find "$build/tests" -type f -name "$name" -perm -u+x | head -1)
  # A bound for a hang, far above the few minutes a set takes.
  if (cd "$build" && timeout --kill-after=10 1200 "$binary" --gtest_brief=1 --gtest_filter="$filter" \
        >"$build/reports/$name.log" 2>&1); then
    echo "tsan: $name passed"
  else
    echo "tsan: $name FAILED; see $build/reports/$name.log"; failed=1
  fi
done
# Every process a test started (the program itself in the end-to-end tests) writes its
# reports to its own file.
reports=$(cat "$build"/reports/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
if [ "$reports" != 0 ]; then
  echo "tsan: $reports report(s):"
  grep -h -A12 '^WARNING: ThreadSanitizer' "$build"/reports/tsan.* | head -80
  failed=1
fi
echo "tsan: $reports reports, $([ $failed = 0 ] && echo passed || echo failed)"
exit $failed
