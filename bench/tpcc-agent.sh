#!/usr/bin/env bash
# The agent's TPC-C on PostgreSQL: W warehouses loaded, then U users run the
# transaction mix of examples/tpcc.json for S seconds without keying or
# thinking time. Prints the New-Orders and transactions per minute, the
# statements the server ran per transaction (pg_stat_statements), the
# agent's round trips and socket calls per transaction (a second, shorter
# run under strace) and the agent's CPU time per transaction during the mix.
# Not a test.
#
#   bench/tpcc-agent.sh [WAREHOUSES] [USERS] [SECONDS] [TRACED_SECONDS]
#                                                    (default: 4 4 60 15; 0 skips the traced run)
#
# Needs a build (build/bin, or KX_BIN). Uses the server named by KX_PG_*, or
# starts the private test servers (scripts/test-services.sh); works in a
# database of its own, dropped at the end. Statement counts need
# pg_stat_statements in the server's shared_preload_libraries: on the private
# test server the benchmark adds it (one restart of that server).
set -euo pipefail
cd "$(dirname "$0")/.."
WAREHOUSES=${1:-4}
USERS=${2:-4}
DURATION=${3:-60}
TRACED=${4:-15}
PRIVATE_SERVER=${KX_PG_HOST:+no}
. bench/agent-bench.sh

# pg_stat_statements in the server; on the private test server it is
# preloaded here when it is not yet. Answers whether it is there.
track_statements() {
  local preload
  preload=$(psql -Atq -d "$ADMIN_DATABASE" -c 'SHOW shared_preload_libraries')
  if [[ $preload != *pg_stat_statements* ]]; then
    local data=${KX_SERVICES_DIR:-/tmp/zrv-test-services}/pg/data
    [ -z "$PRIVATE_SERVER" ] && [ -d "$data" ] || return 1
    echo "bench: restarting the private test server with pg_stat_statements"
    psql -q -d "$ADMIN_DATABASE" -c "ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'" >/dev/null
    local owner
    owner=$(stat -c %U "$data")
    if [ "$(id -u)" -eq 0 ]; then
      runuser -u "$owner" -- /usr/lib/postgresql/15/bin/pg_ctl -D "$data" -w -t 60 restart >/dev/null
    else
      /usr/lib/postgresql/15/bin/pg_ctl -D "$data" -w -t 60 restart >/dev/null
    fi
  fi
  psql -q -d "$DATABASE" -c "CREATE EXTENSION IF NOT EXISTS pg_stat_statements" >/dev/null
}

bench_database kx_tpcc_bench

# The example's steps: everything up to the mix, then the mix alone (and once
# more, shorter, for the traced run), each through a console and an agent of
# its own.
python3 - "$WAREHOUSES" "$USERS" "$DURATION" "$TRACED" "$WORK" <<'PY'
import json, sys
warehouses, users, duration, traced, work = (int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]),
                                             float(sys.argv[4]), sys.argv[5])
test = json.load(open("examples/tpcc.json"))
test["scale"] = warehouses
steps = {s["name"]: s for s in test["steps"]}
loaders = min(users, 8)
steps["load"]["users"] = loaders
steps["load"]["benchmark"]["set_count"] = loaders
steps["run"]["users"] = users
steps["run"]["think_time"] = 0
# The load runs no transactions to rate.
setup = {k: v for k, v in dict(test, steps=[steps[n] for n in ("drop", "create", "load", "index")]).items()
         if k != "per_minute"}
json.dump(setup, open(work + "/setup.json", "w"), indent=1)
for name, seconds in (("run", duration), ("traced", traced)):
    run = dict(test, steps=[dict(steps["run"], duration=seconds)])
    json.dump(run, open(work + "/" + name + ".json", "w"), indent=1)
PY

echo "bench: loading $WAREHOUSES warehouses"
bench_session setup "$WORK/setup.cpu"
STATEMENTS=
if track_statements; then
  psql -q -d "$DATABASE" -c "SELECT pg_stat_statements_reset()" >/dev/null
  STATEMENTS=yes
else
  echo "bench: pg_stat_statements is not preloaded in the server: no statement counts"
fi
echo "bench: the mix, $USERS users, $DURATION s"
bench_session run "$WORK/run.cpu"
if [ -n "$STATEMENTS" ]; then
  psql -Atq -d "$DATABASE" -c "SELECT coalesce(sum(calls), 0) FROM pg_stat_statements
    WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database())" >"$WORK/statements"
fi

# Round trips: the agent's sends to the server (each starts one), counted by
# strace in a run of its own, which also counts its waits and reads.
if [ "$TRACED" != 0 ]; then
  echo "bench: the mix again under strace, $USERS users, $TRACED s"
  BENCH_AGENT_PREFIX="strace -f -qq -yy -e trace=sendto,recvfrom,poll -o $WORK/strace.out" bench_session traced
fi

python3 - "$WORK" "$WAREHOUSES" "$USERS" "$KX_PG_PORT" <<'PY'
import glob, json, os, re, sys
work, warehouses, users, port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def summary(name):
    return json.load(open(glob.glob(f"{work}/results-{name}/*/summary.json")[0]))

def executions(s):
    return sum(j["count"] for j in s["jobs"])

s = summary("run")
user, system = map(float, open(work + "/run.cpu").read().split())
elapsed = s["totals"]["elapsed_s"]
runs = executions(s)
failures = sum(j["failures"] for j in s["jobs"])
done = runs - failures
cpu = user + system
print(f"TPC-C on PostgreSQL: {warehouses} warehouses, {users} users, {elapsed:.1f} s, no keying or thinking time")
print(f"New-Orders per minute:   {s['per_minute']['New Order Transaction']:12.1f}")
print(f"transactions per minute: {60.0 * done / elapsed:12.1f} ({done} done, {failures} failed)")
for j in s["jobs"]:
    print(f"  {j['name']:<26} {j['count']:9d}  95% {j['p95_ms']:8.3f} ms")
if os.path.exists(work + "/statements"):
    statements = int(open(work + "/statements").read().strip() or 0)
    print(f"statements per transaction (server): {statements / runs if runs else 0.0:.2f}")
print(f"agent CPU: {cpu:.2f} s (user {user:.2f}, system {system:.2f}), "
      f"{1000.0 * cpu / runs if runs else 0.0:.3f} ms per transaction")

if os.path.exists(work + "/strace.out"):
    # Calls on a socket to the server's port: sendto(5<TCP:[a:p->b:PORT]>, ...
    server = re.compile(r"->[^\]]*:" + re.escape(port) + r"\]")
    counts = {"sendto": 0, "recvfrom": 0, "poll": 0}
    for line in open(work + "/strace.out", errors="replace"):
        call = line.split("(", 1)[0].split()[-1] if "(" in line else ""
        if call in counts and server.search(line):
            counts[call] += 1
    traced = executions(summary("traced"))
    per = {k: v / traced if traced else 0.0 for k, v in counts.items()}
    print(f"round trips per transaction (agent sends, traced run of {traced} transactions, "
          f"statement preparation included): {per['sendto']:.2f}")
    print(f"  socket calls per transaction: sendto {per['sendto']:.2f}, recvfrom {per['recvfrom']:.2f}, "
          f"poll {per['poll']:.2f}")
PY
