#!/bin/bash
# Configures and builds Quayhost into build/ (program build/quayhost, modules build/plugins).
# With arguments, builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache when it is installed: a build of sources built before (another clone, CI after a
# local run) takes the objects from the cache. Paths are hashed relative to the tree, so
# another clone's folder finds them too.
launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
