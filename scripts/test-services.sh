#!/usr/bin/env bash
# Private PostgreSQL 15 and MariaDB servers for the tests, in a temporary
# folder, listening on loopback only.
#
#   scripts/test-services.sh start   start both (if not running) and print their settings
#   scripts/test-services.sh env     print the settings of the running servers
#   scripts/test-services.sh stop    stop both and remove their folder
#
# The settings are printed as shell exports; use: eval "$(scripts/test-services.sh start)"
# Overrides: KX_SERVICES_DIR (folder), KX_PG_PORT, KX_MYSQL_PORT, KX_TEST_PASSWORD;
# KX_PG_DURABLE=1 keeps PostgreSQL's default durability (benchmarks), else
# fsync and synchronous commit are off.
set -euo pipefail

DIR=${KX_SERVICES_DIR:-/tmp/zrv-test-services}
PASSWORD=${KX_TEST_PASSWORD:-zrvpw}
DB_USER=zrv
DB_NAME=zrvtest
PG_BIN=/usr/lib/postgresql/15/bin
ENV_FILE=$DIR/env

log() { echo "test-services: $*" >&2; }
die() { log "$*"; exit 1; }

# The servers refuse to run as root: run them as a service account then.
if [ "$(id -u)" -eq 0 ]; then
  PG_RUNAS=postgres
  MY_RUNAS=mysql
  id "$PG_RUNAS" >/dev/null 2>&1 || useradd --system --no-create-home "$PG_RUNAS"
  id "$MY_RUNAS" >/dev/null 2>&1 || useradd --system --no-create-home "$MY_RUNAS"
  as_pg() { runuser -u "$PG_RUNAS" -- "$@"; }
  as_my() { runuser -u "$MY_RUNAS" -- "$@"; }
else
  PG_RUNAS=$(id -un)
  MY_RUNAS=$(id -un)
  as_pg() { "$@"; }
  as_my() { "$@"; }
fi

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
  local p=$1
  while port_in_use "$p"; do p=$((p + 1)); done
  echo "$p"
}

pg_running() { [ -f "$DIR/pg/data/postmaster.pid" ] && as_pg "$PG_BIN/pg_ctl" -D "$DIR/pg/data" status >/dev/null 2>&1; }
my_running() { [ -S "$DIR/my/mysqld.sock" ] && mariadb-admin --no-defaults --socket="$DIR/my/mysqld.sock" -u "$MY_RUNAS" ping >/dev/null 2>&1; }

pg_durability() {
  [ "${KX_PG_DURABLE:-0}" = 1 ] || echo "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
}

start_pg() {
  local port=$1
  mkdir -p "$DIR/pg"
  printf '%s\n' "$PASSWORD" >"$DIR/pg/pwfile"
  chown -R "$PG_RUNAS" "$DIR/pg"
  chmod 700 "$DIR/pg"
  as_pg "$PG_BIN/initdb" -D "$DIR/pg/data" -U "$DB_USER" --pwfile="$DIR/pg/pwfile" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$DIR/pg/initdb.log" 2>&1 \
    || { cat "$DIR/pg/initdb.log" >&2; die "initdb failed"; }
  rm -f "$DIR/pg/pwfile"
  as_pg "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -l "$DIR/pg/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $DIR/pg $(pg_durability) -c max_connections=200" \
    start >/dev/null || { cat "$DIR/pg/server.log" >&2; die "PostgreSQL did not start"; }
  as_pg "$PG_BIN/psql" -q -h "$DIR/pg" -p "$port" -U "$DB_USER" -d postgres \
    -c "CREATE DATABASE $DB_NAME" >/dev/null
}

start_my() {
  local port=$1
  mkdir -p "$DIR/my"
  chown -R "$MY_RUNAS" "$DIR/my"
  chmod 700 "$DIR/my"
  as_my mariadb-install-db --no-defaults --datadir="$DIR/my/data" --user="$MY_RUNAS" \
    --skip-test-db --auth-root-authentication-method=socket >"$DIR/my/install.log" 2>&1 \
    || { cat "$DIR/my/install.log" >&2; die "mariadb-install-db failed"; }
  as_my setsid mariadbd --no-defaults --datadir="$DIR/my/data" --socket="$DIR/my/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$DIR/my/mysqld.pid" \
    --log-error="$DIR/my/server.log" --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
    --max-connections=200 --skip-name-resolve </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 120); do
    my_running && break
    sleep 0.5
  done
  my_running || { cat "$DIR/my/server.log" >&2; die "MariaDB did not start"; }
  as_my mariadb --no-defaults --socket="$DIR/my/mysqld.sock" -u "$MY_RUNAS" <<SQL
CREATE DATABASE $DB_NAME;
CREATE USER '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$PASSWORD';
CREATE USER '$DB_USER'@'localhost' IDENTIFIED BY '$PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'localhost' WITH GRANT OPTION;
SQL
}

print_env() {
  [ -f "$ENV_FILE" ] || die "the servers are not running (no $ENV_FILE)"
  cat "$ENV_FILE"
}

cmd_start() {
  if [ -f "$ENV_FILE" ] && pg_running && my_running; then
    print_env
    return
  fi
  cmd_stop 2>/dev/null || true
  mkdir -p "$DIR"
  chmod 755 "$DIR"
  local pg_port my_port
  # Below the kernel's range of ephemeral ports (32768 on), so that no
  # client connection of the tests holds the port the server binds.
  pg_port=$(free_port "${KX_PG_PORT:-25432}")
  my_port=$(free_port "${KX_MYSQL_PORT:-23306}")
  [ "$pg_port" != "$my_port" ] || my_port=$(free_port $((my_port + 1)))
  log "starting PostgreSQL on 127.0.0.1:$pg_port and MariaDB on 127.0.0.1:$my_port in $DIR"
  start_pg "$pg_port"
  start_my "$my_port"
  cat >"$ENV_FILE" <<ENV
export KX_PG_HOST=127.0.0.1
export KX_PG_PORT=$pg_port
export KX_PG_USER=$DB_USER
export KX_PG_PASSWORD=$PASSWORD
export KX_PG_DATABASE=$DB_NAME
export KX_MYSQL_HOST=127.0.0.1
export KX_MYSQL_PORT=$my_port
export KX_MYSQL_USER=$DB_USER
export KX_MYSQL_PASSWORD=$PASSWORD
export KX_MYSQL_DATABASE=$DB_NAME
ENV
  chmod 600 "$ENV_FILE"
  print_env
}

cmd_stop() {
  if [ -d "$DIR/pg/data" ]; then
    as_pg "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ -f "$DIR/my/mysqld.pid" ]; then
    local pid
    pid=$(cat "$DIR/my/mysqld.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$DIR"
}

case "${1:-}" in
  start) cmd_start ;;
  env) print_env ;;
  stop) cmd_stop ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
