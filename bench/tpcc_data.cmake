kx_bench(kxcore_tpcc_data_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TPCCDataBench.cpp LIBS KXCore)
