#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts a local PostgreSQL
# and runs a test through the console and the agent (by default TPC-C at two
# warehouses: create, load, the transaction mix, refresh), then prints the
# test's summary.
#
#   scripts/run-main.sh [TEST.json]        (default: examples/tpcc.json)
#
# Another PostgreSQL server: set KX_PG_HOST, KX_PG_PORT, KX_PG_USER,
# KX_PG_PASSWORD and KX_PG_DATABASE; no local server is started then.
# KX_RESULTS names the results folder (default: results), KX_CONSOLE_PORT
# the console's first port to try (default: 4568).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
TEST=${1:-examples/tpcc.json}
[ -f "$TEST" ] || { echo "run-main: no test file $TEST" >&2; exit 2; }

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

cleanup() { :; }
trap 'cleanup' EXIT
if [ -z "${KX_PG_HOST:-}" ]; then
  export KX_SERVICES_DIR=${KX_SERVICES_DIR:-/tmp/zrv-main-services-$$}
  echo "run-main: starting a local PostgreSQL server (and MariaDB) in $KX_SERVICES_DIR"
  eval "$(scripts/test-services.sh start)"
  cleanup() { scripts/test-services.sh stop; }
fi

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
PORT=${KX_CONSOLE_PORT:-4568}
while port_in_use "$PORT"; do PORT=$((PORT + 1)); done

# The agent keeps its configuration, log and received files in a home of
# its own below build/, and waits up to 30 s for its console.
AGENT_HOME=$ROOT/build/agent-home
mkdir -p "$AGENT_HOME/zrv/8.2.0"
printf '[Settings]\nConsoleConnectTimeout=30\n' >"$AGENT_HOME/zrv/8.2.0/zrvagent.conf"
HOME=$AGENT_HOME build/bin/zrvagent -s -c 127.0.0.1 -p "$PORT" 2>"$AGENT_HOME/agent.log" &
AGENT=$!

status=0
build/bin/zrvconsole --listen 127.0.0.1 --port "$PORT" --results "${KX_RESULTS:-results}" "$TEST" || status=$?
# A test that could not be handed over leaves the agent waiting: end it.
[ "$status" -ne 2 ] || kill "$AGENT" 2>/dev/null || true
agent_status=0
wait "$AGENT" || agent_status=$?
if [ "$status" -eq 0 ] && [ "$agent_status" -ne 0 ]; then
  echo "run-main: the agent failed; its log: $AGENT_HOME/agent.log" >&2
  status=1
fi
exit "$status"
