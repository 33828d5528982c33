// The replication jobs run against the scripted client library: a driver
// logged on to it, one benchmark object, and a layout of column types the
// jobs read from their benchmark properties.
#pragma once

#include "CREP_ORA8.h"
#include "KXDbType.h"
#include "KXJobCycle.h"
#include "OracleTestUtil.h"

#include <wx/log.h>

#include <regex>
#include <string>
#include <vector>

namespace reptest {

// One column type of a layout.
struct TypeSpec {
    CDbType::eKind kind;
    int length, precision, scale;
    int weight;
    bool nullable;
};

inline TypeSpec Varchar2(int n, int weight, bool nullable = true)
{
    return {CDbType::DBTYPE_VARCHAR2, n, CDbType::UNSPECIFIED, CDbType::UNSPECIFIED, weight, nullable};
}
inline TypeSpec Number(int p, int s, int weight, bool nullable = true)
{
    return {CDbType::DBTYPE_NUMBER, CDbType::UNSPECIFIED, p, s, weight, nullable};
}
inline TypeSpec Date(int weight, bool nullable = true)
{
    return {CDbType::DBTYPE_DATE, CDbType::UNSPECIFIED, CDbType::UNSPECIFIED, CDbType::UNSPECIFIED, weight, nullable};
}

inline void SetLayout(CBenchmarkProperties& properties, int tables, int minColumns, int maxColumns,
                      const std::vector<TypeSpec>& types)
{
    CRepBenchmarkProperties& layout = *properties.GetRepBenchmarkProperties();
    layout.SetTableNumber(tables);
    layout.SetMinColumnNumber(minColumns);
    layout.SetMaxColumnNumber(maxColumns);
    layout.GetColumnInfo()->RemoveAll();
    for (const TypeSpec& t : types) {
        auto* info = new ColumnInfo;
        info->SetDataType(new CDbType(t.kind, t.length, t.precision, t.scale));
        info->SetWeight(t.weight);
        info->SetIsNull(t.nullable);
        layout.GetColumnInfo()->Add(info);
    }
}

// Described columns, as the server reports them.
inline si::Column Col(const std::string& name, ub2 type, ub2 size, ub2 precision = 0, sb1 scale = 0,
                      bool nullable = true)
{
    si::Column column;
    column.name = name;
    column.type = type;
    column.size = size;
    column.precision = precision;
    column.scale = scale;
    column.nullable = nullable;
    return column;
}
inline si::Column IdColumn() { return Col("ID", SQLT_NUM, 22, 0, -127, false); }

// Texts of the executes whose text matches the pattern.
inline std::vector<std::string> Texts(const std::string& pattern = "")
{
    std::vector<std::string> texts;
    const std::regex re(pattern);
    for (const si::Call& call : si::Journal(si::CallKind::Execute))
        if (std::regex_search(call.sql, re))
            texts.push_back(call.sql);
    return texts;
}

inline std::vector<si::Call> ExecuteCalls(const std::string& pattern)
{
    std::vector<si::Call> calls;
    const std::regex re(pattern);
    for (const si::Call& call : si::Journal(si::CallKind::Execute))
        if (std::regex_search(call.sql, re))
            calls.push_back(call);
    return calls;
}

class RepTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        wxLog::SetLogLevel(wxLOG_Info);   // the jobs' debug lines, as in the agent
        ConnectQuietly();
    }

    // Sets the job up as the core does for user `user` of `users`.
    void Attach(CXact& job, int user = 1, int users = 1)
    {
        job.SetBenchmarkProperties(properties);
        job.SetUserID(user);
        job.SetUserLoad(users);
        job.SetBenchmark(&benchmark);
        job.SetDriver(driver.get());
    }

    kxtest::JobCycleResult Run(CXact& job, int iterations = 1, int user = 1, int users = 1)
    {
        Attach(job, user, users);
        return kxtest::RunJobCycle(job, driver.get(), &benchmark, iterations);
    }

    std::string Errors() const { return ::testing::PrintToString(errors.Messages()); }

    int Count(eErrorLevel level) const
    {
        int n = 0;
        for (const CError& e : errors.records)
            n += e.m_eErrorLevel == level;
        return n;
    }

    CBenchmarkProperties properties;
    CREP_ORA8 benchmark;
};

}  // namespace reptest
