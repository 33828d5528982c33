# The script engine. It evaluates through the script library, which it loads
# by name like the agent.
kx_test(kxcore_script_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptEngineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ScriptEngineLimitTest.cpp
  LIBS KXCore)
add_dependencies(kxcore_script_test KXScripts)
