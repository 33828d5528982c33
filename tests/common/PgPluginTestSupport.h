// Running a PostgreSQL plug-in's jobs against the test server the way the
// core does: the plug-in is loaded by name, every virtual user has its own
// benchmark object (with its own jobs) and its own driver connection, and
// each test works in a database of its own.
#pragma once

#include "BenchmarkJobs.h"
#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXJobCycle.h"
#include "KXLibrary.h"
#include "KXLoadProgress.h"
#include "KXTestParms.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" char** environ;

namespace kxpgplugin {

// A plain libpq connection for setting up and checking.
class Pg {
public:
    explicit Pg(const std::string& database)
    {
        const kxtest::ServerSettings s = kxtest::PostgreSQL();
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(),
                                database.empty() ? s.database.c_str() : database.c_str(), nullptr};
        m_pConn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_pConn) != CONNECTION_OK)
            ADD_FAILURE() << PQerrorMessage(m_pConn);
    }
    ~Pg() { PQfinish(m_pConn); }
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;

    bool Exec(const std::string& sql)
    {
        PGresult* r = PQexec(m_pConn, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(m_pConn);
        PQclear(r);
        return ok;
    }

    // Every row as texts; a NULL reads as "<null>".
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        PGresult* r = PQexec(m_pConn, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            ADD_FAILURE() << sql << ": " << PQerrorMessage(m_pConn);
        } else {
            for (int i = 0; i < PQntuples(r); ++i) {
                std::vector<std::string> row;
                for (int j = 0; j < PQnfields(r); ++j)
                    row.push_back(PQgetisnull(r, i, j) ? "<null>" : PQgetvalue(r, i, j));
                rows.push_back(row);
            }
        }
        PQclear(r);
        return rows;
    }

    std::string Text(const std::string& sql)
    {
        const auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
    }
    long long Number(const std::string& sql) { return std::atoll(Text(sql).c_str()); }
    bool TableExists(const std::string& table) { return Text("SELECT to_regclass('" + table + "')") != "<null>"; }

private:
    PGconn* m_pConn;
};

// A database of the test's own (a copy of the template, when given),
// dropped when the test ends.
class TestDatabase {
public:
    // prefix: the test's, to tell the databases a crash leaves behind.
    explicit TestDatabase(const std::string& prefix, const std::string& templateName = "")
    {
        static std::atomic<int> counter(0);
        m_szName = prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        Pg admin("");
        admin.Exec("CREATE DATABASE " + m_szName + (templateName.empty() ? "" : " TEMPLATE " + templateName));
    }
    ~TestDatabase()
    {
        Pg admin("");
        admin.Exec("DROP DATABASE IF EXISTS " + m_szName + " WITH (FORCE)");
    }
    const std::string& Name() const { return m_szName; }

private:
    std::string m_szName;
};

// Keeps every record a driver reports.
class ErrorLog : public CErrorHandler {
public:
    void HandleError(CError* pError) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Records.push_back(*pError);
    }
    int Count(eErrorLevel level)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        int n = 0;
        for (const CError& e : m_Records)
            n += e.m_eErrorLevel == level;
        return n;
    }
    bool Contains(const wchar_t* text)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const CError& e : m_Records)
            if (e.m_szErrorMessage.Find(text) >= 0)
                return true;
        return false;
    }
    // The records so far, oldest first.
    std::vector<CError> Records()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Records;
    }
    std::string Dump()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::string all;
        for (const CError& e : m_Records)
            all += std::to_string(e.m_eErrorLevel) + ": " + e.m_szErrorMessage.ToUTF8() + "\n";
        return all;
    }

private:
    std::mutex m_Lock;
    std::vector<CError> m_Records;
};

// The plug-ins' driver, with a hook the test may set before the driver is
// used: it sees the text of every statement run through the driver's current
// statement, before (false) and after (true) its execution, on the thread
// that runs it.
class HookedDriver : public CPostgreSQLDriver {
public:
    BOOL ExecuteSQL(BOOL bNonBlocking) override
    {
        const std::string sql = m_Hook ? GetSQL().ToUTF8() : std::string();
        if (m_Hook)
            m_Hook(sql, false);
        const BOOL executed = CPostgreSQLDriver::ExecuteSQL(bNonBlocking);
        if (m_Hook)
            m_Hook(sql, true);
        return executed;
    }

    std::function<void(const std::string& sql, bool executed)> m_Hook;
};

using kxtest::NewBenchmark;

// One virtual user: a connection to the database and a benchmark object
// with all of its jobs.
class User {
public:
    User(const std::string& database, CKXLibrary& plugin) : User(database, NewBenchmark(plugin)) {}
    // Takes the benchmark object.
    User(const std::string& database, PDNBenchmark* pBenchmark) : m_pBenchmark(pBenchmark)
    {
        const kxtest::ServerSettings s = kxtest::PostgreSQL();
        CPostgreSQLProfile profile;
        profile.SetServerName(KXString(s.host.c_str()));
        profile.SetPort(KXString(s.port.c_str()));
        profile.SetUserName(KXString(s.user.c_str()));
        profile.SetPassword(KXString(s.password.c_str()));
        profile.SetDefaultDatabase(KXString(database.c_str()));
        profile.SetConnectionTimeout(10);
        m_Parms.CopyProfile(&profile);
        m_Driver.AddHandler(&m_Errors);
        if (!m_Driver.Connect(&m_Parms))
            ADD_FAILURE() << "connecting to " << database << ": " << m_Errors.Dump();
        if (m_pBenchmark)
            m_pBenchmark->RegisterTransactions(1);
    }
    ~User() { delete m_pBenchmark; }
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // The user's job with that id.
    CXact* Job(int id)
    {
        if (m_pBenchmark)
            for (CXact* job : m_pBenchmark->GetXacts())
                if (job->GetXactID() == id)
                    return job;
        ADD_FAILURE() << "no job " << id;
        return nullptr;
    }

    // One job cycle of one iteration; true when every step succeeded.
    bool Run(int id)
    {
        CXact* job = Job(id);
        return job && Run(*job);
    }
    bool Run(CXact& job) { return kxtest::RunJobCycle(job, &m_Driver, m_pBenchmark, 1).AllSucceeded(1); }

    ErrorLog m_Errors;
    CTestParms m_Parms;
    HookedDriver m_Driver;
    PDNBenchmark* m_pBenchmark;
};

// Job settings of a load set.
struct LoadSettings {
    double scale = 1.0;
    BOOL backupMode = FALSE;
    BOOL reloadObjects = FALSE;
    BOOL useLastBackup = FALSE;
};

// Set `set` of `sets`, run as the core runs the sets of one agent: user
// `set` of `sets` users.
inline void SetUpLoad(CXact& job, int set, int sets, const LoadSettings& settings)
{
    // As the runner hands them to a load: in the run's properties, which the
    // last set records in the property table.
    CBenchmarkProperties properties;
    properties.SetScale(settings.scale);
    properties.SetCreateUseBackup(settings.backupMode);
    properties.SetReloadObjects(settings.reloadObjects);
    properties.SetUseLastBackup(settings.useLastBackup);
    job.SetBenchmarkProperties(properties);
    job.m_nXactSetNumber = set;
    job.m_nXactSetCount = sets;
    job.SetUserID(set);
    job.SetUserLoad(sets);
    job.SetMaxUserLoad(sets);
}

// Runs load job id as `sets` parallel sets, one user each, which start
// their iterations together as the core's users do. setUp, when given, sees
// each set's user and job first. The messages of every set whose cycle did
// not succeed; empty when all did.
// newUser makes each set's user (a User or a class of the plug-in's tests
// derived from it).
template <class U>
std::vector<std::string> LoadSets(const std::function<std::unique_ptr<U>()>& newUser, int id, int sets,
                                  const LoadSettings& settings = {},
                                  const std::function<void(int set, U& user, CXact& job)>& setUp = {})
{
    std::vector<std::unique_ptr<U>> users;
    std::vector<CXact*> jobs;
    for (int s = 0; s < sets; ++s) {
        users.push_back(newUser());
        jobs.push_back(users[s]->Job(id));
        if (!jobs.back())
            return {"no job " + std::to_string(id)};
        SetUpLoad(*jobs.back(), s + 1, sets, settings);
        if (setUp)
            setUp(s + 1, *users[s], *jobs.back());
    }
    kxtest::StartGate gate(sets);
    std::vector<std::thread> threads;
    std::vector<int> ok(sets, 0);
    for (int s = 0; s < sets; ++s)
        threads.emplace_back([&, s] {
            U& user = *users[s];
            ok[s] = kxtest::RunJobCycle(*jobs[s], &user.m_Driver, user.m_pBenchmark, 1, nullptr, &gate)
                        .AllSucceeded(1);
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::string> failures;
    for (int s = 0; s < sets; ++s)
        if (!ok[s])
            failures.push_back("set " + std::to_string(s + 1) + " of job " + std::to_string(id) + ":\n" +
                               users[s]->m_Errors.Dump());
    return failures;
}

// LoadSets; true when every set succeeded, else a test failure per set.
template <class U>
bool ParallelLoad(const std::function<std::unique_ptr<U>()>& newUser, int id, int sets,
                  const LoadSettings& settings = {}, const std::function<void(int set, U& user, CXact& job)>& setUp = {})
{
    const std::vector<std::string> failures = LoadSets<U>(newUser, id, sets, settings, setUp);
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    return failures.empty();
}

// Runs the user's job through one cycle in a thread of its own and asks it
// to stop once countSQL counts at least `rows` (or a minute has passed).
inline kxtest::JobCycleResult CancelWhenCounted(User& user, CXact& job, Pg& pg, const std::string& countSQL,
                                                long long rows)
{
    kxtest::JobCycleResult result;
    std::thread loader([&] { result = kxtest::RunJobCycle(job, &user.m_Driver, user.m_pBenchmark, 1); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pg.Number(countSQL) < rows && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    job.RequestCancel();
    loader.join();
    return result;
}

// A load job run alone, as set 1 of 1, by the given user; cancelled before
// it starts when asked.
template <class U>
struct AloneRun {
    std::unique_ptr<U> user;
    kxtest::JobCycleResult result;
};
template <class U>
AloneRun<U> RunAlone(std::unique_ptr<U> user, int id, const LoadSettings& settings, bool cancel = false)
{
    AloneRun<U> run;
    run.user = std::move(user);
    CXact* job = run.user->Job(id);
    if (!job)
        return run;
    SetUpLoad(*job, 1, 1, settings);
    if (cancel)
        job->RequestCancel();
    run.result = kxtest::RunJobCycle(*job, &run.user->m_Driver, run.user->m_pBenchmark, 1);
    return run;
}

// A load killed mid-block: the test program runs itself as a child that
// loads one table alone (LoadChildMain, called first by the program's main)
// and is killed once the parent sees enough rows committed.
//
//   main: const int child = kxpgplugin::LoadChildMain<User>(argc, argv);
//         if (child >= 0) return child;
const char* const kLoadChild = "--load-child";

// In a child (argv: program, kLoadChild, database, job id, scale, block
// size): runs the load as a U made from the database name and answers its
// exit code; -1 in the test program.
template <class U>
int LoadChildMain(int argc, char** argv)
{
    if (argc != 6 || std::strcmp(argv[1], kLoadChild) != 0)
        return -1;
    CLoadBlock::SetBlockSize(std::atoi(argv[5]));
    U user(argv[2]);
    CXact* job = user.Job(std::atoi(argv[3]));
    if (!job)
        return 2;
    LoadSettings settings;
    settings.scale = std::atof(argv[4]);
    SetUpLoad(*job, 1, 1, settings);
    return user.Run(*job) ? 0 : 1;
}

// Starts the child loading job id of the database, kills it once committed()
// holds, and waits until the server has dropped its connections (and with
// them the open transaction). Fails when the child ended first or a minute
// passed.
inline ::testing::AssertionResult KillLoadChild(const std::string& database, int id, double scale, int blockSize,
                                                const std::function<bool()>& committed)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return ::testing::AssertionFailure() << "the test program's path is not known";
    self[n] = '\0';
    const std::string idText = std::to_string(id), scaleText = std::to_string(scale),
                      blockText = std::to_string(blockSize);
    char* argv[] = {self, const_cast<char*>(kLoadChild), const_cast<char*>(database.c_str()),
                    const_cast<char*>(idText.c_str()), const_cast<char*>(scaleText.c_str()),
                    const_cast<char*>(blockText.c_str()), nullptr};
    // The child's connections are the ones that are not there yet.
    Pg pg(database);
    const std::string others = pg.Text("SELECT coalesce(string_agg(pid::text, ','), '0') FROM pg_stat_activity "
                                       "WHERE datname = '" + database + "'");
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0)
        return ::testing::AssertionFailure() << "the child could not be started";
    typedef std::chrono::steady_clock Clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (!committed()) {
        if (waitpid(child, &status, WNOHANG) == child)
            return ::testing::AssertionFailure() << "the child ended before it was killed";
        if (Clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    if (waitpid(child, &status, 0) != child || !WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "the child was not killed";
    if (Clock::now() > deadline)
        return ::testing::AssertionFailure() << "the child committed too little in a minute";
    const auto gone = Clock::now() + std::chrono::seconds(30);
    while (pg.Number("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database
                     + "' AND pid <> pg_backend_pid() AND pid NOT IN (" + others + ")") > 0
           && Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ::testing::AssertionSuccess();
}

// Sets the block size for the life of the object.
class BlockSize {
public:
    explicit BlockSize(int rows) : m_nSaved(CLoadBlock::m_nBlockSize) { CLoadBlock::SetBlockSize(rows); }
    ~BlockSize() { CLoadBlock::SetBlockSize(m_nSaved); }

private:
    int m_nSaved;
};

}  // namespace kxpgplugin
