kx_bench(kxcore_tpce_data_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TPCEDataBench.cpp LIBS KXCore)
