#!/usr/bin/env bash
# The agent's and the console's peak memory for one result page: one user
# runs a query of ROWS short rows (an integer and 20 characters) once with
# output_results, through a console and an agent, on PostgreSQL and MySQL,
# beside the same query of one row. Prints per case the page's size and
# rows kept and left out, the peak resident memory of both processes
# (/usr/bin/time) and the agent's growth over the one-row case, also as a
# multiple of the page. Then users that wait for room for their pages:
# WAIT_USERS users (default 8; 0 leaves this out) run a query whose page
# reaches its bound (5,000 rows of 1,000 characters) with output_results for
# WAIT_SECONDS (default 8) on PostgreSQL, beside the same users on a page of
# one such row; prints the agent's peak, its growth a user and that as a
# multiple of the page, with glibc's allocator as it is and with its mmap
# threshold fixed at 1 MiB (freed pages go back to the system at once, so
# the peak is what the users hold). Not a test.
#
#   bench/result-page-memory.sh [ROWS...]   (default: 200000 2000000)
#
# Needs a build (build/bin, or KX_BIN); uses the servers named by KX_PG_*
# and KX_MYSQL_*, or starts the private test servers.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "bench: /usr/bin/time is missing" >&2; exit 2; }
. bench/agent-bench.sh
bench_database kx_page_memory
[ $# -gt 0 ] || set -- 200000 2000000

WAIT_USERS=${WAIT_USERS:-8}
WAIT_SECONDS=${WAIT_SECONDS:-8}

# write_test NAME DRIVER ROWS [USERS SECONDS WIDTH]: one user once, or USERS
# users for SECONDS, on rows of WIDTH characters (default 20).
write_test() {
  python3 - "$WORK/$1.json" "$2" "$3" "${4:-1}" "${5:-0}" "${6:-20}" <<'PY'
import json, os, sys
path, driver = sys.argv[1], sys.argv[2]
rows, users, seconds, width = map(int, sys.argv[3:])
e = os.environ
if driver == "pg":
    profile = {"driver": 21, "settings": {"SERVER": e["KX_PG_HOST"], "PORT": e["KX_PG_PORT"],
               "DATABASE": e["KX_PG_DATABASE"], "USER": e["KX_PG_USER"], "PASSWORD": e["KX_PG_PASSWORD"]}}
    sql = f"SELECT g, repeat('x', {width}) AS pad FROM generate_series(1, {rows}) g"
else:
    profile = {"driver": 20, "settings": {"HOST": e["KX_MYSQL_HOST"], "PORT": e["KX_MYSQL_PORT"],
               "DATABASE": e["KX_MYSQL_DATABASE"], "USER": e["KX_MYSQL_USER"],
               "PASSWORD": e["KX_MYSQL_PASSWORD"]}}
    sql = f"SELECT seq, repeat('x', {width}) AS pad FROM seq_1_to_{rows}"
run = {"duration": seconds} if seconds > 0 else {"iterations": 1}
json.dump({"name": "page", "profile": profile, "users": users, **run, "output_results": True,
           "jobs": [{"class": "CSQLStatementXact", "properties": {"NAME": "rows", "SQL": sql}}]}, open(path, "w"))
PY
}

# session NAME: the test through a console and an agent, each under
# /usr/bin/time (peak KB in NAME.console.rss and NAME.agent.rss).
session() {
  /usr/bin/time -f '%M' -o "$WORK/$1.console.rss" \
    "$BIN/zrvconsole" --port 0 --results "$WORK/results-$1" "$WORK/$1.json" >"$WORK/$1.out" 2>&1 &
  local console=$!
  for _ in $(seq 100); do grep -qs 'listening on' "$WORK/$1.out" && break; sleep 0.1; done
  local port
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/$1.out")
  HOME=$WORK/home /usr/bin/time -f '%M' -o "$WORK/$1.agent.rss" "$BIN/zrvagent" -s -p "$port" \
    2>"$WORK/$1.agent.err" || true
  wait "$console" || true
}

printf '%-6s %9s %9s %8s %9s %10s %12s %11s %9s  %s\n' driver rows "page KiB" kept "left out" "agent MiB" \
  "console MiB" "growth MiB" "x page" outcome
for driver in pg mysql; do
  write_test "base-$driver" "$driver" 1
  session "base-$driver"
  for rows in "$@"; do
    name="$driver-$rows"
    write_test "$name" "$driver" "$rows"
    session "$name"
    python3 - "$WORK" "$name" "base-$driver" "$driver" "$rows" <<'PY'
import glob, json, os, re, sys
work, name, base, driver, rows = sys.argv[1:]
page = sorted(glob.glob(f"{work}/results-{name}/*/pages/*.html"))
text = open(page[0], encoding="utf-8", errors="replace").read() if page else ""
size = os.path.getsize(page[0]) if page else 0
kept = text.count("<row>")
left = re.search(r"<RowsLeftOut>(\d+)</RowsLeftOut>", text)
agent = int(open(f"{work}/{name}.agent.rss").read().split()[-1])
console = int(open(f"{work}/{name}.console.rss").read().split()[-1])
agent_base = int(open(f"{work}/{base}.agent.rss").read().split()[-1])
summary = glob.glob(f"{work}/results-{name}/*/summary.json")
outcome = "no summary"
if summary:
    job = json.load(open(summary[0]))["jobs"][0]
    outcome = f"{job['count']} executed, {job['failures']} failed"
growth = (agent - agent_base) / 1024
ratio = growth * 1024 * 1024 / size if size else 0
print(f"{driver:<6} {int(rows):9d} {size / 1024:9.0f} {kept:8d} {left.group(1) if left else '0':>9} "
      f"{agent / 1024:10.1f} {console / 1024:12.1f} {growth:11.1f} {ratio:9.1f}  {outcome}")
PY
  done
done

[ "$WAIT_USERS" -gt 0 ] || exit 0
echo
printf '%-9s %5s %9s %6s %8s %10s %9s %11s %7s  %s\n' allocator users "page KiB" pages "left out" "agent MiB" \
  "base MiB" "MiB a user" "x page" outcome
# glibc keeps the freed blocks of a thread's pages for its next ones; with
# the mmap threshold fixed, blocks of 1 MiB and more go back at once, and
# the peak shows what the users hold.
for allocator in default returned; do
  write_test "wait-base-$allocator" pg 1 "$WAIT_USERS" "$WAIT_SECONDS" 1000
  write_test "wait-$allocator" pg 5000 "$WAIT_USERS" "$WAIT_SECONDS" 1000
  (
    [ "$allocator" = default ] || export MALLOC_MMAP_THRESHOLD_=1048576
    session "wait-base-$allocator"
    session "wait-$allocator"
  )
  python3 - "$WORK" "$WAIT_USERS" "$allocator" <<'PY'
import glob, json, os, sys
work, users, allocator = sys.argv[1], int(sys.argv[2]), sys.argv[3]
name = f"wait-{allocator}"
pages = sorted(glob.glob(f"{work}/results-{name}/*/pages/*.html"))
size = max((os.path.getsize(p) for p in pages), default=0)
agent = int(open(f"{work}/{name}.agent.rss").read().split()[-1])
base = int(open(f"{work}/wait-base-{allocator}.agent.rss").read().split()[-1])
summary = glob.glob(f"{work}/results-{name}/*/summary.json")
outcome, lost = "no summary", "?"
if summary:
    s = json.load(open(summary[0]))
    job = s["jobs"][0]
    outcome = f"{job['count']} executed, {job['failures']} failed"
    lost = s.get("result_pages_lost")
per_user = (agent - base) / 1024 / users
ratio = per_user * 1024 * 1024 / size if size else 0
print(f"{allocator:<9} {users:5d} {size / 1024:9.0f} {len(pages):6d} {lost!s:>8} {agent / 1024:10.1f} "
      f"{base / 1024:9.1f} {per_user:11.1f} {ratio:7.1f}  {outcome}")
PY
done
