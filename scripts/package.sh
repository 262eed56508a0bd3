#!/bin/bash
# Builds the Debian package build/quayhost_<version>_amd64.deb (the program, its modules,
# the man page and PDF user guide, desktop entry, systemd units). Nothing is installed on
# this machine: CPack stages the files inside the build folder.
#   scripts/package.sh        (BUILD_DIR=build by default; prints the package's path)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2   # stdout carries only the package path
build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quayhost quayexport quaydb quaywire quayjournal quayhostmanual >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=$build/quayhost_${version}_amd64.deb
[ -f "$package" ] || { echo "no package $package was made" >&2; exit 1; }
echo "$package"
