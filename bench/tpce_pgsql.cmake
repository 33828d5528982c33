# Load rate of the TPC-E plug-in for PostgreSQL against the server's own COPY.
if(TARGET tpce_pgsql)
  add_executable(tpce_pgsql_load_bench ${CMAKE_CURRENT_LIST_DIR}/TPCEPgLoadBench.cpp)
  target_link_libraries(tpce_pgsql_load_bench PRIVATE tpce_common KXDPostgreSQL PostgreSQL::PostgreSQL)
  target_include_directories(tpce_pgsql_load_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_dependencies(tpce_pgsql_load_bench tpce_pgsql)
endif()
