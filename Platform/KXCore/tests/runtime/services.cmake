kx_test(kxcore_services_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RandomTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DateTimeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ConfigTest.cpp ${CMAKE_CURRENT_LIST_DIR}/EventsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CoreFunctionsTest.cpp
  LIBS KXCore)
