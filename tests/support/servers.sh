#!/bin/bash
# Starts or stops the loopback test servers: PostgreSQL 15 with orafce (55432, rpro/rpro,
# database rprotest), a pyftpdlib FTP server (2121, ftpuser/ftppass), an OpenSSH sshd
# with internal-sftp (2222, sftptest/sftppass), and two more pyftpdlib servers with
# ftpuser/ftppass: "ftps" requires explicit TLS with a self-signed certificate (2990; its
# SHA-256 fingerprint in ftps/fingerprint.txt) and "ftpnat" announces an unreachable
# address in its PASV replies and refuses EPSV (2991). Files live under $QH_TEST_BASE.
# The SFTP server starts its sessions in this base's folder (not the account's home), so
# several bases can be used one after the other or side by side with other ports.
# Usage: servers.sh start|stop [postgres|ftp|sftp|ftps|ftpnat ...]   (run as root)
set -euo pipefail
export QH_TEST_BASE=${QH_TEST_BASE:-/tmp/qh-test}
B=$QH_TEST_BASE
PGPORT=${QH_PG_PORT:-55432}
FTPPORT=${QH_FTP_PORT:-2121}
SSHPORT=${QH_SFTP_PORT:-2222}
PASVPORTS=${QH_FTP_PASV_PORTS:-30000-30100}
FTPSPORT=${QH_FTPS_PORT:-2990}
FTPSPASV=${QH_FTPS_PASV_PORTS:-30200-30250}
FTPNATPORT=${QH_FTPNAT_PORT:-2991}
FTPNATPASV=${QH_FTPNAT_PASV_PORTS:-30300-30350}
HERE=$(cd "$(dirname "$0")" && pwd)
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

# A variant FTP server of ftpserver.py: name port passive-ports [options...]
start_ftp_variant() {
  local name=$1 port=$2 pasv=$3 run=$B/$1; shift 3
  mkdir -p "$run/home"
  stop_ftp_variant "$name"
  nohup /usr/bin/python3 "$HERE/ftpserver.py" --port "$port" --home "$run/home" --passive-ports "$pasv" "$@" \
        >"$run/server.log" 2>&1 &
  echo $! >"$run/server.pid"
  wait_port "$port" "$name" "$run/server.log"
}

stop_ftp_variant() {
  local pidf=$B/$1/server.pid
  if [ -f "$pidf" ]; then kill "$(cat "$pidf")" 2>/dev/null || true; rm -f "$pidf"; sleep 0.2; fi
}

start_ftps() {
  local run=$B/ftps
  mkdir -p "$run"
  if [ ! -f "$run/server.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj /CN=localhost \
      -keyout "$run/server.pem" -out "$run/cert.pem" 2>/dev/null
    cat "$run/cert.pem" >>"$run/server.pem"
    openssl x509 -noout -fingerprint -sha256 -in "$run/cert.pem" >"$run/fingerprint.txt"
  fi
  start_ftp_variant ftps "$FTPSPORT" "$FTPSPASV" --tls-cert "$run/server.pem"
}
stop_ftps() { stop_ftp_variant ftps; }

# 192.0.2.1 is reserved for documentation: nothing answers there.
start_ftpnat() { start_ftp_variant ftpnat "$FTPNATPORT" "$FTPNATPASV" --pasv-address 192.0.2.1; }
stop_ftpnat() { stop_ftp_variant ftpnat; }

start_sftp() {
  local d=$B/sshd u=sftptest h=$B/sftp/home/sftptest
  mkdir -p "$d" "$B/sftp/home" /run/sshd
  # The account must pass through the base to its home; the base keeps its other bits
  # (PostgreSQL's socket and lock file live there, written by the postgres user).
  chmod a+rx "$B"
  chmod 755 "$B/sftp" "$B/sftp/home"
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
names=("$@"); [ ${#names[@]} -gt 0 ] || names=(postgres ftp sftp ftps ftpnat)
mkdir -p "$B"
for name in "${names[@]}"; do "${action}_${name}"; done
