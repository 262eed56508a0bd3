#!/bin/bash
# Starts or stops the loopback test servers: PostgreSQL 15 with orafce (55432, rpro/rpro,
# database rprotest), a pyftpdlib FTP server (2121, ftpuser/ftppass), an OpenSSH sshd
# with internal-sftp (2222, sftptest/sftppass), and two more pyftpdlib servers with
# ftpuser/ftppass: "ftps" requires explicit TLS with a self-signed certificate (2990; its
# SHA-256 fingerprint in ftps/fingerprint.txt) and "ftpnat" announces an unreachable
# address in its PASV replies and refuses EPSV (2991). Files live under $QH_TEST_BASE.
# The SFTP server starts its sessions in this base's folder (not the account's home), so
# several bases can be used one after the other or side by side with other ports.
# Servers that receivers really run, with their packages' defaults where it matters:
# "proftpd" is Debian's ProFTPD 1.3.8 serving ftpuser/ftppass (uid nobody, home
# proftpd/home) as plain FTP (2992), as explicit FTPS with mod_tls requiring TLS and TLS
# session reuse on data connections, TLS 1.2 and 1.3 (2993; fingerprint in
# proftpd/fingerprint.txt), as SFTP with mod_sftp (2994; host key proftpd/sftp_host_rsa_key)
# and as FTPS that speaks TLS 1.3 only (2996), where that reuse cannot be had;
# "vsftpd" is Debian's vsftpd 3.0.3 with FTPS forced and require_ssl_reuse left at its
# default YES (2995, vsftpuser/ftppass, home vsftpd/home; fingerprint in vsftpd/fingerprint.txt).
# Proxies on the way out, both taking proxyuser/proxypass: "tinyproxy" is Debian's
# tinyproxy 1.11 (HTTP CONNECT, 3128) allowing CONNECT only to the ports of the ftp, ftps
# and sftp servers (their passive ranges included); "microsocks" is Debian's microsocks
# 1.0.3 (SOCKS5, 1080).
# Usage: servers.sh start|stop [postgres|ftp|sftp|ftps|ftpnat|proftpd|vsftpd|tinyproxy|microsocks ...]   (run as root)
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
PROFTPD_FTP_PORT=${QH_PROFTPD_FTP_PORT:-2992}
PROFTPD_FTPS_PORT=${QH_PROFTPD_FTPS_PORT:-2993}
PROFTPD_SFTP_PORT=${QH_PROFTPD_SFTP_PORT:-2994}
PROFTPD_FTPS13_PORT=${QH_PROFTPD_FTPS13_PORT:-2996}
PROFTPD_PASV=${QH_PROFTPD_PASV_PORTS:-30400-30449}
VSFTPD_PORT=${QH_VSFTPD_PORT:-2995}
VSFTPD_PASV=${QH_VSFTPD_PASV_PORTS:-30450-30499}
TINYPROXY_PORT=${QH_TINYPROXY_PORT:-3128}
MICROSOCKS_PORT=${QH_MICROSOCKS_PORT:-1080}
HERE=$(cd "$(dirname "$0")" && pwd)
PGBIN=/usr/lib/postgresql/15/bin

port_open() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

# Up when the port answers and the process just started (its pid file) still runs: a
# server that failed to start must not be taken for one that answers on its port.
wait_port() {  # port name log pid-file
  local pid
  for _ in $(seq 1 100); do
    pid=$(cat "$4" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && port_open "$1"; then
      echo "$2 up on 127.0.0.1:$1"; return 0
    fi
    sleep 0.1
  done
  echo "$2 did not start; see $3" >&2; return 1
}

# Until nothing answers on the ports any more; a listener that stays fails the start.
wait_ports_free() {  # port...
  local port
  for port in "$@"; do
    for _ in $(seq 1 100); do port_open "$port" || continue 2; sleep 0.1; done
    echo "127.0.0.1:$port is still in use by another process" >&2; return 1
  done
}

# Stops the process of a pid file and waits until it is gone (killed after 5 s) and its
# ports are free: a listener still closing would answer for the next start, which would
# then be reported up although it failed.
stop_and_wait() {  # pid-file port...
  local pidf=$1 pid; shift
  if [ -f "$pidf" ]; then
    pid=$(cat "$pidf")
    kill "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      [ "$i" != 50 ] || kill -KILL "$pid" 2>/dev/null || true
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then echo "process $pid of $pidf does not end" >&2; return 1; fi
    rm -f "$pidf"
  fi
  wait_ports_free "$@"
}

start_postgres() {
  local base=$B/pg data=$B/pg/data run="runuser -u postgres --"
  cd /tmp
  mkdir -p "$base"; chown postgres:postgres "$base"; chmod 1777 "$B"
  stop_postgres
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
# Not UTC (and not a whole hour off): a date taken in the wrong zone shows in the tests.
timezone = 'America/St_Johns'
CONF
  $run $PGBIN/pg_ctl -D "$data" -l "$base/server.log" -w -t 60 start >/dev/null
  local psql=($run $PGBIN/psql -h "$B" -p "$PGPORT" -U postgres -v ON_ERROR_STOP=1 -qAt)
  "${psql[@]}" -d postgres -c "CREATE ROLE rpro LOGIN PASSWORD 'rpro';" -c "CREATE DATABASE rprotest OWNER rpro;"
  "${psql[@]}" -d rprotest -c "CREATE EXTENSION orafce;" \
    -c "ALTER ROLE rpro IN DATABASE rprotest SET search_path = oracle, pg_catalog, public;" \
    -c "GRANT USAGE ON SCHEMA oracle TO rpro;"
  echo "PostgreSQL up on 127.0.0.1:$PGPORT"
}

# pg_ctl stop waits until the server is gone.
stop_postgres() {
  if [ -f "$B/pg/data/postmaster.pid" ]; then
    (cd /tmp && runuser -u postgres -- $PGBIN/pg_ctl -D "$B/pg/data" -m fast -w -t 60 stop >/dev/null 2>&1) || true
  fi
  wait_ports_free "$PGPORT"
}

start_ftp() {
  local run=$B/ftp home=$B/ftp/home
  mkdir -p "$home/tmp" "$home/final" "$run"
  stop_ftp
  nohup /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$FTPPORT" -u ftpuser -P ftppass -w -d "$home" \
        -r "$PASVPORTS" >"$run/pyftpd.log" 2>&1 &
  echo $! >"$run/pyftpd.pid"
  wait_port "$FTPPORT" FTP "$run/pyftpd.log" "$run/pyftpd.pid"
}

stop_ftp() { stop_and_wait "$B/ftp/pyftpd.pid" "$FTPPORT"; }

# A variant FTP server of ftpserver.py: name port passive-ports [options...]
start_ftp_variant() {
  local name=$1 port=$2 pasv=$3 run=$B/$1; shift 3
  mkdir -p "$run/home"
  stop_ftp_variant "$name" "$port"
  nohup /usr/bin/python3 "$HERE/ftpserver.py" --port "$port" --home "$run/home" --passive-ports "$pasv" "$@" \
        >"$run/server.log" 2>&1 &
  echo $! >"$run/server.pid"
  wait_port "$port" "$name" "$run/server.log" "$run/server.pid"
}

stop_ftp_variant() { stop_and_wait "$B/$1/server.pid" "$2"; }  # name port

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
stop_ftps() { stop_ftp_variant ftps "$FTPSPORT"; }

# 192.0.2.1 is reserved for documentation: nothing answers there.
start_ftpnat() { start_ftp_variant ftpnat "$FTPNATPORT" "$FTPNATPASV" --pasv-address 192.0.2.1; }
stop_ftpnat() { stop_ftp_variant ftpnat "$FTPNATPORT"; }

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
  wait_port "$SSHPORT" SFTP "$d/sshd.log" "$d/sshd.pid"
}

stop_sftp() { stop_and_wait "$B/sshd/sshd.pid" "$SSHPORT"; }

# A self-signed certificate for an FTPS server in folder $1 (key.pem, cert.pem, fingerprint.txt).
make_certificate() {
  [ -f "$1/cert.pem" ] && return 0
  openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj /CN=localhost \
    -keyout "$1/key.pem" -out "$1/cert.pem" 2>/dev/null
  openssl x509 -noout -fingerprint -sha256 -in "$1/cert.pem" >"$1/fingerprint.txt"
}

# Debian's proftpd-core with proftpd-mod-crypto (scripts/install-deps.sh), in the
# foreground as root; the account is virtual (AuthUserFile) and works as nobody.
start_proftpd() {
  local run=$B/proftpd home=$B/proftpd/home
  if [ ! -x /usr/sbin/proftpd ] || [ ! -f /usr/lib/proftpd/mod_tls.so ]; then
    echo "ProFTPD is not installed (proftpd-core, proftpd-mod-crypto): run scripts/install-deps.sh" >&2; return 1
  fi
  stop_proftpd
  mkdir -p "$home/tmp" "$home/final"
  chmod a+rx "$B"
  chown -R nobody:nogroup "$home"
  make_certificate "$run"
  [ -f "$run/sftp_host_rsa_key" ] || ssh-keygen -q -m PEM -t rsa -b 3072 -N '' -C qh-test-proftpd -f "$run/sftp_host_rsa_key"
  echo "ftpuser:$(openssl passwd -6 ftppass):$(id -u nobody):$(id -g nobody)::$home:/bin/sh" >"$run/passwd"
  chmod 600 "$run/passwd"
  local account="AuthOrder mod_auth_file.c
  AuthUserFile $run/passwd
  RequireValidShell off
  DefaultRoot ~
  Umask 022"
  cat >"$run/proftpd.conf" <<CONF
ServerType standalone
DefaultServer off
Port 0
User root
Group root
PidFile $run/proftpd.pid
ScoreboardFile $run/proftpd.scoreboard
DelayTable none
WtmpLog off
UseReverseDNS off
ModulePath /usr/lib/proftpd
LoadModule mod_tls.c
LoadModule mod_sftp.c
$account
PassivePorts ${PROFTPD_PASV%-*} ${PROFTPD_PASV#*-}
SystemLog $run/system.log
TransferLog none
<VirtualHost 127.0.0.1>
  Port $PROFTPD_FTP_PORT
  $account
</VirtualHost>
# mod_tls as its documentation sets it up; data connections must reuse the TLS session
# (the module's default: no NoSessionReuseRequired).
<VirtualHost 127.0.0.1>
  Port $PROFTPD_FTPS_PORT
  $account
  TLSEngine on
  TLSLog $run/tls.log
  TLSProtocol TLSv1.2 TLSv1.3
  TLSRequired on
  TLSRSACertificateFile $run/cert.pem
  TLSRSACertificateKeyFile $run/key.pem
  TLSVerifyClient off
</VirtualHost>
<VirtualHost 127.0.0.1>
  Port $PROFTPD_FTPS13_PORT
  $account
  TLSEngine on
  TLSLog $run/tls13.log
  TLSProtocol TLSv1.3
  TLSRequired on
  TLSRSACertificateFile $run/cert.pem
  TLSRSACertificateKeyFile $run/key.pem
  TLSVerifyClient off
</VirtualHost>
<VirtualHost 127.0.0.1>
  Port $PROFTPD_SFTP_PORT
  $account
  SFTPEngine on
  SFTPLog $run/sftp.log
  SFTPHostKey $run/sftp_host_rsa_key
</VirtualHost>
CONF
  nohup /usr/sbin/proftpd -n -q -c "$run/proftpd.conf" >"$run/stdout.log" 2>&1 &
  echo $! >"$run/server.pid"
  wait_port "$PROFTPD_FTP_PORT" "ProFTPD FTP" "$run/system.log" "$run/server.pid"
  wait_port "$PROFTPD_FTPS_PORT" "ProFTPD FTPS" "$run/system.log" "$run/server.pid"
  wait_port "$PROFTPD_SFTP_PORT" "ProFTPD SFTP" "$run/system.log" "$run/server.pid"
  wait_port "$PROFTPD_FTPS13_PORT" "ProFTPD FTPS (TLS 1.3 only)" "$run/system.log" "$run/server.pid"
}

stop_proftpd() {
  stop_and_wait "$B/proftpd/server.pid" "$PROFTPD_FTP_PORT" "$PROFTPD_FTPS_PORT" "$PROFTPD_SFTP_PORT" "$PROFTPD_FTPS13_PORT"
}

# vsftpd conflicts with proftpd-core, so scripts/install-deps.sh keeps its package in
# /var/cache/quayhost-test and it runs unpacked from the base (an installed one is used
# when there is one).
vsftpd_binary() {
  if [ -x /usr/sbin/vsftpd ]; then echo /usr/sbin/vsftpd; return 0; fi
  local unpacked=$B/vsftpd/pkg deb
  if [ ! -x "$unpacked/usr/sbin/vsftpd" ]; then
    deb=$(ls /var/cache/quayhost-test/vsftpd_*.deb 2>/dev/null | tail -1)
    [ -n "$deb" ] || { echo "vsftpd's package is missing: run scripts/install-deps.sh" >&2; return 1; }
    mkdir -p "$unpacked"
    dpkg-deb -x "$deb" "$unpacked" >&2
  fi
  echo "$unpacked/usr/sbin/vsftpd"
}

start_vsftpd() {
  local run=$B/vsftpd home=$B/vsftpd/home u=vsftpuser binary
  binary=$(vsftpd_binary) || return 1
  stop_vsftpd
  mkdir -p "$run/empty" "$home"
  chmod 755 "$run/empty"
  chmod a+rx "$B" "$run"
  make_certificate "$run"
  id "$u" >/dev/null 2>&1 || useradd -M -d "$home" -s /usr/sbin/nologin "$u"
  echo "$u:ftppass" | chpasswd
  install -d -o "$u" -g "$u" -m 755 "$home" "$home/tmp" "$home/final"
  # Our own PAM service name has no file of its own, so PAM takes "other" (pam_unix):
  # the packaged one would also want the account's shell in /etc/shells.
  cat >"$run/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$VSFTPD_PORT
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$home
pam_service_name=quayhost-test-vsftpd
secure_chroot_dir=$run/empty
seccomp_sandbox=NO
pasv_enable=YES
pasv_min_port=${VSFTPD_PASV%-*}
pasv_max_port=${VSFTPD_PASV#*-}
ssl_enable=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
rsa_cert_file=$run/cert.pem
rsa_private_key_file=$run/key.pem
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=$run/vsftpd.log
CONF
  nohup "$binary" "$run/vsftpd.conf" >"$run/stdout.log" 2>&1 &
  echo $! >"$run/server.pid"
  wait_port "$VSFTPD_PORT" "vsftpd FTPS" "$run/stdout.log" "$run/server.pid"
}

stop_vsftpd() { stop_and_wait "$B/vsftpd/server.pid" "$VSFTPD_PORT"; }

start_tinyproxy() {
  local run=$B/tinyproxy port range
  stop_tinyproxy
  mkdir -p "$run"
  : >"$run/tinyproxy.log"
  chown nobody "$run/tinyproxy.log"
  # Root starts it; it serves as nobody. CONNECT goes only to the listed ports, as a
  # store's proxy allows only what it was asked for.
  {
    printf 'User nobody\nGroup nogroup\nPort %s\nListen 127.0.0.1\nTimeout 600\n' "$TINYPROXY_PORT"
    printf 'LogFile "%s"\nLogLevel Info\nMaxClients 100\nAllow 127.0.0.1\n' "$run/tinyproxy.log"
    printf 'BasicAuth proxyuser proxypass\nDisableViaHeader Yes\n'
    for port in "$FTPPORT" "$FTPSPORT" "$SSHPORT"; do echo "ConnectPort $port"; done
    for range in "$PASVPORTS" "$FTPSPASV"; do
      for port in $(seq "${range%-*}" "${range#*-}"); do echo "ConnectPort $port"; done
    done
  } >"$run/tinyproxy.conf"
  nohup tinyproxy -d -c "$run/tinyproxy.conf" >"$run/stdout.log" 2>&1 &
  echo $! >"$run/server.pid"
  wait_port "$TINYPROXY_PORT" tinyproxy "$run/tinyproxy.log" "$run/server.pid"
}

stop_tinyproxy() { stop_and_wait "$B/tinyproxy/server.pid" "$TINYPROXY_PORT"; }

start_microsocks() {
  local run=$B/microsocks
  stop_microsocks
  mkdir -p "$run"
  nohup microsocks -i 127.0.0.1 -p "$MICROSOCKS_PORT" -u proxyuser -P proxypass >"$run/server.log" 2>&1 &
  echo $! >"$run/server.pid"
  wait_port "$MICROSOCKS_PORT" microsocks "$run/server.log" "$run/server.pid"
}

stop_microsocks() { stop_and_wait "$B/microsocks/server.pid" "$MICROSOCKS_PORT"; }

action=${1:-start}; shift || true
names=("$@"); [ ${#names[@]} -gt 0 ] || names=(postgres ftp sftp ftps ftpnat proftpd vsftpd tinyproxy microsocks)
mkdir -p "$B"
for name in "${names[@]}"; do "${action}_${name}"; done
