kx_bench(kxcore_random_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RandomBench.cpp LIBS KXCore)
