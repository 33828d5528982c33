# The protocol's toolkit-free text helpers.
kx_test(kxprotocol_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextFormatTest.cpp
  LIBS kxprotocol)
