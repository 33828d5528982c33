kx_bench(kxscripts_engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptEngineBench.cpp LIBS KXCore)
add_dependencies(kxscripts_engine_bench KXScripts)
