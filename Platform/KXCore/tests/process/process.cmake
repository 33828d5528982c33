# The signals and standard streams a user's shell hands a program.
kx_test(kxshell_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LineWriterTest.cpp
  LIBS kxshell)
