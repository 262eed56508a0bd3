#!/bin/bash
# The Debian package end to end. Always: builds it (scripts/package.sh), runs lintian,
# compares its file list with expected-files.txt, checks its control fields, maintainer
# scripts and systemd units (systemd-analyze verify), and runs the program as unpacked,
# through its /usr/bin link (so it finds its plugins beside the real file).
# With --chroot also: installs it with dpkg -i into a throw-away Debian 12 root (an
# overlay over a debootstrap root made once and cached in $QH_PACKAGE_ROOT_CACHE, default
# /var/cache/quayhost-test) and there runs --version, --check against the SQLite demo
# store (passes) and a wrong store path (fails with the reason), an unattended export
# and --status as user quayhost, exports that upload by SFTP and by FTP to the loopback
# test servers (tests/support/servers.sh, which must be up), and a reinstallation that
# must leave the data folder as it was. Prints how long each phase took.
#   tests/packaging/package_test.sh [--chroot]        (as root; BUILD_DIR=build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
build=$(realpath "${BUILD_DIR:-build}")
withChroot=false
[ "${1:-}" = "--chroot" ] && withChroot=true

started=$SECONDS
phase() { echo "== $1 ($((SECONDS - started)) s so far)"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
expectEqual() {  # name expected actual
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
  echo "ok: $1"
}
expectContains() {  # name needle text
  grep -qF -- "$2" <<<"$3" || fail "$1: [$2] not in: $3"
  echo "ok: $1"
}

work=$(mktemp -d /tmp/quayhost-package-test.XXXXXX)
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

phase "building the package"
package=$(BUILD_DIR=$build scripts/package.sh)
cmake --build "$build" --target rpro9demo >/dev/null
version=$(dpkg-deb -f "$package" Version)
expectEqual "package file name" "quayhost_${version}_amd64.deb" "$(basename "$package")"

phase "lintian"
lintianStatus=0
lintian --fail-on error,warning "$package" >"$work/lintian.txt" 2>&1 || lintianStatus=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[ "$lintianStatus" = 0 ] || fail "lintian reports errors or warnings"
echo "ok: lintian reports no error and no warning"

phase "file list and control fields"
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 ($7 == "->" ? " -> " $8 : "") }' | sort >"$work/files.txt"
diff -u "$here/expected-files.txt" "$work/files.txt" || fail "the file list differs from expected-files.txt"
echo "ok: file list"
depends=$(dpkg-deb -f "$package" Depends)
for needed in adduser libqt6core6 libqt6sql6-sqlite libcurl4 libssh-4 libspdlog1.10; do
  expectContains "depends on $needed" "$needed" "$depends"
done
dpkg-deb -e "$package" "$work/control"
expectEqual "conffiles" "/etc/default/quayhost" "$(cat "$work/control/conffiles")"
for script in postinst postrm; do sh -n "$work/control/$script" || fail "$script does not parse"; done
echo "ok: maintainer scripts parse"

phase "systemd units and the unpacked program"
root=$work/unpacked
dpkg-deb -x "$package" "$root"
# Units are verified against this machine's own units (targets they name).
mkdir -p "$root/usr/lib/systemd"
cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
# A template is verified and rated as an instance of it (store042), as systemd runs it;
# the failure report of the examples as the instance the on-failure drop-in starts.
units=$root/lib/systemd/system
cp "$units/quayhost-export@.service" "$units/quayhost-export@store042.service"
cp "$units/quayhost-export@.timer" "$units/quayhost-export@store042.timer"
verify=$(systemd-analyze verify --man=no --root="$root" /lib/systemd/system/quayhost-export.service \
  /lib/systemd/system/quayhost-export.timer /lib/systemd/system/quayhost-export@store042.service \
  /lib/systemd/system/quayhost-export@store042.timer 2>&1) || fail "systemd-analyze verify: $verify"
expectEqual "systemd-analyze verify says nothing" "" "$verify"
# The failure report runs /bin/sh, which the unpacked package does not hold: verified here.
cp "$root/usr/share/doc/quayhost/examples/quayhost-failure@.service" \
  "$work/quayhost-failure@quayhost-export@store042.service.service"
verify=$(systemd-analyze verify --man=no "$work/quayhost-failure@quayhost-export@store042.service.service" 2>&1) ||
  fail "systemd-analyze verify of the failure report: $verify"
expectEqual "systemd-analyze verify says nothing of the failure report" "" "$verify"
unit=$(cat "$units/quayhost-export.service")
# The sandbox's rating, as a security reviewer reads it: 2.5 or lower ("OK").
for name in quayhost-export.service quayhost-export@store042.service; do
  rating=$(systemd-analyze security --offline=true "$units/$name" 2>&1 |
    sed -n "s/.*Overall exposure level for $name: \\([0-9.]*\\).*/\\1/p")
  awk -v rating="$rating" 'BEGIN { exit !(rating != "" && rating + 0 <= 2.5) }' ||
    fail "systemd-analyze security rates $name ${rating:-(no rating)}, above 2.5"
  echo "ok: systemd-analyze security rates $name $rating"
done
instance=$(cat "$units/quayhost-export@store042.service")
for line in StateDirectory=quayhost/stores/%i StateDirectoryMode=0750 \
  Environment=QUAYHOST_DATA_DIR=/var/lib/quayhost/stores/%i ReadWritePaths=/var/lib/quayhost/stores/%i \
  ProtectSystem=strict User=quayhost; do
  expectContains "template has $line" "$line" "$instance"
done
rm "$units/quayhost-export@store042.service" "$units/quayhost-export@store042.timer"
for line in Type=oneshot User=quayhost StateDirectory=quayhost StateDirectoryMode=0750 NoNewPrivileges=yes ProtectSystem=strict \
  ProtectHome=yes PrivateTmp=yes ReadWritePaths=/var/lib/quayhost EnvironmentFile=-/etc/default/quayhost \
  UMask=0077 LimitCORE=0 MemoryDenyWriteExecute=yes SystemCallFilter=@system-service; do
  expectContains "service has $line" "$line" "$unit"
done
timer=$(cat "$root/lib/systemd/system/quayhost-export.timer")
for line in "OnCalendar=*-*-* 02:00:00" Persistent=true RandomizedDelaySec= WantedBy=timers.target; do
  expectContains "timer has $line" "$line" "$timer"
done
expectEqual "the user guide is a PDF" "%PDF" "$(head -c 4 "$root/usr/lib/quayhost/quayhost.pdf")"
data=$work/unpacked-data
runUnpacked() { env -u DISPLAY QUAYHOST_DATA_DIR="$data" "$root/usr/bin/quayhost" "$@"; }
expectEqual "--version" "Quayhost $version" "$(runUnpacked --version)"
expectContains "--help through the /usr/bin link lists the modules' options" "-ExportCustomers" "$(runUnpacked --help)"

phase "the unpacked program under the sandbox's parts that run without systemd"
# No systemd runs here, so the unit's sandbox is rated, not enforced. What the kernel
# offers without it is applied for real to an unattended export: no writable and
# executable memory (PR_SET_MDWE, as MemoryDenyWriteExecute=), no capabilities, no new
# privileges, no core dumps, umask 022 (the program must make its files private itself).
sandboxed() {
  python3 -c '
import ctypes, os, resource, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(65, 1, 0, 0, 0) != 0:  # PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN (Linux 6.3)
    print("note: this kernel cannot refuse writable and executable memory (errno %d); run without" % ctypes.get_errno(), file=sys.stderr)
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
os.umask(0o022)
os.execvp(sys.argv[1], sys.argv[1:])' \
    setpriv --no-new-privs --bounding-set=-all --inh-caps=-all --ambient-caps=-all "$@"
}
sandboxData=$work/sandbox-data
"$build/rpro9demo" --out "$work/store.db" --customers 20 >/dev/null
mkdir -p "$sandboxData"
printf '[RetailPro9DB]\r\nDriver=SQLite\r\nDatabase=%s\r\nSBSNum=1\r\n' "$work/store.db" >"$sandboxData/quayhost.ini"
status=0
output=$(sandboxed env -u DISPLAY QUAYHOST_DATA_DIR="$sandboxData" "$root/usr/bin/quayhost" -ExportCustomers 2>&1) || status=$?
[ "$status" = 0 ] || { echo "$output"; fail "the sandboxed unattended export exited $status"; }
expectEqual "sandboxed export: one customer file" 1 "$(find "$sandboxData/Exports" -maxdepth 1 -name 'customers_*.csv' | wc -l)"
expectEqual "sandboxed export: folders 0700" "700 700" "$(stat -c '%a' "$sandboxData/Exports" "$sandboxData/log" | xargs)"
expectEqual "sandboxed export: no file open to others" "" "$(find "$sandboxData" -type f -perm /007 ! -name quayhost.ini)"
# The group (a monitoring account) reads the run record and the lock files, nothing else.
expectEqual "sandboxed export: only the run record readable by the group" "" \
  "$(find "$sandboxData" -type f -perm /070 ! -name quayhost.ini ! -name '*.lock' ! -name last-run.json)"
expectEqual "sandboxed export: the run record is the group's to read" 640 "$(stat -c '%a' "$sandboxData/last-run.json")"

if ! $withChroot; then
  echo "PASSED without installing (run with --chroot to install into a Debian 12 root) in $((SECONDS - started)) s"
  exit 0
fi

phase "the cached Debian 12 root"
cache=${QH_PACKAGE_ROOT_CACHE:-/var/cache/quayhost-test}
base=$cache/bookworm-base
mirror() {
  local uri
  uri=$(grep -hs -m1 -E '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | head -n 1)
  [ -n "$uri" ] || uri=$(grep -hs -m1 -E '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{print $2}' | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}
if [ ! -x "$base/usr/bin/apt-get" ]; then
  rm -rf "$base.tmp" "$base"
  mkdir -p "$cache"
  echo "debootstrap --variant=minbase bookworm from $(mirror) (once; cached in $base)"
  debootstrap --variant=minbase bookworm "$base.tmp" "$(mirror)" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap failed; see $cache/debootstrap.log"
  mv "$base.tmp" "$base"
fi
if [ ! -f "$base/.quayhost-ready" ]; then
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  chroot "$base" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin apt-get update -qq >/dev/null ||
    fail "apt-get update in $base failed"
  touch "$base/.quayhost-ready"
fi

phase "installing with dpkg -i into a throw-away root"
mkdir -p "$work/upper" "$work/overlay-work" "$work/root" "$cache/apt-archives/partial"
root=$work/root
mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mounts+=("$root")
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
# Downloaded dependencies are kept between runs.
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
mounts+=("$root/var/cache/apt/archives")
cp /etc/resolv.conf "$root/etc/resolv.conf"
inRoot() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
cp "$package" "$root/tmp/quayhost.deb"
if ! inRoot dpkg -i /tmp/quayhost.deb >"$work/dpkg.log" 2>&1; then
  # dpkg leaves the package unconfigured until its dependencies come from the archive.
  inRoot env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq --no-install-recommends >>"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "installing the dependencies failed"; }
fi
expectEqual "package installed" "install ok installed" "$(inRoot dpkg-query -W -f='${Status}' quayhost)"
expectEqual "service account" "quayhost:/var/lib/quayhost" "$(inRoot getent passwd quayhost | cut -d: -f1,6)"
expectEqual "data folder owner and mode" "quayhost quayhost 750" "$(inRoot stat -c '%U %G %a' /var/lib/quayhost)"
expectEqual "timer shipped disabled" "" "$(find "$root/etc/systemd" -name 'quayhost-export.timer' 2>/dev/null)"

phase "running as user quayhost"
asQuayhost() { inRoot HOME=/var/lib/quayhost runuser -u quayhost -- /usr/bin/quayhost "$@"; }
mkdir -p "$root/srv/quayhost"
"$build/rpro9demo" --out "$root/srv/quayhost/store.db" --customers 50 >/dev/null
chmod 0644 "$root/srv/quayhost/store.db"
ini=$root/var/lib/quayhost/quayhost.ini
writeIni() {
  printf '[RetailPro9DB]\r\nDriver=SQLite\r\nDatabase=%s\r\nSBSNum=1\r\n' "$1" >"$ini"
  inRoot chown quayhost:quayhost /var/lib/quayhost/quayhost.ini
  chmod 0600 "$ini"
}
expectEqual "--version in the root" "Quayhost $version" "$(asQuayhost --version)"
writeIni /srv/quayhost/missing.db
status=0
output=$(asQuayhost --check 2>&1) || status=$?
expectEqual "--check with a wrong store path fails" 1 "$status"
expectContains "--check names the missing store" "/srv/quayhost/missing.db" "$output"
writeIni /srv/quayhost/store.db
status=0
output=$(asQuayhost --check 2>&1) || status=$?
[ "$status" = 0 ] || { echo "$output"; fail "--check against the demo store exited $status"; }
echo "ok: --check against the demo store passes"
status=0
output=$(asQuayhost -ExportCustomers 2>&1) || status=$?
[ "$status" = 0 ] || { echo "$output"; fail "the unattended export exited $status"; }
exported=$(find "$root/var/lib/quayhost/Exports" -maxdepth 1 -name 'customers_*.csv' -user "$(inRoot id -u quayhost)" | wc -l)
expectEqual "one customer file written by quayhost" 1 "$exported"
status=0
output=$(asQuayhost --status 2>&1) || status=$?
expectEqual "--status after a finished run" 0 "$status"
expectContains "--status shows the run" "FINISHED" "$output"
# A monitoring account in the service's group reads the status, and nothing more.
inRoot useradd --system --no-create-home --groups quayhost quayhost-monitor
status=0
output=$(inRoot runuser -u quayhost-monitor -- /usr/bin/quayhost --status 2>&1) || status=$?
expectEqual "--status as a member of the group quayhost" 0 "$status"
expectContains "--status as a member of the group shows the run" "FINISHED" "$output"
expectEqual "the group cannot read the settings" "" \
  "$(inRoot runuser -u quayhost-monitor -- cat /var/lib/quayhost/quayhost.ini 2>/dev/null || true)"

phase "uploading from the root to the loopback test servers"
# The root shares this machine's network, so the servers of tests/support/servers.sh
# (started with the same QH_* variables) take the installed program's uploads: SFTP with
# the server's key pinned, then plain FTP. The file left in Exports by the run above goes
# with the first upload.
testBase=${QH_TEST_BASE:-/tmp/qh-test}
sftpPort=${QH_SFTP_PORT:-2222}
ftpPort=${QH_FTP_PORT:-2121}
serverUp() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
serverUp "$sftpPort" && serverUp "$ftpPort" ||
  fail "the SFTP ($sftpPort) and FTP ($ftpPort) test servers are not up: start tests/support/servers.sh with the same QH_* variables first"
unique=package-$$-$SECONDS
sftpFolder=$testBase/sftp/home/sftptest/upload/$unique
ftpFolder=$testBase/ftp/home/$unique
install -d -o sftptest -g sftptest -m 755 "$sftpFolder" "$sftpFolder/tmp" "$sftpFolder/final"
install -d -m 755 "$ftpFolder" "$ftpFolder/tmp" "$ftpFolder/final"
fingerprints=$(for key in "$testBase"/sshd/ssh_host_*_key.pub; do ssh-keygen -l -E sha256 -f "$key" | cut -d' ' -f2; done | paste -sd,)
writeUploadIni() {  # port user password useSftp uploadPath tempPath
  writeIni /srv/quayhost/store.db
  printf '[FTP]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=%s\r\nPasswordEncrypted=1\r\nPassword=%s\r\nUseSFTP=%s\r\nHostKeyFingerprint=%s\r\nUploadPath=%s\r\nTempUploadPath=%s\r\n' \
    "$1" "$2" "$(printf '%s' "$3" | base64)" "$4" "$([ "$4" = 1 ] && echo "$fingerprints")" "$5" "$6" >>"$ini"
  printf '[CustomerFileExport]\r\nUploadAfter=True\r\n[SalesFileExport]\r\nUploadAfter=True\r\n' >>"$ini"
}
writeUploadIni "$sftpPort" sftptest sftppass 1 "upload/$unique/final" "upload/$unique/tmp"
status=0
output=$(asQuayhost -ExportCustomers 2>&1) || status=$?
[ "$status" = 0 ] || { echo "$output"; fail "the export with an SFTP upload exited $status"; }
[ "$(find "$sftpFolder/final" -name 'customers_*.csv' -size +0 | wc -l)" -ge 1 ] ||
  { echo "$output"; fail "no customer file arrived on the SFTP server"; }
echo "ok: customer files arrived on the SFTP server: $(find "$sftpFolder/final" -name 'customers_*.csv' | wc -l)"
expectEqual "SFTP: nothing left to deliver" "" "$(find "$root/var/lib/quayhost/Exports" -maxdepth 1 -name '*.csv')"
expectEqual "SFTP: nothing left in the server's temporary folder" "" "$(find "$sftpFolder/tmp" -type f)"
writeUploadIni "$ftpPort" ftpuser ftppass 0 "/$unique/final" "/$unique/tmp"
status=0
output=$(asQuayhost -ExportSales 2>&1) || status=$?
[ "$status" = 0 ] || { echo "$output"; fail "the export with an FTP upload exited $status"; }
expectEqual "FTP: one sales file arrived on the server" 1 "$(find "$ftpFolder/final" -name 'sales_*.csv' -size +0 | wc -l)"
expectEqual "FTP: nothing left to deliver" "" "$(find "$root/var/lib/quayhost/Exports" -maxdepth 1 -name '*.csv')"
expectEqual "delivered files archived in the root" "" "$(cmp <(cat "$ftpFolder"/final/sales_*.csv) <(cat "$root"/var/lib/quayhost/Exports/Archive/sales_*.csv) 2>&1)"
expectEqual "no password in the output" "" "$(grep -E 'sftppass|ftppass' <<<"$output" || true)"
rm -rf "$sftpFolder" "$ftpFolder"

phase "reinstalling keeps the data folder as it is"
chmod 0700 "$root/var/lib/quayhost"
before=$(cd "$root/var/lib/quayhost" && find . -printf '%p %s %m %u\n' | sort | md5sum)
inRoot dpkg -i /tmp/quayhost.deb >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "reinstalling failed"; }
after=$(cd "$root/var/lib/quayhost" && find . -printf '%p %s %m %u\n' | sort | md5sum)
expectEqual "data folder content unchanged" "$before" "$after"
expectEqual "data folder mode unchanged" 700 "$(stat -c '%a' "$root/var/lib/quayhost")"

echo "PASSED with installation in $((SECONDS - started)) s"
