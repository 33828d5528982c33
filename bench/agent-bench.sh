# Sourced by the agent benchmarks: the build, the server, a database and a
# work folder of the benchmark's own (dropped and removed at exit), and test
# files run through a console and an agent.

BIN=${KX_BIN:-build/bin}
[ -x "$BIN/zrvagent" ] && [ -x "$BIN/zrvconsole" ] || { echo "bench: build first (cmake --build build)" >&2; exit 2; }

# The server named by KX_PG_*, or the private test servers.
if [ -z "${KX_PG_HOST:-}" ]; then
  eval "$(scripts/test-services.sh start)"
fi
export PGHOST=$KX_PG_HOST PGPORT=$KX_PG_PORT PGUSER=$KX_PG_USER PGPASSWORD=$KX_PG_PASSWORD
ADMIN_DATABASE=$KX_PG_DATABASE

# bench_database PREFIX: creates the database PREFIX_<pid> (DATABASE, also
# the profile's KX_PG_DATABASE) and the folder WORK with an agent home.
bench_database() {
  DATABASE=$1_$$
  WORK=$(mktemp -d "/tmp/$1-XXXXXX")
  trap 'psql -q -d "$ADMIN_DATABASE" -c "DROP DATABASE IF EXISTS $DATABASE WITH (FORCE)" >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
  psql -q -d "$ADMIN_DATABASE" -c "CREATE DATABASE $DATABASE" >/dev/null
  export KX_PG_DATABASE=$DATABASE
  mkdir -p "$WORK/home/zrv/8.2.0"
  printf '[Settings]\nConsoleConnectTimeout=30\n' >"$WORK/home/zrv/8.2.0/zrvagent.conf"
}

# bench_session NAME [CPU_FILE]: runs $WORK/NAME.json through a console and
# an agent of its own (results in $WORK/results-NAME); with CPU_FILE the
# agent's user and system CPU seconds go there; BENCH_AGENT_PREFIX, when set,
# is a command (split at blanks) the agent runs under. A test that ran but failed
# (some executions failed) ends the benchmark unless BENCH_KEEP_FAILED is set.
bench_session() {
  "$BIN/zrvconsole" --port 0 --results "$WORK/results-$1" "$WORK/$1.json" >"$WORK/$1.out" 2>&1 &
  local console=$!
  for _ in $(seq 100); do grep -q 'listening on' "$WORK/$1.out" && break; sleep 0.1; done
  local port
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/$1.out")
  local timer=()
  [ -n "${2:-}" ] && timer=(/usr/bin/time -f '%U %S' -o "$2")
  local prefix=()
  [ -n "${BENCH_AGENT_PREFIX:-}" ] && read -ra prefix <<<"$BENCH_AGENT_PREFIX"
  HOME=$WORK/home "${timer[@]}" "${prefix[@]}" "$BIN/zrvagent" -s -p "$port" 2>"$WORK/$1.agent.err" \
    || { cat "$WORK/$1.out" "$WORK/$1.agent.err" >&2; exit 1; }
  local status=0
  wait "$console" || status=$?
  if [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || [ -z "${BENCH_KEEP_FAILED:-}" ]; }; then
    cat "$WORK/$1.out" >&2
    exit 1
  fi
}
