#!/usr/bin/env bash
# The agent's TPC-H query stream on PostgreSQL beside psql running the same
# texts. Loads scale S with the steps of examples/tpch.json, runs N streams
# of Q1-Q22 (one user) through a console and an agent while the server logs
# each executed statement with its parameters, rebuilds those texts with the
# values in place of the parameters and runs them with psql. Prints per query
# and in total the agent's time (per execution, as the console's summary
# shows it), psql's time and their ratio: the agent's overhead on a query
# stream. Not a test.
#
#   bench/tpch-agent.sh [SCALE] [STREAMS]     (default: 1 1)
#
# Needs a build (build/bin, or KX_BIN) and the private test server
# (scripts/test-services.sh), whose log (KX_SERVICES_DIR/pg/server.log) holds
# the statements; works in a database of its own, dropped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SCALE=${1:-1}
STREAMS=${2:-1}
. bench/agent-bench.sh
SERVER_LOG=${KX_SERVICES_DIR:-/tmp/zrv-test-services}/pg/server.log
[ -r "$SERVER_LOG" ] || { echo "bench: no server log at $SERVER_LOG (use scripts/test-services.sh)" >&2; exit 2; }
bench_database kx_tpch_bench

python3 - "$SCALE" "$STREAMS" "$WORK" <<'PY'
import json, sys
scale, streams, work = float(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
test = json.load(open("examples/tpch.json"))
test["scale"] = scale
steps = {s["name"]: s for s in test["steps"]}
setup = dict(test, steps=[steps[n] for n in ("drop", "create", "load", "index")])
queries = dict(test, steps=[dict(steps["queries"], iterations=streams)])
json.dump(setup, open(work + "/setup.json", "w"), indent=1)
json.dump(queries, open(work + "/warm.json", "w"), indent=1)
json.dump(queries, open(work + "/queries.json", "w"), indent=1)
PY

echo "bench: loading scale $SCALE"
bench_session setup
echo "bench: $STREAMS stream(s) of Q1-Q22 through the agent (one to warm up, then the measured ones)"
bench_session warm
psql -q -d "$ADMIN_DATABASE" -c "ALTER DATABASE $DATABASE SET log_statement = 'all'" >/dev/null
OFFSET=$(stat -c %s "$SERVER_LOG")
bench_session queries
psql -q -d "$ADMIN_DATABASE" -c "ALTER DATABASE $DATABASE RESET log_statement" >/dev/null

# The executed texts with their values, in order.
python3 - "$SERVER_LOG" "$OFFSET" "$WORK/texts.sql" <<'PY'
import re, sys
log, offset, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(log, "rb") as f:
    f.seek(offset)
    lines = f.read().decode("utf-8", "replace").splitlines()
execute = re.compile(r"LOG:  execute prepare_\d+: (.*)$")
detail = re.compile(r"DETAIL:  parameters: (.*)$")
value = re.compile(r"\$(\d+) = ('(?:[^']|'')*'|NULL)")
texts = []
for i, line in enumerate(lines):
    m = execute.search(line)
    if not m:
        continue
    sql = m.group(1)
    d = detail.search(lines[i + 1]) if i + 1 < len(lines) else None
    # Every query has parameters; the driver's own statements have none.
    if not d:
        continue
    values = {int(k): v for k, v in value.findall(d.group(1))}
    for k in sorted(values, reverse=True):
        sql = sql.replace("$%d::" % k, values[k] + "::")
    texts.append(sql)
with open(out, "w") as f:
    f.write("\\timing on\n")
    for sql in texts:
        f.write(sql + ";\n")
print(len(texts))
PY
echo "bench: the same texts through psql"
psql -X -d "$DATABASE" -f "$WORK/texts.sql" -o /dev/null >"$WORK/psql.out" 2>&1 || { cat "$WORK/psql.out" >&2; exit 1; }

python3 - "$WORK" "$SCALE" "$STREAMS" <<'PY'
import glob, json, re, sys
work, scale, streams = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
summary = json.load(open(glob.glob(work + "/results-queries/*/summary.json")[0]))
times = [float(t) for t in re.findall(r"Time: ([0-9.]+) ms", open(work + "/psql.out").read())]
jobs = summary["jobs"]
if len(times) != len(jobs) * streams:
    sys.exit("bench: %d statements logged, %d expected" % (len(times), len(jobs) * streams))
print(f"TPC-H queries on PostgreSQL, scale {scale:g}, {streams} stream(s), one user")
print(f"{'query':<48} {'agent ms':>10} {'psql ms':>10} {'ratio':>7}")
agent_total = psql_total = 0.0
for q, job in enumerate(jobs):
    agent = job["avg_ms"] * job["count"]
    psql = sum(times[q + s * len(jobs)] for s in range(streams))
    agent_total += agent
    psql_total += psql
    print(f"{job['name']:<48} {agent / streams:10.1f} {psql / streams:10.1f} {agent / psql if psql else 0:7.3f}")
print(f"{'all 22 (per stream)':<48} {agent_total / streams:10.1f} {psql_total / streams:10.1f} "
      f"{agent_total / psql_total if psql_total else 0:7.3f}")
print(f"the agent's stream step: {summary['totals']['elapsed_s']:.2f} s for {streams} stream(s)")
PY
