#!/usr/bin/env bash
# A fast job through the console and the agent: users running `SELECT 1`
# (a CSQLStatementXact job) against PostgreSQL without thinking time for a
# duration. Prints the run's wall time against its duration, the elapsed
# time and transactions per second the summary reports against the true
# ones, the average time of an execution against the users over the rate,
# the agent's and the console's peak memory and the agent's CPU time per
# execution. Not a test.
#
#   bench/fast-job-agent.sh [SECONDS] [USERS]    (default: 60 16)
#
# The true count is the server's: the growth of pg_stat_database.xact_commit
# of the benchmark's own database once every connection has closed, less
# what connecting costs and divided by the commits an execution makes, both
# whole numbers taken from two short calibration runs (1 and 200 iterations
# a user). The true elapsed time is the duration. For the rate this machine
# allows, pgbench then runs 10 s with one and with two statements (round
# trips) a transaction.
#
# Needs a build (build/bin, or KX_BIN). Uses the server named by KX_PG_*, or
# starts the private test servers (scripts/test-services.sh); works in a
# database of its own, dropped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:-60}
USERS=${2:-16}
. bench/agent-bench.sh
bench_database kx_fast_bench

# test NAME RUN: a test file of the users running SELECT 1 for RUN
# ("duration N" or "iterations N").
test_file() {
  python3 - "$WORK/$1.json" "$USERS" "$2" "$3" <<'PY'
import json, sys
path, users, kind, value = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
settings = {k: "${KX_PG_%s}" % v for k, v in
            {"SERVER": "HOST", "PORT": "PORT", "DATABASE": "DATABASE", "USER": "USER", "PASSWORD": "PASSWORD"}.items()}
json.dump({"name": "fast", "profile": {"driver": 21, "settings": settings}, "users": users, kind: value,
           "jobs": [{"class": "CSQLStatementXact", "properties": {"NAME": "select one", "SQL": "SELECT 1"}}]},
          open(path, "w"), indent=1)
PY
}

# The commits of the database once its connections are gone and the
# server's figure has settled.
commits() {
  local sql="SELECT xact_commit FROM pg_stat_database WHERE datname = '$DATABASE'"
  for _ in $(seq 100); do
    [ "$(psql -Atq -d "$ADMIN_DATABASE" -c "SELECT count(*) FROM pg_stat_activity WHERE datname = '$DATABASE'")" = 0 ] && break
    sleep 0.1
  done
  local before now
  now=$(psql -Atq -d "$ADMIN_DATABASE" -c "$sql")
  for _ in $(seq 50); do
    sleep 0.3
    before=$now
    now=$(psql -Atq -d "$ADMIN_DATABASE" -c "$sql")
    [ "$now" = "$before" ] && break
  done
  echo "$now"
}

# run NAME: the test through a console and an agent, each under
# /usr/bin/time (NAME.console.time: wall seconds and peak KB; NAME.agent.time:
# user and system CPU seconds and peak KB).
run() {
  /usr/bin/time -f '%e %M' -o "$WORK/$1.console.time" \
    "$BIN/zrvconsole" --port 0 --results "$WORK/results-$1" "$WORK/$1.json" >"$WORK/$1.out" 2>&1 &
  local console=$!
  for _ in $(seq 100); do grep -q 'listening on' "$WORK/$1.out" && break; sleep 0.1; done
  local port
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/$1.out")
  HOME=$WORK/home /usr/bin/time -f '%U %S %M' -o "$WORK/$1.agent.time" \
    "$BIN/zrvagent" -s -p "$port" 2>"$WORK/$1.agent.err" || { cat "$WORK/$1.out" "$WORK/$1.agent.err" >&2; exit 1; }
  wait "$console" || { cat "$WORK/$1.out" >&2; exit 1; }
}

echo "bench: calibrating the server's count"
test_file one iterations 1
test_file calibrate iterations 200
c0=$(commits); run one; c1=$(commits); run calibrate; c2=$(commits)
echo "bench: $USERS users running SELECT 1 for $DURATION s"
test_file fast duration "$DURATION"
run fast
c3=$(commits)

# What the server gives a lean client on this machine: pgbench with the
# users' count of clients, one and two round trips a transaction (a
# statement job's execution takes two: the preparation, then the
# execution).
pgbench_tps() {
  local script="$WORK/pgbench-$1.sql"
  for _ in $(seq "$1"); do echo "SELECT 1;"; done >"$script"
  pgbench -n -M prepared -c "$USERS" -j "$USERS" -T 10 -f "$script" "$DATABASE" 2>/dev/null \
    | sed -n 's/^tps = \([0-9.]*\).*/\1/p'
}
PGBENCH_1=n/a PGBENCH_2=n/a
if command -v pgbench >/dev/null; then
  echo "bench: pgbench, one and two statements a transaction, 10 s each"
  PGBENCH_1=$(pgbench_tps 1)
  PGBENCH_2=$(pgbench_tps 2)
fi

python3 - "$WORK" "$USERS" "$DURATION" "$c0" "$c1" "$c2" "$c3" "$PGBENCH_1" "$PGBENCH_2" <<'PY'
import glob, json, sys
work, users, duration = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
c0, c1, c2, c3 = map(int, sys.argv[4:8])
pgbench_1, pgbench_2 = sys.argv[8:10]
# Commits per execution and per connection, whole numbers, from the
# calibration runs.
per_execution = round(((c2 - c1) - (c1 - c0)) / (users * 199))
per_connection = round(((c1 - c0) - users * per_execution) / users)
true_count = ((c3 - c2) - users * per_connection) / per_execution
summary = json.load(open(glob.glob(work + "/results-fast/*/summary.json")[0]))
job = summary["jobs"][0]
elapsed = summary["totals"]["elapsed_s"]
wall, console_kb = open(work + "/fast.console.time").read().split()
user, system, agent_kb = open(work + "/fast.agent.time").read().split()
cpu = float(user) + float(system)
true_tps = true_count / duration
def off(reported, true):
    return 100.0 * (reported - true) / true if true else 0.0
print(f"{users} users running SELECT 1 for {duration:.0f} s "
      f"({per_execution} commits an execution, {per_connection} a connection)")
print(f"  wall time of the run:  {float(wall):10.2f} s   (duration {duration:.0f} s, {float(wall) - duration:+.2f} s)")
print(f"  elapsed reported:      {elapsed:10.3f} s   (true {duration:.3f} s, {off(elapsed, duration):+.3f} %)")
print(f"  executions reported:   {job['count']:10d}     (server {true_count:.0f}, {off(job['count'], true_count):+.3f} %; "
      f"{job['failures']} failed)")
print(f"  TPS reported:          {job['tps']:10.1f}     (true {true_tps:.1f}, {off(job['tps'], true_tps):+.3f} %)")
print(f"  server commits:        {(c3 - c2) / duration:10.1f} /s   ({per_execution} an execution)")
def rate(text):
    try:
        return f"{float(text):.0f}"
    except ValueError:
        return text
print(f"  pgbench, {users} clients:   {rate(pgbench_1)} transactions/s of one round trip, "
      f"{rate(pgbench_2)} of two")
print(f"  average, 95th percentile: {job['avg_ms']:.3f} ms, {job['p95_ms']:.3f} ms")
# With no thinking time each user is always in an execution: the true
# average is the users over the rate.
print(f"  average against users/TPS: {job['avg_ms']:.3f} ms reported, "
      f"{1000.0 * users / job['tps'] if job['tps'] else 0.0:.3f} ms a user waits per execution")
print(f"  peak memory: agent {int(agent_kb) / 1024:.1f} MB, console {int(console_kb) / 1024:.1f} MB")
print(f"  agent CPU: {cpu:.2f} s (user {float(user):.2f}, system {float(system):.2f}), "
      f"{1e6 * cpu / job['count'] if job['count'] else 0.0:.2f} us per execution")
PY
