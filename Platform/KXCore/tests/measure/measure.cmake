# Latency histograms and per-job tallies.
kx_test(kxmeasure_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LatencyHistogramTest.cpp
  LIBS kxmeasure)
