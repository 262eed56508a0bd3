#!/bin/bash
# Installs the Debian packages Quayhost needs to build, package, test (fuzz targets with
# clang included) and run its demo.
set -euo pipefail
packages=(
  cmake g++ make pkg-config ccache
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql
  unixodbc-dev odbc-postgresql libsqlite3-dev sqlite3
  libspdlog-dev libfmt-dev libssh-dev libcurl4-openssl-dev libssl-dev ca-certificates libgtest-dev
  libmimalloc-dev
  postgresql-15 postgresql-15-orafce python3-pyftpdlib python3-openssl openssl openssh-server openssh-client xvfb
  help2man groff ghostscript dpkg-dev file lintian debootstrap systemd
  clang libclang-rt-14-dev llvm
  python3-prometheus-client
)
# The metrics tests check the text format with python3-prometheus-client's parser, and
# also with promtool (package prometheus, about 100 MB installed) where it is on PATH.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
# The interoperability servers: ProFTPD is installed (its package must not start a daemon
# on port 21, so invoke-rc.d is told no while apt runs, unless a policy already says so);
# vsftpd conflicts with it and is only downloaded, for tests/support/servers.sh to unpack;
# libpam-oath gives the SSH server that asks for a one-time code its PAM module.
interop_packages=(proftpd-core proftpd-mod-crypto libwrap0 libsqliteodbc unixodbc libpam-oath)
# The proxies in front of the test servers (tests/support/servers.sh starts them itself).
interop_packages+=(tinyproxy microsocks)
for p in "${interop_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ${#missing[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
fi
trap '[ -z "$own_policy" ] || $SUDO rm -f "$policy"' EXIT
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Nor at the next boot: the tests start ProFTPD and tinyproxy themselves, on ports of their own.
for service in proftpd tinyproxy; do
  if [ -e /lib/systemd/system/$service.service ] && [ "$(systemctl is-enabled $service.service 2>/dev/null)" = enabled ]; then
    $SUDO systemctl disable $service.service >/dev/null 2>&1 || true
  fi
done
# promtool checks the metrics file in the tests; Prometheus itself (a server) is not wanted,
# so only its package is downloaded and promtool unpacked from it.
if [ ! -x /var/cache/quayhost-test/prometheus/usr/bin/promtool ]; then
  $SUDO mkdir -p /var/cache/quayhost-test
  (cd /var/cache/quayhost-test && { $SUDO apt-get download -qq prometheus 2>/dev/null ||
    { $SUDO apt-get update -qq && $SUDO apt-get download -qq prometheus; }; } &&
    $SUDO dpkg-deb -x "$(ls prometheus_*.deb | tail -1)" prometheus && $SUDO rm -f prometheus_*.deb)
fi
if ! ls /var/cache/quayhost-test/vsftpd_*.deb >/dev/null 2>&1; then
  $SUDO mkdir -p /var/cache/quayhost-test
  (cd /var/cache/quayhost-test && $SUDO apt-get download -qq vsftpd 2>/dev/null || { $SUDO apt-get update -qq && $SUDO apt-get download -qq vsftpd; })
fi
