#!/bin/bash
# The desktop smoke test on a real X server (Xvfb): the program's window with the real
# modules, every page, the FTP page's Test and a customer export, read from the widgets.
# Needs the test servers (tests/support/servers.sh start) and the package xvfb.
#   scripts/smoke-x11.sh [SHOTS_FOLDER]     (BUILD_DIR=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j "$(nproc)" --target desktop_smoke_tests quaydb quayexport quayjournal quaywire >/dev/null
if [ $# -ge 1 ]; then
  export QH_SMOKE_SHOTS
  QH_SMOKE_SHOTS=$(realpath -m "$1")
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d)
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
QT_QPA_PLATFORM=xcb QH_SMOKE_X11=1 xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/modules/desktop_smoke_tests"
