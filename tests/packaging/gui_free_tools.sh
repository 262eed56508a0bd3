#!/bin/bash
# The tools that run without a window load no GUI library: each one named links Qt Core
# and neither Qt Gui nor Qt Widgets (as the dynamic linker resolves them, ldd).
#   tests/packaging/gui_free_tools.sh TOOL...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 TOOL..." >&2; exit 2; }
for tool in "$@"; do
  libraries=$(ldd "$tool")
  grep -q 'libQt6Core\.so' <<<"$libraries" || { echo "FAILED: $tool: Qt Core not among its libraries" >&2; exit 1; }
  if grep -E 'libQt6(Gui|Widgets)\.so' <<<"$libraries"; then
    echo "FAILED: $tool loads the GUI libraries above" >&2
    exit 1
  fi
  echo "ok: $(basename "$tool") links no Qt Gui or Widgets"
done
