/*
 * Runs the DriverContract tests on PostgreSQL, with pgtest::Context() as their single parameter.
 */
#include "PgTestSupport.h"
#include "DriverContractSuite.h"
#include "DriverStopSuite.h"

INSTANTIATE_TEST_SUITE_P(PostgreSQL, DriverContract, ::testing::Values(pgtest::Context()),
                         [](const ::testing::TestParamInfo<kxtest::DriverContractContext>& info) {
                             // Ends each test's name, so GoogleTest takes only letters, digits and
                             // underscores.
                             return info.param.name;
                         });
