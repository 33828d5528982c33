#!/usr/bin/env bash
# The agent's TPC-E on PostgreSQL: the tables of examples/tpce.json loaded at
# a scale, then the transaction mix run by 4 and by 8 users for S seconds
# each without thinking time, the tables refreshed between the runs. Prints
# per run the Trade-Results per second, the transactions per second with the
# 95th percentile of each, and the agent's CPU time per transaction. Not a
# test.
#
#   bench/tpce-agent.sh [SCALE] [SECONDS] [USERS...]    (default: 1 60 4 8)
#
# Needs a build (build/bin, or KX_BIN). Uses the server named by KX_PG_*, or
# starts the private test servers (scripts/test-services.sh); works in a
# database of its own, dropped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SCALE=${1:-1}
DURATION=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
RUNS=("$@")
[ ${#RUNS[@]} -gt 0 ] || RUNS=(4 8)
. bench/agent-bench.sh
bench_database kx_tpce_bench

# The example's steps: everything up to the mix, each mix, and the refresh.
python3 - "$SCALE" "$DURATION" "$WORK" "${RUNS[@]}" <<'PY'
import json, sys
scale, duration, work, runs = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4:]
test = json.load(open("examples/tpce.json"))
test["scale"] = scale
steps = {s["name"]: s for s in test["steps"]}
steps["refresh"]["refresh_scale"] = scale
json.dump(dict(test, steps=[steps[n] for n in ("drop", "create", "load", "index")]),
          open(work + "/setup.json", "w"), indent=1)
json.dump(dict(test, steps=[steps["refresh"]]), open(work + "/refresh.json", "w"), indent=1)
for users in runs:
    run = dict(steps["run"], users=int(users), duration=duration, think_time=0)
    json.dump(dict(test, steps=[run]), open(f"{work}/run{users}.json", "w"), indent=1)
PY

echo "bench: loading TPC-E at scale $SCALE"
start=$(date +%s)
bench_session setup
echo "bench: loaded and indexed in $(( $(date +%s) - start )) s"
for users in "${RUNS[@]}"; do
  echo "bench: the mix, $users users, $DURATION s"
  # Failed executions are counted and shown, not fatal.
  BENCH_KEEP_FAILED=1 bench_session "run$users" "$WORK/run$users.cpu" >/dev/null 2>&1
  bench_session refresh
done

python3 - "$WORK" "$SCALE" "${RUNS[@]}" <<'PY'
import glob, json, sys
work, scale, runs = sys.argv[1], sys.argv[2], sys.argv[3:]
print(f"TPC-E on PostgreSQL: scale {scale}, no thinking time")
for users in runs:
    summary = json.load(open(glob.glob(f"{work}/results-run{users}/*/summary.json")[0]))
    user, system = map(float, open(f"{work}/run{users}.cpu").read().split())
    elapsed = summary["totals"]["elapsed_s"]
    jobs = {j["name"]: j for j in summary["jobs"]}
    done = sum(j["count"] - j["failures"] for j in summary["jobs"])
    failures = sum(j["failures"] for j in summary["jobs"])
    trades = jobs["TradeResult Transaction"]
    cpu = user + system
    print(f"{users} users, {elapsed:.1f} s:")
    print(f"  Trade-Results per second: {(trades['count'] - trades['failures']) / elapsed:10.1f}")
    print(f"  transactions per second:  {done / elapsed:10.1f} ({failures} failed)")
    for j in summary["jobs"]:
        print(f"    {j['name']:<30} {j['count']:9d} {j['failures']:6d} failed  95% {j['p95_ms']:8.3f} ms")
    print(f"  agent CPU: {cpu:.2f} s (user {user:.2f}, system {system:.2f}), "
          f"{1000.0 * cpu / done if done else 0.0:.3f} ms per transaction")
PY
