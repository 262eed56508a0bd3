#!/bin/bash
# Installs what is needed and builds Quayhost.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
echo "Built build/quayhost and the modules in build/plugins."
