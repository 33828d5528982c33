#!/usr/bin/env bash
# The agent's TPC-C on PostgreSQL: W warehouses loaded, then U users run the
# transaction mix of examples/tpcc.json for S seconds without keying or
# thinking time. Prints the New-Orders per minute, the transactions per
# second and the agent's CPU time per transaction during the mix. Not a test.
#
#   bench/tpcc-agent.sh [WAREHOUSES] [USERS] [SECONDS]     (default: 4 4 60)
#
# Needs a build (build/bin, or KX_BIN). Uses the server named by KX_PG_*, or
# starts the private test servers (scripts/test-services.sh); works in a
# database of its own, dropped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
WAREHOUSES=${1:-4}
USERS=${2:-4}
DURATION=${3:-60}
. bench/agent-bench.sh
bench_database kx_tpcc_bench

# The example's steps: everything up to the mix, then the mix alone, each
# through a console and an agent of its own.
python3 - "$WAREHOUSES" "$USERS" "$DURATION" "$WORK" <<'PY'
import json, sys
warehouses, users, duration, work = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
test = json.load(open("examples/tpcc.json"))
test["scale"] = warehouses
steps = {s["name"]: s for s in test["steps"]}
loaders = min(users, 8)
steps["load"]["users"] = loaders
steps["load"]["benchmark"]["set_count"] = loaders
steps["run"]["users"] = users
steps["run"]["duration"] = duration
steps["run"]["think_time"] = 0
setup = dict(test, steps=[steps[n] for n in ("drop", "create", "load", "index")])
run = dict(test, steps=[steps["run"]])
json.dump(setup, open(work + "/setup.json", "w"), indent=1)
json.dump(run, open(work + "/run.json", "w"), indent=1)
PY

echo "bench: loading $WAREHOUSES warehouses"
bench_session setup "$WORK/setup.cpu"
echo "bench: the mix, $USERS users, $DURATION s"
bench_session run "$WORK/run.cpu"

python3 - "$WORK" "$WAREHOUSES" "$USERS" <<'PY'
import glob, json, sys
work, warehouses, users = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
summary = json.load(open(glob.glob(work + "/results-run/*/summary.json")[0]))
user, system = map(float, open(work + "/run.cpu").read().split())
elapsed = summary["totals"]["elapsed_s"]
done = sum(j["count"] - j["failures"] for j in summary["jobs"])
failures = sum(j["failures"] for j in summary["jobs"])
cpu = user + system
print(f"TPC-C on PostgreSQL: {warehouses} warehouses, {users} users, {elapsed:.1f} s, no keying or thinking time")
print(f"New-Orders per minute: {summary['per_minute']['New Order Transaction']:12.1f}")
print(f"transactions:          {done:12d} ({done / elapsed:.1f}/s, {failures} failed)")
for j in summary["jobs"]:
    print(f"  {j['name']:<26} {j['count']:9d}  95% {j['p95_ms']:8.3f} ms")
print(f"agent CPU: {cpu:.2f} s (user {user:.2f}, system {system:.2f}), "
      f"{1000.0 * cpu / done if done else 0.0:.3f} ms per transaction")
PY
