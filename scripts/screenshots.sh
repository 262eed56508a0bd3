#!/bin/bash
# Renders the real program with its modules to PNG files in OUTDIR: the main window's log
# area, then the configuration area with each section (and the further tabs of its page
# and the SFTP key manager). Builds what it needs first.
#   scripts/screenshots.sh OUTDIR        (BUILD_DIR=build by default;
#                                         QH_SCREENSHOTS_X11=1 draws on Xvfb instead of offscreen)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 1
fi
outdir=$1
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quayhost quayscreenshots >/dev/null
mkdir -p "$outdir"
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d)
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
if [ "${QH_SCREENSHOTS_X11:-0}" = 1 ]; then
  # The same real X server (Xvfb) as scripts/smoke-x11.sh: the pictures show what X11 draws.
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/quayscreenshots" "$outdir" "$build/quayhost" 2> >(grep -v "does not support" >&2)
else
  "$build/tests/quayscreenshots" "$outdir" "$build/quayhost" 2> >(grep -v "does not support" >&2)
fi
