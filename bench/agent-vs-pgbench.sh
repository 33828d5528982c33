#!/usr/bin/env bash
# The agent's SQL jobs against pgbench on one workload: a select and an
# update by primary key on a table of 100,000 rows, the same clients for the
# same time, against one PostgreSQL server. Not a test.
#
#   bench/agent-vs-pgbench.sh [--clients "4 8"] [--seconds 10] [--runs 3]
#                             [--simple | --prepared]
#
# pgbench runs with the simple protocol (-M simple) and with prepared
# statements (-M prepared); --simple or --prepared keeps only one of them.
# For each client count the runs alternate (pgbench, agent, pgbench, ...)
# and the medians are printed: transactions per second, client CPU time per
# transaction (user + system of the pgbench or agent process, /usr/bin/time)
# and the ratios agent/pgbench. A further short run of each under strace
# counts the client's sends to the server per transaction: every send of a
# client that waits for the answer before it sends again is one round trip.
#
# Needs a build (build/bin, or KX_BIN). Uses the server named by KX_PG_*, or
# starts the private test servers (scripts/test-services.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

CLIENTS="4 8"
DURATION=10
RUNS=3
MODES="simple prepared"
TRACE_SECONDS=4
while [ $# -gt 0 ]; do
  case $1 in
    --clients) CLIENTS=$2; shift 2 ;;
    --seconds) DURATION=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --simple) MODES=simple; shift ;;
    --prepared) MODES=prepared; shift ;;
    *) echo "usage: $0 [--clients \"4 8\"] [--seconds N] [--runs N] [--simple | --prepared]" >&2; exit 2 ;;
  esac
done
command -v pgbench >/dev/null || { echo "bench: pgbench is missing (scripts/install-deps.sh)" >&2; exit 2; }
command -v strace >/dev/null || { echo "bench: strace is missing" >&2; exit 2; }

. bench/agent-bench.sh
bench_database kx_vs_pgbench
export PGDATABASE=$DATABASE
TABLE=kx_bench_accounts

echo "bench: filling $TABLE with 100000 rows"
psql -q -v ON_ERROR_STOP=1 >/dev/null <<SQL
SET client_min_messages = warning;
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

# agent_test NAME CLIENTS SECONDS: the agent's test. One iteration = the same
# select and update, the key drawn by a script function and kept in a user
# variable for the update.
agent_test() {
  cat >"$WORK/$1.json" <<JSON
{
  "name": "agent-vs-pgbench",
  "profile": {"driver": 21, "settings": {"SERVER": "\${KX_PG_HOST}", "PORT": "\${KX_PG_PORT}",
    "DATABASE": "\${KX_PG_DATABASE}", "USER": "\${KX_PG_USER}", "PASSWORD": "\${KX_PG_PASSWORD}"}},
  "users": $2,
  "duration": $3,
  "jobs": [
    {"class": "CSQLStatementXact", "properties": {"NAME": "select",
      "SQL": "SELECT abalance FROM $TABLE WHERE aid = \$KXSetVarRtn(\"aid\", \$KXRandRange(1, 100000))"}},
    {"class": "CSQLStatementXact", "properties": {"NAME": "update",
      "SQL": "UPDATE $TABLE SET abalance = abalance + 1 WHERE aid = \$KXGetVar(\"aid\")"}}
  ]
}
JSON
}

# run_pgbench MODE CLIENTS SECONDS [PREFIX...]: sets TXNS and TPS.
run_pgbench() {
  local mode=$1 clients=$2 seconds=$3 out=$WORK/pgbench.out
  shift 3
  "$@" pgbench -n -M "$mode" -f "$WORK/pgbench.sql" -c "$clients" -j "$clients" -T "$seconds" >"$out" 2>&1 \
    || { cat "$out" >&2; exit 1; }
  TXNS=$(sed -n 's/^number of transactions actually processed: \([0-9]*\).*/\1/p' "$out")
  TPS=$(sed -n 's/^tps = \([0-9.]*\) (without initial connection time)/\1/p' "$out")
}

# run_agent NAME CLIENTS SECONDS [CPU_FILE]: sets TXNS (iterations) and TPS.
run_agent() {
  agent_test "$1" "$2" "$3"
  bench_session "$1" "${4:-}"
  read -r TXNS TPS < <(python3 -c '
import json, sys, glob
s = json.load(open(glob.glob(sys.argv[1] + "/*/summary.json")[0]))
t = s["totals"]
print(t["iterations"], t["iterations"] / t["elapsed_s"] if t["elapsed_s"] else 0.0)' "$WORK/results-$1")
}

cpu_of() { awk '{ print $1 + $2 }' "$1"; }

# sends_to_server TRACE: the traced client's sends on its connections to the server.
sends_to_server() {
  grep -E "^[0-9]+ +sendto\(" "$1" | grep -cE -- "->[^]>]*:$PGPORT\]>" || true
}

RESULTS=$WORK/results.txt
: >"$RESULTS"
for clients in $CLIENTS; do
  for run in $(seq "$RUNS"); do
    for mode in $MODES; do
      echo "bench: pgbench -M $mode, $clients clients, $DURATION s (run $run)"
      run_pgbench "$mode" "$clients" "$DURATION" /usr/bin/time -f '%U %S' -o "$WORK/pgbench.cpu"
      echo "$clients pgbench-$mode $TPS $(cpu_of "$WORK/pgbench.cpu") $TXNS" >>"$RESULTS"
    done
    echo "bench: agent, $clients users, $DURATION s (run $run)"
    run_agent "agent-$clients-$run" "$clients" "$DURATION" "$WORK/agent.cpu"
    echo "$clients agent $TPS $(cpu_of "$WORK/agent.cpu") $TXNS" >>"$RESULTS"
  done
done

# Sends per transaction, from one short traced run of each client.
TRACE_CLIENTS=${CLIENTS%% *}
TRACE=(strace -f -qq -yy -e trace=sendto -o "$WORK/strace.out")
for mode in $MODES; do
  echo "bench: pgbench -M $mode under strace, $TRACE_SECONDS s"
  run_pgbench "$mode" "$TRACE_CLIENTS" "$TRACE_SECONDS" "${TRACE[@]}"
  echo "sends pgbench-$mode $(sends_to_server "$WORK/strace.out") $TXNS" >>"$RESULTS"
done
echo "bench: agent under strace, $TRACE_SECONDS s"
BENCH_AGENT_PREFIX="${TRACE[*]}" run_agent agent-trace "$TRACE_CLIENTS" "$TRACE_SECONDS"
echo "sends agent $(sends_to_server "$WORK/strace.out") $TXNS" >>"$RESULTS"

python3 - "$RESULTS" "$DURATION" "$RUNS" <<'PY'
import sys, statistics
from collections import defaultdict
path, duration, runs = sys.argv[1], sys.argv[2], sys.argv[3]
runs_of = defaultdict(list)
sends = {}
for line in open(path):
    f = line.split()
    if f[0] == "sends":
        sends[f[1]] = int(f[2]) / int(f[3]) if int(f[3]) else 0.0
    else:
        runs_of[(int(f[0]), f[1])].append((float(f[2]), float(f[3]), int(f[4])))
print(f"Workload: select + update by primary key on 100000 rows; medians of {runs} runs of {duration} s")
print("client CPU = user + system seconds of the pgbench or agent process (/usr/bin/time);")
print("sends = the client's sends to the server per transaction (strace, one short run; one round trip each)")
for clients in sorted({c for c, _ in runs_of}):
    print(f"\n{clients} clients")
    figures = {}
    for (c, who), rs in sorted(runs_of.items()):
        if c != clients:
            continue
        tps = statistics.median(r[0] for r in rs)
        cpu_us = statistics.median(1e6 * r[1] / r[2] if r[2] else 0.0 for r in rs)
        figures[who] = (tps, cpu_us)
        s = sends.get(who)
        print(f"  {who:18s} {tps:10.1f} tps  {cpu_us:7.1f} us CPU/transaction  "
              + (f"{s:5.2f} sends/transaction" if s is not None else ""))
    agent = figures.get("agent")
    for who in sorted(figures):
        if who == "agent" or not agent:
            continue
        tps, cpu = figures[who]
        print(f"  agent/{who:12s} tps ratio {agent[0] / tps if tps else 0.0:5.2f}  "
              f"CPU/transaction ratio {agent[1] / cpu if cpu else 0.0:5.2f}")
PY
