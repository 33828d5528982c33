# SQL texts and bind values of the SQL core's jobs through the script engine.
if(TARGET KXDBCore)
  kx_test(kxscripts_sqlcore_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptSQLCoreTest.cpp
    LIBS KXDBCore KXCore)
  target_include_directories(kxscripts_sqlcore_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_dependencies(kxscripts_sqlcore_test KXScripts)
endif()
