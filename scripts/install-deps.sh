#!/bin/bash
# Installs the Debian packages Quayhost needs to build, package, test (fuzz targets with
# clang included) and run its demo.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql
  unixodbc-dev odbc-postgresql libsqlite3-dev sqlite3
  libspdlog-dev libfmt-dev libssh-dev libcurl4-openssl-dev libssl-dev ca-certificates libgtest-dev
  libmimalloc-dev
  postgresql-15 postgresql-15-orafce python3-pyftpdlib python3-openssl openssl openssh-server openssh-client xvfb
  help2man groff ghostscript dpkg-dev file lintian debootstrap systemd
  clang libclang-rt-14-dev llvm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
