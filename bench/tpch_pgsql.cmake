# Load rate of the TPC-H plug-in for PostgreSQL against the server's own COPY.
add_executable(tpch_pgsql_load_bench ${CMAKE_CURRENT_LIST_DIR}/TPCHPgLoadBench.cpp)
target_link_libraries(tpch_pgsql_load_bench PRIVATE KXDPostgreSQL PostgreSQL::PostgreSQL kx_test_common)
add_dependencies(tpch_pgsql_load_bench tpch_pgsql)
