// A small job catalogue for tests of the check of a test's jobs: the SQL
// core's classes as the agent describes them, and one benchmark plug-in
// "bench_fixture" whose workload is jobs 801 and 802 and whose full list
// adds 101.
#pragma once

#include "JobCatalogue.h"

namespace kxtest {

inline kxtestdef::StoredJobCatalogue FixtureJobCatalogue()
{
    using kxtestdef::JobClass;
    auto job = [](const char* name, int sqlType, bool statement) {
        JobClass c;
        c.kind = JobClass::Job;
        c.defaultName = name;
        c.sqlType = sqlType;
        c.statement = statement;
        return c;
    };
    auto other = [](JobClass::Kind kind) {
        JobClass c;
        c.kind = kind;
        return c;
    };
    kxtestdef::StoredJobCatalogue catalogue;
    catalogue.CoreClasses() = {
        {"CXact", other(JobClass::Base)},
        {"CUserXact", other(JobClass::Base)},
        {"CProfile", other(JobClass::NotAJob)},
        {"CSQLStatementXact", job("SQLStatementStmt", -1001, true)},
        {"CSQLXact", job("", -1000, false)},
        {"CPrepareSQLXact", job("PrepareStmt", -1001, false)},
        {"CExecutePreparedSQLXact", job("", -1002, false)},
        {"CSQLFileXact", job("Execute SQL from File", -1005, false)},
    };
    kxtestdef::StoredJobCatalogue::Library bench;
    bench.classes = {{"CFixtureNewOrder", job("New Order Transaction", 0, false)},
                     {"CFixtureBenchmark", other(JobClass::NotAJob)}};
    bench.jobs[0] = {{801, "New Order Transaction"}, {802, "Payment Transaction"}};
    bench.jobs[1] = {{801, "New Order Transaction"}, {802, "Payment Transaction"}, {101, "Create Tables"}};
    catalogue.AddLibrary("bench_fixture", bench);
    return catalogue;
}

}  // namespace kxtest
