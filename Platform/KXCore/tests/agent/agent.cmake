# The agent's test runner, its lists and its console messages.
set(KX_AGENT_TESTS ${CMAKE_CURRENT_LIST_DIR})

# A driver library and a benchmark plug-in the runner loads through its lists.
add_library(kxagent_fakedriver SHARED ${KX_AGENT_TESTS}/AgentFakeDriver.cpp)
target_link_libraries(kxagent_fakedriver PRIVATE KXDBCore kx_test_common)
kx_plugin(kxagent_fakedriver)

add_library(kxagent_fakebench SHARED ${KX_AGENT_TESTS}/AgentFakeBenchmark.cpp)
target_link_libraries(kxagent_fakebench PRIVATE KXCore)
kx_plugin(kxagent_fakebench)

kx_test(kxagent_runner_test LABELS unit
  SOURCES ${KX_AGENT_TESTS}/AgentRunnerTest.cpp
  LIBS KXCore KXDBCore nlohmann_json::nlohmann_json)
add_dependencies(kxagent_runner_test kxagent_fakedriver kxagent_fakebench KXScripts)

kx_test(kxagent_protocol_test LABELS unit
  SOURCES ${KX_AGENT_TESTS}/AgentProtocolTest.cpp ${KX_AGENT_TESTS}/AgentListsTest.cpp
          ${KX_AGENT_TESTS}/AgentSenderTest.cpp ${KX_AGENT_TESTS}/AgentConsoleLinkTest.cpp
          ${KX_AGENT_TESTS}/AgentHostLookupTest.cpp
  LIBS KXCore kxprotocol kxtestdefinition nlohmann_json::nlohmann_json)
target_include_directories(kxagent_protocol_test PRIVATE ${PROJECT_SOURCE_DIR}/Platform/KXCore/src/agent)

# A user's parts: its repeated messages and its jobs' results streams.
kx_test(kxagent_user_test LABELS unit
  SOURCES ${KX_AGENT_TESTS}/AgentRepeatedMessagesTest.cpp ${KX_AGENT_TESTS}/AgentResultStreamTest.cpp
  LIBS KXCore)
target_include_directories(kxagent_user_test PRIVATE ${PROJECT_SOURCE_DIR}/Platform/KXCore/src/agent)

# The console's job catalogue and the reader's profile settings, against
# what the runner makes of the libraries it loads through the agent's list
# as shipped. The Oracle plug-ins need the Oracle client stand-in: the test
# loads it at its start from its run path, so it runs from any shell.
kx_test(kxagent_catalogue_test LABELS unit
  SOURCES ${KX_AGENT_TESTS}/AgentCatalogueTest.cpp
  LIBS KXCore kxjobcatalogue kxtestdefinition nlohmann_json::nlohmann_json "$<LINK_LIBRARY:kx_no_as_needed,clntsh>")
target_include_directories(kxagent_catalogue_test PRIVATE ${PROJECT_SOURCE_DIR}/Platform/KXCore/src/agent)
target_compile_definitions(kxagent_catalogue_test PRIVATE
  KX_SHIPPED_BENCHMARK_LIST="${PROJECT_SOURCE_DIR}/Agent/zrvagent.benchmarks")
add_dependencies(kxagent_catalogue_test KXDBCore KXScripts)
