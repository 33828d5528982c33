# Load rate of the TPC-H plug-in for PostgreSQL against the server's own COPY.
if(TARGET tpch_pgsql)
  add_executable(tpch_pgsql_load_bench ${CMAKE_CURRENT_LIST_DIR}/TPCHPgLoadBench.cpp)
  target_link_libraries(tpch_pgsql_load_bench PRIVATE KXDPostgreSQL PostgreSQL::PostgreSQL)
  target_include_directories(tpch_pgsql_load_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_dependencies(tpch_pgsql_load_bench tpch_pgsql)
endif()
