# $KXProfile, with a driver library that answers the server-name query.
add_library(KXScriptsTestDriver SHARED ${CMAKE_CURRENT_LIST_DIR}/ProfileTestDriver.cpp)
target_link_libraries(KXScriptsTestDriver PRIVATE KXCore KXDBCore kx_test_common)
kx_plugin(KXScriptsTestDriver)

kx_test(kxscripts_profile_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptProfileTest.cpp
  LIBS KXCore)
add_dependencies(kxscripts_profile_test KXScripts KXScriptsTestDriver)
