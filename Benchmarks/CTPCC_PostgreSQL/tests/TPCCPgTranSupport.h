// Running the TPC-C transactions against a loaded scale-1 database: the
// database is loaded once per test program as a template, and every test
// works on a copy of its own.
#pragma once

#include "TPCCPgTestSupport.h"
#include "TPCCPgConsistency.h"
#include "ScriptedRandom.h"
#include "WideCapture.h"

#include <deque>
#include <sstream>

namespace tpccpg {

// The loaded template database of the test program.
class LoadedTemplate : public ::testing::Environment {
public:
    static const std::string& Name()
    {
        static const std::string name = "tpccpg_tpl_" + std::to_string(getpid());
        return name;
    }

    void SetUp() override
    {
        Pg admin("");
        admin.Exec("CREATE DATABASE " + Name());
        BlockSize blocks(25000);
        {
            User user(Name());
            ASSERT_TRUE(CreateTables(user));
        }
        for (int n = 0; n < 9; ++n)
            ASSERT_TRUE(ParallelLoad(Name(), 401 + n, 2)) << "load job " << 401 + n;
        User user(Name());
        for (int n = 0; n < 9; ++n)
            ASSERT_TRUE(user.Run(301 + n)) << "index job " << 301 + n << ":\n" << user.m_Errors.Dump();
    }

    void TearDown() override
    {
        Pg admin("");
        admin.Exec("DROP DATABASE IF EXISTS " + Name() + " WITH (FORCE)");
    }
};

// A copy of the loaded template, dropped when the test ends.
class LoadedDatabase : public TestDatabase {
public:
    LoadedDatabase() : TestDatabase(LoadedTemplate::Name()) {}
};

using kxtest::Exactly;
using kxtest::ScriptedRandom;

// One transaction job of a user, started for the life of the object: its
// result stream, its draws and its outcome.
class Tran {
public:
    Tran(User& user, int id, int userID = 1, int users = 1) : m_pJob(user.Job(id))
    {
        if (!m_pJob)
            return;
        m_pJob->SetUserID(userID);
        m_pJob->SetMaxUserLoad(users);
        m_pJob->SetBenchmark(user.m_pBenchmark);
        m_pJob->SetDriver(&user.m_Driver);
        m_pJob->SetResultsFile(&m_Out.Stream());
        m_pJob->SetOutputResults(TRUE);
        m_pJob->SetRandomGenerator(&m_Random);
        m_bStarted = m_pJob->PreBenchmark() != FALSE;
    }
    ~Tran()
    {
        if (m_pJob) {
            m_pJob->PostBenchmark();
            m_pJob->SetRandomGenerator(nullptr);
            m_pJob->SetResultsFile(nullptr);
        }
    }
    Tran(const Tran&) = delete;
    Tran& operator=(const Tran&) = delete;

    bool Started() const { return m_bStarted; }

    // One execution with these draws queued; false when it failed.
    bool Run(std::deque<long> draws = {})
    {
        m_Random.m_Values = std::move(draws);
        m_Out.str(std::wstring());
        const bool ok = m_pJob->Execute() != FALSE;
        EXPECT_TRUE(m_Random.m_Values.empty()) << m_Random.m_Values.size() << " draws left";
        return ok;
    }

    // The lines the last execution wrote.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::wistringstream in(m_Out.str());
        std::wstring line;
        while (std::getline(in, line))
            lines.push_back(KXString(line.c_str()).ToUTF8());
        return lines;
    }

    // Flushes of the results stream in the last execution.
    int Flushes() const { return m_Out.Flushes(); }

    CXact& Job() { return *m_pJob; }
    ScriptedRandom& Random() { return m_Random; }

private:
    CXact* m_pJob;
    bool m_bStarted = false;
    ScriptedRandom m_Random;
    kxtest::WideCapture m_Out;
};

// Joins draw lists.
inline std::deque<long> Draws(std::initializer_list<std::deque<long>> parts)
{
    std::deque<long> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace tpccpg
