#!/bin/bash
# Builds the test sets of tests/tsan.sets with ThreadSanitizer in build-tsan/ and runs them;
# any report fails the run, and so does a set's pattern that names no test. Reports proven
# to lie inside Qt or a system library are suppressed in tests/tsan.supp (one reason each).
# The tests that need the loopback servers use them when they run (scripts/test.sh starts
# them first). The test programs of this build start other programs past the sanitizer's
# clone handling, which cannot follow Qt's shared-memory start
# (tests/support/SanitizedProcessStart.cpp).
# Usage: scripts/tsan.sh [TEST_BINARY[:GTEST_FILTER] ...]   (default: every set of the list)
#        scripts/tsan.sh --threads                  (the sets marked "threads", as scripts/test.sh runs)
#        scripts/tsan.sh --check-list [BUILD_DIR]   (only checks that every set of the list names
#                                                   tests of BUILD_DIR's binaries, default build/)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-tsan

# The sets of tests/tsan.sets, all or those of one kind.
listed_sets() {  # [kind]
  local kind entry
  while read -r kind entry; do
    [ -n "$kind" ] && [ "${kind:0:1}" != "#" ] || continue
    [ $# = 0 ] || [ "$kind" = "$1" ] && echo "$entry"
  done <"$root/tests/tsan.sets"
}

# The test binary of a set in a build folder, or nothing.
set_binary() {  # build-folder name
  find "$1/tests" -type f -name "$2" -perm -u+x 2>/dev/null | head -1
}

# Every pattern of every set must name a test of its binary: a renamed test must fail here,
# not drop out of the run.
check_sets() {  # build-folder set...
  local folder=$1 entry name filter binary pattern listed bad=0
  shift
  for entry in "$@"; do
    name=${entry%%:*}
    filter='*'
    [ "$entry" = "$name" ] || filter=${entry#*:}
    binary=$(set_binary "$folder" "$name")
    if [ -z "$binary" ]; then echo "tsan: no test binary $name in $folder"; bad=1; continue; fi
    IFS=: read -ra patterns <<<"${filter%%-*}"
    for pattern in "${patterns[@]:-*}"; do
      # Read whole: grep -q would end the pipe early and fail it (pipefail) on a long list.
      listed=$(QT_QPA_PLATFORM=offscreen "$binary" --gtest_list_tests --gtest_filter="$pattern" 2>/dev/null)
      if ! grep -q '^  ' <<<"$listed"; then
        echo "tsan: $name: \"$pattern\" names no test"; bad=1
      fi
    done
  done
  return $bad
}

case "${1:-}" in
  --check-list)
    folder=${2:-$root/build}
    mapfile -t sets < <(listed_sets)
    check_sets "$folder" "${sets[@]}" || exit 1
    echo "tsan: every set of tests/tsan.sets names tests of $folder"
    exit 0 ;;
  --threads) mapfile -t binaries < <(listed_sets threads) ;;
  *) binaries=("$@")
     [ ${#binaries[@]} -gt 0 ] || mapfile -t binaries < <(listed_sets) ;;
esac
launcher=()
if command -v ccache >/dev/null; then  # as in scripts/build.sh
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
# -O1 with line tables: quicker to build than the usual flags, and reports keep their lines.
cmake -S . -B "$build" -DQUAYHOST_SANITIZE=thread -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -g1" "${launcher[@]}" >/dev/null || exit 1
# The tests start the program and load the export module at run time: those are built too.
build_args=()
for entry in quayhost quayexport "${binaries[@]}"; do build_args+=(--target "${entry%%:*}"); done
cmake --build "$build" -j "$(nproc)" "${build_args[@]}" >"$build/build.log" 2>&1 || {
  tail -40 "$build/build.log"; echo "tsan: build failed"; exit 1; }

check_sets "$build" "${binaries[@]}" || { echo "tsan: failed"; exit 1; }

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
  binary=$(set_binary "$build" "$name")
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
