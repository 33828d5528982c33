# Third-party libraries, each exposed as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS net base)
add_library(kx_wx INTERFACE)
target_include_directories(kx_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kx_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(kx_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(kx_wx INTERFACE ${wxWidgets_LIBRARIES} Threads::Threads)

find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)
find_package(ZLIB REQUIRED)
# Every deliverable records these three as needed libraries although no code
# of its own calls them, so the linker must not drop them as unused.
set(CMAKE_LINK_LIBRARY_USING_kx_no_as_needed
  "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_kx_no_as_needed_SUPPORTED TRUE)
add_library(kx_xml INTERFACE)
target_link_libraries(kx_xml INTERFACE
  "$<LINK_LIBRARY:kx_no_as_needed,LibXml2::LibXml2,LibXslt::LibXslt,ZLIB::ZLIB>")

find_package(PostgreSQL REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)

find_package(GTest REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(benchmark QUIET)
