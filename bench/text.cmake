kx_bench(kxproto_shown_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShownTextBench.cpp LIBS kxprotocol)
