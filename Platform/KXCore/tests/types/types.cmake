foreach(probe a b)
  add_library(kxfmt_probe_${probe} SHARED ${CMAKE_CURRENT_LIST_DIR}/FormatProbe.cpp)
  target_link_libraries(kxfmt_probe_${probe} PRIVATE KXCore)
  kx_plugin(kxfmt_probe_${probe})
endforeach()

kx_test(kxcore_types_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KXStringTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CollectionsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ErrorHandlerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/KXStringWideFormatTest.cpp
  LIBS KXCore ${CMAKE_DL_LIBS})
add_dependencies(kxcore_types_test kxfmt_probe_a kxfmt_probe_b)
