# Helpers shared by every folder.

# kx_deliverable(<target>): common settings of a library or program we ship.
# Every deliverable is linked against libxml2, libxslt and zlib, and lists
# them as needed. It finds our libraries beside itself, in the build as when
# installed, and nothing from the folders of the libraries it was linked
# with (the Oracle client stand-in's is for tests only).
function(kx_deliverable target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  target_link_libraries(${target} PRIVATE kx_xml)
  set_property(GLOBAL APPEND PROPERTY KX_DELIVERABLES ${target})
endfunction()

# kx_plugin(<target>): a library loaded with dlopen; internals stay hidden,
# only what is explicitly exported is visible.
function(kx_plugin target)
  kx_deliverable(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN OFF)
endfunction()

# kx_benchmark_plugin(<target>): a benchmark plug-in; the build lists them
# all in the global property KX_BENCHMARK_PLUGINS.
function(kx_benchmark_plugin target)
  kx_plugin(${target})
  set_property(GLOBAL APPEND PROPERTY KX_BENCHMARK_PLUGINS ${target})
endfunction()

# kx_test_common: the helpers every test may include (tests/common).
add_library(kx_test_common INTERFACE)
target_include_directories(kx_test_common INTERFACE ${PROJECT_SOURCE_DIR}/tests/common)

# kx_test(<name> LABELS <labels...> SOURCES <files...> LIBS <libs...>
#         [PARTS <filters...>])
# With PARTS, the program's tests run as one test per gtest filter (Suite.Test
# gives <name>_Test), which may run in parallel.
function(kx_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS;PARTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main kx_test_common ${T_LIBS})
  if(NOT T_PARTS)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    return()
  endif()
  foreach(filter ${T_PARTS})
    string(REGEX REPLACE "^.*\\." "" part "${filter}")
    add_test(NAME ${name}_${part} COMMAND ${name} --gtest_color=no --gtest_filter=${filter})
    set_tests_properties(${name}_${part} PROPERTIES LABELS "${T_LABELS}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()
