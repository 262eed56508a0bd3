#!/bin/bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each for SECONDS_PER_TARGET (default
# 20) from its seed corpus. A target fails on any crash, leak, timeout or out-of-memory;
# the input that did it is left in build-fuzz/artifacts/<target>/.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET ...]
# QH_FUZZ_PARALLEL=1 runs all targets at once under nice -n 19 (a long run on a shared
# machine); QH_FUZZ_RSS_MB sets the memory limit per target (default 2048), QH_FUZZ_TIMEOUT
# the seconds one input may take (default 10; 120 in parallel, where a busy machine can
# leave a process at the lowest priority without a time slice for many seconds).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
root=$PWD
build=$root/build-fuzz
launcher=()
if command -v ccache >/dev/null; then  # as in scripts/build.sh
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
# -O1 with line tables, as libFuzzer builds usually are: quick to build, readable reports.
CC=clang CXX=clang++ cmake -S . -B "$build" -DQUAYHOST_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only" \
  "${launcher[@]}" >/dev/null || exit 1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/*/corpus; do targets+=("fuzz_$(basename "$(dirname "$dir")")"); done
fi
build_args=()
for target in "${targets[@]}"; do build_args+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${build_args[@]}" >"$build/build.log" 2>&1 || {
  tail -40 "$build/build.log"; echo "fuzz: 0 passed, ${#targets[@]} failed"; exit 1; }

run_target() {  # target
  local target=$1 name=${1#fuzz_}
  local work=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$work" "$artifacts"
  # New inputs go to the work corpus; the seeds in the tree (with every kept regression
  # case) are read and run first.
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0 \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout="$timeout" \
      -rss_limit_mb="${QH_FUZZ_RSS_MB:-2048}" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "$root/tests/fuzz/$name/corpus" \
      >"$build/logs/$name.log" 2>&1
}

timeout=${QH_FUZZ_TIMEOUT:-10}
[ "${QH_FUZZ_PARALLEL:-0}" = 1 ] && timeout=${QH_FUZZ_TIMEOUT:-120}
mkdir -p "$build/logs"
declare -A status
if [ "${QH_FUZZ_PARALLEL:-0}" = 1 ]; then
  declare -A pids
  export -f run_target
  export build root seconds timeout
  for target in "${targets[@]}"; do
    nice -n 19 bash -c 'run_target "$0"' "$target" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do wait "${pids[$target]}"; status[$target]=$?; done
else
  for target in "${targets[@]}"; do run_target "$target"; status[$target]=$?; done
fi

passed=0 failed=0
for target in "${targets[@]}"; do
  log=$build/logs/${target#fuzz_}.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ "${status[$target]}" = 0 ]; then
    passed=$((passed + 1)); echo "$target: passed, ${execs:-?} executions"
  else
    failed=$((failed + 1))
    echo "$target: FAILED, ${execs:-?} executions; see $log"
    grep -m4 -E '^INFO: Seed:|^==[0-9]+== ?ERROR|runtime error|ALARM|out-of-memory|deadly signal|Test unit written' "$log" | sed 's/^/  /'
    # The input itself, so that a failure on a machine whose files are gone (CI) can be
    # reproduced: printf '%b' "$(sed 's/../\\x&/g' <<<HEX)" > input
    unit=$(grep -o 'Test unit written to .*' "$log" | tail -1 | sed 's/^Test unit written to //')
    [ -n "$unit" ] && [ -f "$unit" ] && echo "  input ($(stat -c %s "$unit") bytes, hex): $(head -c 4096 "$unit" | od -An -v -tx1 | tr -d ' \n')"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
