# Load rate of the TPC-C plug-in for PostgreSQL against the server's own COPY.
add_executable(tpcc_pgsql_load_bench ${CMAKE_CURRENT_LIST_DIR}/TPCCPgLoadBench.cpp)
target_link_libraries(tpcc_pgsql_load_bench PRIVATE KXDPostgreSQL PostgreSQL::PostgreSQL kx_test_common)
add_dependencies(tpcc_pgsql_load_bench tpcc_pgsql)
