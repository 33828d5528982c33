#!/usr/bin/env bash
# What result pages of about 3 MB cost on loopback: one user runs a query of
# ROWS rows of 1,000 characters PAGES times with output_results, through a
# console and an agent, both under /usr/bin/time. Prints the wall time of
# the session, the agent's and the console's CPU seconds, each per page, and
# their peak memory, per run. Not a test.
#
#   bench/result-page-cost.sh [PAGES] [ROWS] [RUNS]   (default: 20 3000 3)
#
# Needs a build (build/bin, or KX_BIN for another one, to set two builds
# side by side); uses the server named by KX_PG_*, or starts the private
# test servers.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "bench: /usr/bin/time is missing" >&2; exit 2; }
PAGES=${1:-20}
ROWS=${2:-3000}
RUNS=${3:-3}
. bench/agent-bench.sh
bench_database kx_page_cost

python3 - "$WORK/pages.json" "$PAGES" "$ROWS" <<'PY'
import json, sys
path, pages, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
settings = {k: "${KX_PG_%s}" % v for k, v in
            {"SERVER": "HOST", "PORT": "PORT", "DATABASE": "DATABASE", "USER": "USER", "PASSWORD": "PASSWORD"}.items()}
sql = f"SELECT g, repeat('x', 1000) AS pad FROM generate_series(1, {rows}) g"
json.dump({"name": "pages", "profile": {"driver": 21, "settings": settings}, "users": 1, "iterations": pages,
           "output_results": True,
           "jobs": [{"class": "CSQLStatementXact", "properties": {"NAME": "rows", "SQL": sql}}]},
          open(path, "w"), indent=1)
PY

printf '%4s %9s %9s %13s %15s %10s %12s %8s\n' run "page KiB" "wall s" "agent ms/page" "console ms/page" \
  "agent MiB" "console MiB" pages
for run in $(seq "$RUNS"); do
  name=pages$run
  cp "$WORK/pages.json" "$WORK/$name.json"
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$WORK/$name.console" \
    "$BIN/zrvconsole" --port 0 --results "$WORK/results-$name" "$WORK/$name.json" >"$WORK/$name.out" 2>&1 &
  console=$!
  for _ in $(seq 100); do grep -q 'listening on' "$WORK/$name.out" && break; sleep 0.1; done
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/$name.out")
  HOME=$WORK/home /usr/bin/time -f '%U %S %M' -o "$WORK/$name.agent" "$BIN/zrvagent" -s -p "$port" \
    2>"$WORK/$name.agent.err" || { cat "$WORK/$name.out" "$WORK/$name.agent.err" >&2; exit 1; }
  wait "$console" || { cat "$WORK/$name.out" >&2; exit 1; }
  end=$(date +%s.%N)
  python3 - "$WORK" "$name" "$start" "$end" <<'PY'
import glob, os, sys
work, name, start, end = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
pages = sorted(glob.glob(f"{work}/results-{name}/*/pages/*.html"))
size = sum(os.path.getsize(p) for p in pages) / max(len(pages), 1)
def times(path):
    u, s, m = open(path).read().split()[-3:]
    return float(u) + float(s), int(m)
agent, agent_kb = times(f"{work}/{name}.agent")
console, console_kb = times(f"{work}/{name}.console")
n = max(len(pages), 1)
print(f"{name[5:]:>4} {size / 1024:9.0f} {end - start:9.2f} {agent * 1000 / n:13.1f} {console * 1000 / n:15.1f} "
      f"{agent_kb / 1024:10.1f} {console_kb / 1024:12.1f} {len(pages):8d}")
PY
done
