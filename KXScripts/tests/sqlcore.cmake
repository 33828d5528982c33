# SQL texts and bind values of the SQL core's jobs through the script engine.
kx_test(kxscripts_sqlcore_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptSQLCoreTest.cpp
  LIBS KXDBCore KXCore)
add_dependencies(kxscripts_sqlcore_test KXScripts)
