/*
 * Runs the shared DriverContract tests against the MySQL context, whose name becomes the suffix of
 * each test.
 */
#include "MyTestSupport.h"
#include "DriverContractSuite.h"
#include "DriverStopSuite.h"

INSTANTIATE_TEST_SUITE_P(MySQL, DriverContract, ::testing::Values(mytest::Context()),
                         [](const ::testing::TestParamInfo<kxtest::DriverContractContext>& info) {
                             return info.param.name;
                         });
