# The string, name, address, date, card and data-file functions. The test
# links the library itself for its word tables and file cache, which the
# engine then shares when it loads the library.
kx_test(kxscripts_families_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptStringFunctionsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptNameFunctionsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptDateFunctionsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptFileArrayTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ExampleColumnsTest.cpp
  LIBS KXCore KXScripts nlohmann_json::nlohmann_json)
target_include_directories(kxscripts_families_test PRIVATE ${PROJECT_SOURCE_DIR}/KXScripts)
# The example tests whose columns the name and address functions fill.
target_compile_definitions(kxscripts_families_test PRIVATE KX_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
