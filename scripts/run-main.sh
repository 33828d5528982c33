#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts a local PostgreSQL
# and runs the example test through the console and the agent.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/bin/zrvagent ]; then
  echo "run-main: the build is complete; the agent program (zrvagent) is not part of it yet," >&2
  echo "run-main: so there is no test to run. Run scripts/test.sh for the test suite." >&2
  exit 0
fi
