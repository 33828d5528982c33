#!/usr/bin/env bash
# Installs what is missing, builds everything, starts the test database
# servers, runs every test, and stops the servers again. Without arguments
# it then runs the tests of the core, agent, scripts, console, PostgreSQL
# driver and the plug-ins' PostgreSQL loads once more under the address and
# undefined-behaviour sanitizers (scripts/sanitize.sh core, build-asan);
# KX_SANITIZE_TESTS=0 leaves that out.
# Extra arguments go to ctest (for example: -L unit, or -R kxcore); the
# sanitizer run is then left out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The tree builds without warnings; a warning fails the build here.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j "$(nproc)"

export KX_SERVICES_DIR=${KX_SERVICES_DIR:-/tmp/zrv-test-services-$$}
trap 'scripts/test-services.sh stop' EXIT
eval "$(scripts/test-services.sh start)"

ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"

if [ $# -eq 0 ] && [ "${KX_SANITIZE_TESTS:-1}" != 0 ]; then
  scripts/sanitize.sh core
fi
