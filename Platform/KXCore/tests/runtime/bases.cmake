# A plug-in with one job class, loaded by name in the class-loading tests.
add_library(kxbases_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/BasesProbePlugin.cpp)
target_link_libraries(kxbases_probe PRIVATE KXCore)
kx_plugin(kxbases_probe)

kx_test(kxcore_bases_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BasesXactTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BasesDriverTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/BasesBenchmarkTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BasesLibraryTest.cpp
  LIBS KXCore)
add_dependencies(kxcore_bases_test kxbases_probe)
