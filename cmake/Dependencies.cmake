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
add_library(kx_xml INTERFACE)
target_link_libraries(kx_xml INTERFACE LibXml2::LibXml2 LibXslt::LibXslt ZLIB::ZLIB)

find_package(PostgreSQL REQUIRED)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)

find_package(GTest REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(benchmark QUIET)
