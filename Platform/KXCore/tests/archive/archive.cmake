kx_test(kxcore_archives_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SQLFileTest.cpp
  LIBS KXCore)
