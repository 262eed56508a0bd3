#!/bin/bash
# Starts or stops the loopback test servers: PostgreSQL 15 with orafce (55432, rpro/rpro,
# database rprotest), a pyftpdlib FTP server (2121, ftpuser/ftppass) and an OpenSSH sshd
# with internal-sftp (2222, sftptest/sftppass). Files live under $QH_TEST_BASE.
# The SFTP server starts its sessions in this base's folder (not the account's home), so
# several bases can be used one after the other or side by side with other ports.
# Usage: servers.sh start|stop [postgres|ftp|sftp ...]   (run as root)
set -euo pipefail
export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-test}
B=$QH_TEST_BASE
PGPORT=${QH_PG_PORT:-55432}
FTPPORT=${QH_FTP_PORT:-2121}
SSHPORT=${QH_SFTP_PORT:-2222}
PASVPORTS=${QH_FTP_PASV_PORTS:-30000-30100}
PGBIN=/usr/lib/postgresql/15/bin

wait_port() {  # port name log
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null; then echo "$2 up on 127.0.0.1:$1"; return 0; fi
    sleep 0.1
  done
  echo "$2 did not start; see $3" >&2; return 1
}

start_postgres() {
  local base=$B/pg data=$B/pg/data run="runuser -u postgres --"
  cd /tmp
  mkdir -p "$base"; chown postgres:postgres "$base"; chmod 1777 "$B"
  if [ -f "$data/postmaster.pid" ]; then $run $PGBIN/pg_ctl -D "$data" -m fast stop >/dev/null 2>&1 || true; fi
  rm -rf "$data"
  $run $PGBIN/initdb -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 --no-sync \
       --auth-local=trust --auth-host=scram-sha-256 >"$base/initdb.log"
  cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $PGPORT
unix_socket_directories = '$B'
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  $run $PGBIN/pg_ctl -D "$data" -l "$base/server.log" -w -t 60 start >/dev/null
  local psql=($run $PGBIN/psql -h "$B" -p "$PGPORT" -U postgres -v ON_ERROR_STOP=1 -qAt)
  "${psql[@]}" -d postgres -c "CREATE ROLE rpro LOGIN PASSWORD 'rpro';" -c "CREATE DATABASE rprotest OWNER rpro;"
  "${psql[@]}" -d rprotest -c "CREATE EXTENSION orafce;" \
    -c "ALTER ROLE rpro IN DATABASE rprotest SET search_path = oracle, pg_catalog, public;" \
    -c "GRANT USAGE ON SCHEMA oracle TO rpro;"
  echo "PostgreSQL up on 127.0.0.1:$PGPORT"
}

stop_postgres() {
  [ -f "$B/pg/data/postmaster.pid" ] || return 0
  (cd /tmp && runuser -u postgres -- $PGBIN/pg_ctl -D "$B/pg/data" -m fast stop >/dev/null 2>&1) || true
}

start_ftp() {
  local run=$B/ftp home=$B/ftp/home
  mkdir -p "$home/tmp" "$home/final" "$run"
  stop_ftp
  nohup /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$FTPPORT" -u ftpuser -P ftppass -w -d "$home" \
        -r "$PASVPORTS" >"$run/pyftpd.log" 2>&1 &
  echo $! >"$run/pyftpd.pid"
  wait_port "$FTPPORT" FTP "$run/pyftpd.log"
}

stop_ftp() {
  local pidf=$B/ftp/pyftpd.pid
  if [ -f "$pidf" ]; then kill "$(cat "$pidf")" 2>/dev/null || true; rm -f "$pidf"; sleep 0.2; fi
}

start_sftp() {
  local d=$B/sshd u=sftptest h=$B/sftp/home/sftptest
  mkdir -p "$d" "$B/sftp/home" /run/sshd
  chmod 755 "$B" "$B/sftp" "$B/sftp/home"
  [ -f "$d/ssh_host_ed25519_key" ] || ssh-keygen -q -t ed25519 -N '' -C qh-test-host -f "$d/ssh_host_ed25519_key"
  [ -f "$d/ssh_host_rsa_key" ] || ssh-keygen -q -t rsa -b 3072 -N '' -C qh-test-host -f "$d/ssh_host_rsa_key"
  id "$u" >/dev/null 2>&1 || useradd -m -d "$h" -s /usr/sbin/nologin "$u"
  mkdir -p "$h"; chown "$u:$u" "$h"
  echo "$u:sftppass" | chpasswd
  install -d -o "$u" -g "$u" -m 755 "$h/upload" "$h/upload/tmp" "$h/upload/final"
  install -d -o "$u" -g "$u" -m 700 "$h/.ssh"
  touch "$h/.ssh/authorized_keys"; chown "$u:$u" "$h/.ssh/authorized_keys"; chmod 600 "$h/.ssh/authorized_keys"
  cat >"$d/sshd_config" <<CONF
Port $SSHPORT
ListenAddress 127.0.0.1
HostKey $d/ssh_host_ed25519_key
HostKey $d/ssh_host_rsa_key
PidFile $d/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
# The key file is named by absolute path (the account's home may be another base's), so
# sshd checks every folder up to / and would refuse the world-writable /tmp.
StrictModes no
AuthorizedKeysFile $h/.ssh/authorized_keys
PermitRootLogin no
AllowUsers $u
Subsystem sftp internal-sftp -u 022 -d $h
LogLevel VERBOSE
CONF
  stop_sftp
  /usr/sbin/sshd -t -f "$d/sshd_config"
  /usr/sbin/sshd -f "$d/sshd_config" -E "$d/sshd.log"
  wait_port "$SSHPORT" SFTP "$d/sshd.log"
}

stop_sftp() {
  local pidf=$B/sshd/sshd.pid
  if [ -f "$pidf" ]; then kill "$(cat "$pidf")" 2>/dev/null || true; rm -f "$pidf"; sleep 0.2; fi
}

action=${1:-start}; shift || true
names=("$@"); [ ${#names[@]} -gt 0 ] || names=(postgres ftp sftp)
mkdir -p "$B"
for name in "${names[@]}"; do "${action}_${name}"; done
