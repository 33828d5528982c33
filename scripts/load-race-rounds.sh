#!/usr/bin/env bash
# Two agents with a console each, started together with the same last set of
# a TPC-H load, in the three forms (the same test twice, the same set in two
# agents, set 2 of 2 beside set 3 of 3), ROUNDS rounds each (default 20),
# each on a database without progress tables and again on tables emptied
# after a load; every round's tables are compared with a fresh load of one
# set. The CI test agent_load_race_e2e_test with more rounds; not a CI test.
#
#   scripts/load-race-rounds.sh [ROUNDS]
#
# Needs a build (build/bin, or KX_BIN). Starts its own servers in
# /tmp/kx-load-race-svc, stopped at the end, unless KX_PG_HOST names one.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-20}
BIN=${KX_BIN:-build/bin}
TEST=$BIN/agent_load_race_e2e_test
[ -x "$TEST" ] || { echo "load-race-rounds: build first (cmake --build build --target agent_load_race_e2e_test)" >&2; exit 2; }

if [ -z "${KX_PG_HOST:-}" ]; then
  export KX_SERVICES_DIR=/tmp/kx-load-race-svc
  trap 'scripts/test-services.sh stop >/dev/null 2>&1 || true' EXIT
  eval "$(scripts/test-services.sh start)"
fi

OUT=$(mktemp /tmp/kx-load-race-XXXXXX.out)
status=0
KX_LOAD_RACE_ROUNDS=$ROUNDS "$TEST" --gtest_filter=AgentLoadRace.TwoLastSetsAtOnceLoadEveryRowOnce >"$OUT" 2>&1 || status=$?
grep '^\[ FIGURES  \]' "$OUT" | sed 's/^\[ FIGURES  \] //' | sort | uniq -c
grep -E '^\[ +(OK|FAILED) +\]' "$OUT" || true
echo "load-race-rounds: $ROUNDS rounds of 3 forms (x2: fresh and emptied tables); exit $status; output in $OUT"
exit "$status"
