#!/usr/bin/env bash
# TPC-C load on PostgreSQL: the plug-in's load jobs with 1 and 4 sets beside
# the server's own COPY FROM of the same rows from files (the ratio is the
# figure to watch), and the round trips the load makes per 1000 rows. Not a
# test.
#
#   bench/pg-load-bench.sh [WAREHOUSES] [RUNS]      (default: 4 3)
#
# Needs a build (build/bin, or KX_BIN). Starts private servers with
# PostgreSQL's default durability (fsync and synchronous commit on) in
# /tmp/kx-load-bench-svc, stopped at the end, unless KX_PG_HOST names a
# server. Prints every run and the medians.
#
# Round trips are counted on the client: every wait of libpq for a reply
# (a poll for input on the connection), with strace, over a load of one
# warehouse with 1 and with 4 sets; KX_LOAD_BENCH_ROUNDTRIPS=0 skips it.
set -euo pipefail
cd "$(dirname "$0")/.."
WAREHOUSES=${1:-4}
RUNS=${2:-3}
BIN=${KX_BIN:-build/bin}
BENCH=$BIN/tpcc_pgsql_load_bench
[ -x "$BENCH" ] || { echo "bench: build first (cmake --build build --target tpcc_pgsql_load_bench)" >&2; exit 2; }

WORK=$(mktemp -d /tmp/kx-load-bench-XXXXXX)
OWN_SERVER=0
cleanup() {
  if [ "$OWN_SERVER" = 1 ]; then
    KX_SERVICES_DIR=/tmp/kx-load-bench-svc scripts/test-services.sh stop >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
if [ -z "${KX_PG_HOST:-}" ]; then
  OWN_SERVER=1
  eval "$(KX_SERVICES_DIR=/tmp/kx-load-bench-svc KX_PG_DURABLE=1 scripts/test-services.sh start)"
fi
export LD_LIBRARY_PATH=$BIN:${LD_LIBRARY_PATH:-}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for run in $(seq "$RUNS"); do
  echo "bench: run $run of $RUNS, $WAREHOUSES warehouses"
  "$BENCH" "$WAREHOUSES" | tee "$WORK/run$run.out"
done
echo
echo "medians of $RUNS runs, $WAREHOUSES warehouses:"
for sets in 1 4; do
  rate=$(sed -n "s/^load jobs, $sets sets\? *[0-9]* *[0-9.]* *\([0-9]*\) .*/\1/p" "$WORK"/run*.out | median)
  ratio=$(sed -n "s/^ratio $sets sets: \([0-9.]*\).*/\1/p" "$WORK"/run*.out | median)
  echo "load jobs, $sets set(s): $rate rows/s, ratio to the server's COPY FROM file: $ratio"
done
copy=$(sed -n 's/^COPY FROM file (the limit) *[0-9]* *[0-9.]* *\([0-9]*\) .*/\1/p' "$WORK"/run*.out | median)
echo "COPY FROM file: $copy rows/s"
batched=$(sed -n 's/^COPY, 1000-row commits *[0-9]* *[0-9.]* *\([0-9]*\) *\([0-9.]*\).*/\1 \2/p' "$WORK"/run*.out | sort -g | awk '{ v[NR] = $0 } END { if (NR) print v[int((NR + 1) / 2)] }')
echo "one client's COPY of the same lines in 1000-row transactions: ${batched% *} rows/s, ratio ${batched#* }"

if [ "${KX_LOAD_BENCH_ROUNDTRIPS:-1}" = 1 ]; then
  command -v strace >/dev/null || { echo "bench: strace is missing; no round-trip count" >&2; exit 0; }
  echo
  for sets in 1 4; do
    strace -f -qq -e trace=poll,ppoll -o "$WORK/trace$sets" "$BENCH" 1 --sets "$sets" >"$WORK/count$sets.out"
    rows=$(sed -n 's/^load jobs, [0-9]* sets\? *\([0-9]*\) .*/\1/p' "$WORK/count$sets.out")
    waits=$(grep -c 'events=POLLIN' "$WORK/trace$sets" || true)
    awk -v s="$sets" -v r="$rows" -v w="$waits" \
      'BEGIN { printf "round trips (client waits for a reply), 1 warehouse, %d set(s): %d for %d rows = %.2f per 1000 rows\n", s, w, r, w * 1000 / r }'
  done
fi
