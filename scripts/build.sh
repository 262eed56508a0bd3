#!/bin/bash
# Configures and builds Quayhost into build/ (program build/quayhost, modules build/plugins).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build build -j "$(nproc)"
