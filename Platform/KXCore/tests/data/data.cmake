kx_test(kxcore_tpccdata_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TPCCDataSetTest.cpp
  LIBS KXCore)
kx_test(kxcore_tpchdata_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TPCHDataSetTest.cpp
  LIBS KXCore)
kx_test(kxcore_tpcedata_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TPCEGeneratorsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TPCEDataSetTest.cpp
  LIBS KXCore)
