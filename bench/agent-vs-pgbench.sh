#!/usr/bin/env bash
# The agent against pgbench on one workload: a select and an update by
# primary key on a table of 100,000 rows, the same number of clients for the
# same time, against the local PostgreSQL. Prints both throughputs, their
# ratio and the agent's CPU seconds per thousand transactions. Not a test.
#
#   bench/agent-vs-pgbench.sh [CLIENTS] [SECONDS]      (default: 4 clients, 20 s)
#
# Needs a build (build/bin, or KX_BIN). Uses the server named by KX_PG_*, or
# starts the private test servers (scripts/test-services.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
CLIENTS=${1:-4}
DURATION=${2:-20}
BIN=${KX_BIN:-build/bin}
[ -x "$BIN/zrvagent" ] && [ -x "$BIN/zrvconsole" ] || { echo "bench: build first (cmake --build build)" >&2; exit 2; }
command -v pgbench >/dev/null || { echo "bench: pgbench is missing (scripts/install-deps.sh)" >&2; exit 2; }

if [ -z "${KX_PG_HOST:-}" ]; then
  eval "$(scripts/test-services.sh start)"
fi
export PGHOST=$KX_PG_HOST PGPORT=$KX_PG_PORT PGUSER=$KX_PG_USER PGPASSWORD=$KX_PG_PASSWORD PGDATABASE=$KX_PG_DATABASE

WORK=$(mktemp -d /tmp/kx-bench-XXXXXX)
TABLE=kx_bench_accounts
cleanup() {
  psql -q -c "DROP TABLE $TABLE" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "bench: filling $TABLE with 100000 rows"
psql -q -v ON_ERROR_STOP=1 >/dev/null <<SQL
SET client_min_messages = warning;
DROP TABLE IF EXISTS $TABLE;
CREATE TABLE $TABLE (aid integer PRIMARY KEY, bid integer NOT NULL, abalance integer NOT NULL, filler char(84));
INSERT INTO $TABLE SELECT g, 1 + g / 100000, 0, '' FROM generate_series(1, 100000) g;
VACUUM ANALYZE $TABLE;
SQL

# pgbench: one transaction = the select and the update of one random key.
cat >"$WORK/pgbench.sql" <<SQL
\set aid random(1, 100000)
SELECT abalance FROM $TABLE WHERE aid = :aid;
UPDATE $TABLE SET abalance = abalance + 1 WHERE aid = :aid;
SQL
echo "bench: pgbench, $CLIENTS clients, $DURATION s"
pgbench -n -f "$WORK/pgbench.sql" -c "$CLIENTS" -j "$CLIENTS" -T "$DURATION" >"$WORK/pgbench.out" 2>&1 \
  || { cat "$WORK/pgbench.out" >&2; exit 1; }
PG_TPS=$(sed -n 's/^tps = \([0-9.]*\) (without initial connection time)/\1/p' "$WORK/pgbench.out")

# The agent: one iteration = the same select and update, the key drawn by a
# script function and kept in a user variable for the update.
cat >"$WORK/test.json" <<JSON
{
  "name": "agent-vs-pgbench",
  "profile": {"driver": 21, "settings": {"SERVER": "\${KX_PG_HOST}", "PORT": "\${KX_PG_PORT}",
    "DATABASE": "\${KX_PG_DATABASE}", "USER": "\${KX_PG_USER}", "PASSWORD": "\${KX_PG_PASSWORD}"}},
  "users": $CLIENTS,
  "duration": $DURATION,
  "jobs": [
    {"class": "CSQLStatementXact", "properties": {"NAME": "select",
      "SQL": "SELECT abalance FROM $TABLE WHERE aid = \$KXSetVarRtn(\"aid\", \$KXRandRange(1, 100000))"}},
    {"class": "CSQLStatementXact", "properties": {"NAME": "update",
      "SQL": "UPDATE $TABLE SET abalance = abalance + 1 WHERE aid = \$KXGetVar(\"aid\")"}}
  ]
}
JSON
mkdir -p "$WORK/home/zrv/8.2.0"
printf '[Settings]\nConsoleConnectTimeout=30\n' >"$WORK/home/zrv/8.2.0/zrvagent.conf"
"$BIN/zrvconsole" --port 0 --results "$WORK/results" "$WORK/test.json" >"$WORK/console.out" 2>&1 &
CONSOLE=$!
for _ in $(seq 100); do grep -q 'listening on' "$WORK/console.out" && break; sleep 0.1; done
PORT=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/console.out")
echo "bench: agent, $CLIENTS users, $DURATION s"
HOME=$WORK/home /usr/bin/time -f '%U %S' -o "$WORK/agent.cpu" "$BIN/zrvagent" -s -p "$PORT" 2>"$WORK/agent.err" \
  || { cat "$WORK/agent.err" >&2; exit 1; }
wait "$CONSOLE" || { cat "$WORK/console.out" >&2; exit 1; }

read -r ITERATIONS ELAPSED < <(python3 -c '
import json, sys, glob
s = json.load(open(glob.glob(sys.argv[1] + "/results/*/summary.json")[0]))
print(s["totals"]["iterations"], s["totals"]["elapsed_s"])' "$WORK")
read -r USER_S SYS_S <"$WORK/agent.cpu"

python3 - "$PG_TPS" "$ITERATIONS" "$ELAPSED" "$USER_S" "$SYS_S" "$CLIENTS" "$DURATION" <<'PY'
import sys
pg_tps, iterations, elapsed, user, system, clients, duration = map(float, sys.argv[1:])
agent_tps = iterations / elapsed if elapsed else 0.0
cpu = user + system
print(f"Workload: select + update by primary key on 100000 rows, {clients:.0f} clients, {duration:.0f} s")
print(f"pgbench:  {pg_tps:12.1f} transactions/s")
print(f"agent:    {agent_tps:12.1f} transactions/s  ({iterations:.0f} in {elapsed:.2f} s)")
print(f"ratio agent/pgbench: {agent_tps / pg_tps if pg_tps else 0.0:.3f}")
print(f"agent CPU: {cpu:.2f} s (user {user:.2f}, system {system:.2f}), "
      f"{1000.0 * cpu / iterations if iterations else 0.0:.3f} s per 1000 transactions")
PY
