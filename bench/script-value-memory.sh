#!/usr/bin/env bash
# The agent's peak memory for one large script value on its whole way: the
# engine makes it, the job's SQL text holds it, the driver hands it to the
# client library, which sends it. Each case runs one user for two iterations
# (the second evaluation happens while the first one's texts are still
# held) through a console and an agent, once with a value of one character
# and once with CHARACTERS, and prints the agent's peak resident memory
# (/usr/bin/time), the growth between the two, and that growth per
# character. Not a test.
#
#   bench/script-value-memory.sh [CHARACTERS]   (default: the engine's limit less 100)
#
# The limit is read from the agent's own refusal of a longer value. A value
# at the limit takes about 1 GiB; the cases run one after another. MySQL
# refuses statements beyond the server's max_allowed_packet after the agent
# has sent them: the memory is the agent's all the same. Needs a build
# (build/bin, or KX_BIN); uses the servers named by KX_PG_* and KX_MYSQL_*,
# or starts the private test servers (scripts/test-services.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "bench: /usr/bin/time is missing" >&2; exit 2; }
. bench/agent-bench.sh
bench_database kx_value_memory
export BENCH_KEEP_FAILED=1

# write_test NAME DRIVER SQL: a test of one SQL job, two iterations, one user.
write_test() {
  python3 - "$WORK/$1.json" "$2" "$3" <<'PY'
import json, os, sys
path, driver, sql = sys.argv[1:]
e = os.environ
if driver == "pg":
    profile = {"driver": 21, "settings": {"SERVER": e["KX_PG_HOST"], "PORT": e["KX_PG_PORT"],
               "DATABASE": e["KX_PG_DATABASE"], "USER": e["KX_PG_USER"], "PASSWORD": e["KX_PG_PASSWORD"]}}
else:
    profile = {"driver": 20, "settings": {"HOST": e["KX_MYSQL_HOST"], "PORT": e["KX_MYSQL_PORT"],
               "DATABASE": e["KX_MYSQL_DATABASE"], "USER": e["KX_MYSQL_USER"],
               "PASSWORD": e["KX_MYSQL_PASSWORD"]}}
test = {"name": "value", "profile": profile, "users": 1, "iterations": 2,
        "jobs": [{"class": "CSQLStatementXact", "properties": {"NAME": "value", "SQL": sql}}]}
json.dump(test, open(path, "w"))
PY
}

# peak_kb NAME DRIVER SQL: the agent's peak resident memory in KiB; the
# test's outcome goes to $WORK/NAME.status.
peak_kb() {
  write_test "$1" "$2" "$3"
  BENCH_AGENT_PREFIX="/usr/bin/time -f %M -o $WORK/$1.rss" bench_session "$1"
  if grep -q "completed" "$WORK/$1.out"; then echo completed; else echo failed; fi >"$WORK/$1.status"
  cat "$WORK/$1.rss"
}

write_test limit pg "SELECT '\$KXRandStr(2147483647, NUM)'"
bench_session limit
LIMIT=$(sed -n 's/.*longer than .*(\([0-9]*\) characters).*/\1/p' "$WORK/limit.out" | head -1)
[ -n "$LIMIT" ] || { cat "$WORK/limit.out" >&2; echo "bench: the agent did not tell its limit" >&2; exit 1; }
# The limit holds the whole statement: the value leaves room for its text.
CHARS=${1:-$((LIMIT - 100))}
echo "the engine's limit: $LIMIT characters; value: $CHARS characters"

# name|driver|SQL with @ for the value's length
CASES=(
  "value in a statement|pg|SELECT length('\$KXRandStr(@, NUM)')"
  "value through a function|pg|SELECT length('\$KXLower(\$KXRandStr(@, NUM))')"
  "statement the server refuses|pg|SELECT length('\$KXRandStr(@, NUM)') FROM kx_no_such_table"
  "letters beyond ASCII|pg|SELECT length('\$KXRandStr(@, RANGE, 192, 256)')"
  "... and the server refuses|pg|SELECT length('\$KXRandStr(@, RANGE, 192, 256)') FROM kx_no_such_table"
  "value in a statement|mysql|SELECT length('\$KXRandStr(@, NUM)')"
)
printf '%-30s %-6s %10s %10s %9s %10s  %s\n' case driver "peak MiB" "value MiB" "B/char" "at limit" outcome
i=0
for c in "${CASES[@]}"; do
  IFS='|' read -r name driver sql <<<"$c"
  i=$((i + 1))
  base=$(peak_kb "base$i" "$driver" "${sql//@/1}")
  peak=$(peak_kb "big$i" "$driver" "${sql//@/$CHARS}")
  python3 - "$name" "$driver" "$base" "$peak" "$CHARS" "$LIMIT" "$(cat "$WORK/big$i.status")" <<'PY'
import sys
name, driver, base, peak, chars, limit, status = sys.argv[1:]
base, peak, chars, limit = int(base), int(peak), int(chars), int(limit)
growth = (peak - base) * 1024
per = growth / chars
print(f"{name:<30} {driver:<6} {peak / 1024:10.0f} {growth / 2**20:10.0f} {per:9.2f} {per * limit / 2**20:7.0f} MiB  {status}")
PY
done
