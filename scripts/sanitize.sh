#!/usr/bin/env bash
# Builds the project with sanitizers and runs tests under them, each kind
# in a build folder of its own (ccache is used when present).
#
#   scripts/sanitize.sh asan [ctest args]   address + undefined behaviour, in
#                                           build-asan; the whole suite unless
#                                           ctest args say otherwise (-L unit)
#   scripts/sanitize.sh core                the same sanitizers on the tests of the
#                                           core, agent, scripts, console, the
#                                           PostgreSQL driver and the plug-ins'
#                                           PostgreSQL loads (what CI runs)
#   scripts/sanitize.sh tsan [ctest args]   thread, in build-tsan; the runner,
#                                           agent and load-progress tests unless
#                                           told otherwise
#   scripts/sanitize.sh fuzz [seconds]      the fuzz harnesses, built by clang
#                                           with address + undefined behaviour
#                                           in build-fuzz, each run for seconds
#                                           (default 60); skipped without clang
#
# The compiler is the default one (CC/CXX choose another). Test servers are
# started unless KX_PG_HOST is set already.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
shift || true
jobs=${KX_JOBS:-$(nproc)}

configure() {   # folder, sanitizers, extra cmake arguments...
  local folder=$1 sanitizers=$2
  shift 2
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE="$sanitizers" "$@" >/dev/null
}

with_servers() {
  if [ -z "${KX_PG_HOST:-}" ]; then
    export KX_SERVICES_DIR=${KX_SERVICES_DIR:-/tmp/zrv-sanitize-services-$$}
    trap 'scripts/test-services.sh stop' EXIT
    eval "$(scripts/test-services.sh start)"
  fi
}

# Findings end the program with exit code 23, which tells them from a
# program's own failure (a test that expects the agent to fail would take a
# finding for that failure); leaks of objects that live until exit are
# findings too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:detect_odr_violation=0:exitcode=23}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:exitcode=23}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitize-leaks.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitize-threads.supp}

# The sanitizers' dlopen hides the caller's run path: libraries loaded by
# base name are found through the library path instead.
library_path() {   # folder
  export LD_LIBRARY_PATH=$PWD/$1/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
}

# Builds the given test programs (and what they load) in a folder and runs them.
run_tests() {   # folder, test...
  local folder=$1
  shift
  cmake --build "$folder" -j "$jobs" --target "$@"
  with_servers
  library_path "$folder"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "$*"))\$"
}

case "$kind" in
  core)
    configure build-asan address,undefined
    run_tests build-asan kxagent_runner_test kxagent_protocol_test kxagent_user_test kxmeasure_test kxshell_test kxcore_types_test kxcore_services_test \
      kxcore_archives_test kxscripts_test kxdbcore_test zrvconsole_test kxdpostgresql_driver_test \
      kxdpostgresql_contract_test agent_startup_e2e_test agent_hostile_console_e2e_test agent_postgresql_e2e_test \
      agent_stalled_console_e2e_test agent_oracle_client_e2e_test console_stop_e2e_test console_agent_messages_e2e_test \
      console_run_e2e_test kxc_postgresql_jobs_test tpcc_pgsql_load_test tpce_pgsql_load_test tpch_pgsql_test \
      agent_result_page_e2e_test agent_pg_connection_e2e_test agent_lifecycle_e2e_test agent_stuck_user_e2e_test \
      zrvagent_app_test
    ;;
  asan)
    configure build-asan address,undefined
    cmake --build build-asan -j "$jobs"
    with_servers
    library_path build-asan
    ctest --test-dir build-asan --output-on-failure -j "$jobs" "$@"
    ;;
  tsan)
    configure build-tsan thread
    if [ $# -eq 0 ]; then
      # The runner and agent tests, and what they load; the load-progress
      # tests run several loaders in one process.
      run_tests build-tsan kxagent_runner_test kxagent_protocol_test kxagent_user_test kxshell_test agent_startup_e2e_test \
        agent_hostile_console_e2e_test agent_stalled_console_e2e_test agent_postgresql_e2e_test \
        agent_mysql_e2e_test agent_tpcc_e2e_test agent_measure_e2e_test agent_stop_postgresql_e2e_test \
        kxdpostgresql_contract_test kxdmysql_contract_test tpcc_pgsql_load_test zrvagent_app_test
    else
      cmake --build build-tsan -j "$jobs"
      with_servers
      library_path build-tsan
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" "$@"
    fi
    ;;
  fuzz)
    if ! command -v clang++ >/dev/null; then
      echo "sanitize.sh: clang++ is not installed; the fuzz harnesses are not built"
      exit 0
    fi
    seconds=${1:-60}
    # The libraries under test get the fuzzer's coverage counters too:
    # without them the fuzzer sees only its harness.
    CC=clang CXX=clang++ configure build-fuzz address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
    cmake --build build-fuzz -j "$jobs" --target kx_console_message_fuzzer kx_agent_message_fuzzer kx_test_file_fuzzer \
      kx_script_engine_fuzzer kx_sql_file_fuzzer KXScripts KXDBCore
    # Every harness runs even when an earlier one found a fault; the
    # inputs that fail are kept as build-fuzz/<harness>-crash-*.
    failed=0
    for fuzzer in kx_console_message_fuzzer kx_agent_message_fuzzer kx_test_file_fuzzer kx_script_engine_fuzzer \
      kx_sql_file_fuzzer; do
      corpus=build-fuzz/corpus/$fuzzer
      mkdir -p "$corpus"
      echo "== $fuzzer ($seconds s)"
      (cd build-fuzz && "bin/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$PWD/$fuzzer-" "corpus/$fuzzer" "$OLDPWD/fuzz/seeds/$fuzzer") ||
        { echo "== $fuzzer found a fault"; failed=1; }
    done
    exit $failed
    ;;
  *)
    sed -n '2,21p' "$0"
    exit 2
    ;;
esac
