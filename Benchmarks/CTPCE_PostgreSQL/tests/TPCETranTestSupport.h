// The TPC-E transactions on the test server: a database loaded once per test
// program with the plug-in's own loaders, a copy of it per test, a user whose
// jobs draw from a queue, and the result lines they write.
#pragma once

#include "TPCEPgTestSupport.h"

#include "ScriptedRandom.h"
#include "WideCapture.h"

#include <memory>
#include <sstream>

namespace tpcetran {

// The scale of the loaded database: 10 customers, 5 companies, 6 securities,
// 172,800 trades.
const double kScale = 0.01;

// The loaded and indexed database every test copies; dropped when the
// program ends.
class LoadedDatabase : public ::testing::Environment {
public:
    static const std::string& Name()
    {
        static std::string name;
        if (name.empty()) {
            s_pDatabase.reset(new tpcepg::TestDatabase);
            if (!tpcepg::LoadAll(s_pDatabase->Name(), kScale, 2) || !Index(s_pDatabase->Name()))
                ADD_FAILURE() << "the TPC-E database could not be loaded";
            name = s_pDatabase->Name();
        }
        return name;
    }
    // The secondary indexes and the primary keys.
    static bool Index(const std::string& database)
    {
        tpcepg::User user(database);
        for (int id = 301; id <= 362; ++id)
            if ((id <= 325 || id >= 330) && !user.Run(id)) {
                ADD_FAILURE() << "index job " << id << ": " << user.m_Errors.Dump();
                return false;
            }
        return true;
    }
    void TearDown() override { s_pDatabase.reset(); }

private:
    static inline std::unique_ptr<tpcepg::TestDatabase> s_pDatabase;
};

inline ::testing::Environment* const kLoadedDatabase = ::testing::AddGlobalTestEnvironment(new LoadedDatabase);

class TranTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.reset(new tpcepg::TestDatabase(LoadedDatabase::Name()));
        user.reset(new tpcepg::User(db->Name()));
        user->m_pBenchmark->SetBenchmarkScale(kScale);
        pg.reset(new tpcepg::Pg(db->Name()));
    }
    void TearDown() override
    {
        pg.reset();
        user.reset();
        db.reset();
    }

    // The user's job, drawing from the queue and writing result lines.
    template <class Job>
    Job& Get(int id)
    {
        CXact* job = user->Job(id);
        job->SetRandomGenerator(&draws);
        job->SetResultsFile(&out.Stream());
        job->SetOutputResults(TRUE);
        job->SetUserID(1);
        job->SetUserLoad(1);
        job->SetMaxUserLoad(1);
        return *static_cast<Job*>(job);
    }

    // One job cycle with the draws queued; Execute's result. Every queued
    // draw must be taken.
    bool Run(CXact& job, std::deque<long> values)
    {
        draws.m_Values = std::move(values);
        const kxtest::JobCycleResult result = kxtest::RunJobCycle(job, &user->m_Driver, user->m_pBenchmark, 1);
        EXPECT_TRUE(draws.m_Values.empty()) << draws.m_Values.size() << " draws left";
        EXPECT_TRUE(result.preBenchmark && result.postBenchmark) << user->m_Errors.Dump();
        return result.execute.size() == 1 && result.execute[0];
    }

    // The result lines written so far, tabs shown as '|'.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(KXString(out.str()).ToUTF8());
        for (std::string line; std::getline(in, line);) {
            for (char& c : line)
                if (c == '\t')
                    c = '|';
            lines.push_back(line);
        }
        return lines;
    }

    long long Number(const std::string& sql) { return pg->Number(sql); }

    std::unique_ptr<tpcepg::TestDatabase> db;
    std::unique_ptr<tpcepg::User> user;
    std::unique_ptr<tpcepg::Pg> pg;
    kxtest::QueuedRandom draws;
    kxtest::WideCapture out;
};

// A number as the result lines write it.
inline std::string Printed(double value)
{
    std::wostringstream text;
    text << value;
    return KXString(text.str()).ToUTF8();
}

// The account id of the k-th account of customer c.
inline long Account(int c, int k)
{
    CECustomer customer(c);
    return std::labs(customer.GetAccounts()[k - 1].nCAID);
}

}  // namespace tpcetran
