// Load rate of a PostgreSQL plug-in's tables through its load jobs, with 1
// and with 4 parallel sets, beside the rate at which the server itself copies
// the same rows from a file (COPY ... FROM '<file>'): the limit the loaders
// approach. Also shown: the same lines sent by one client in the loaders'
// transactions of 1000 rows, what the server allows with that commit size. The server is the one of the KX_PG_* settings
// (scripts/test-services.sh); the program works in a database of its own,
// which it drops at the end.
#pragma once

#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXJobCycle.h"
#include "KXLibrary.h"
#include "KXLoadProgress.h"
#include "KXTestParms.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pgloadbench {

typedef std::chrono::steady_clock Clock;

// A plug-in's tables in id order and the first ids of its table jobs.
struct Spec {
    const wchar_t* plugin;          // library base name
    const char* title;              // "TPC-C"
    const char* scaleName;          // "warehouses"
    std::vector<const char*> tables;
    int createID, loadID, dropID;
    int benchmarkID;                // names the progress tables
    // The load jobs in their order, when a job loads several tables or none
    // (empty: loadID + n for table n).
    std::vector<int> loadJobs = {};
};

inline std::vector<int> LoadJobs(const Spec& spec)
{
    if (!spec.loadJobs.empty())
        return spec.loadJobs;
    std::vector<int> jobs;
    for (size_t n = 0; n < spec.tables.size(); ++n)
        jobs.push_back(spec.loadID + static_cast<int>(n));
    return jobs;
}

inline std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) {
        std::fprintf(stderr, "%s is not set; start the server with: eval \"$(scripts/test-services.sh start)\"\n",
                     name);
        std::exit(2);
    }
    return value;
}

class Connection {
public:
    explicit Connection(const std::string& database)
    {
        const std::string host = Env("KX_PG_HOST"), port = Env("KX_PG_PORT"), user = Env("KX_PG_USER"),
                          password = Env("KX_PG_PASSWORD");
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* values[] = {host.c_str(), port.c_str(), user.c_str(), password.c_str(), database.c_str(), nullptr};
        m_pConn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_pConn) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(m_pConn));
            std::exit(2);
        }
    }
    ~Connection() { PQfinish(m_pConn); }

    // Copies the lines into the table in transactions of `rows` lines, each
    // "BEGIN; COPY" and "COMMIT" as the load jobs send them.
    bool CopyInTransactions(const std::string& table, const std::vector<std::string>& lines, size_t rows)
    {
        for (size_t first = 0; first < lines.size(); first += rows) {
            PGresult* r = PQexec(m_pConn, ("BEGIN; COPY " + table + " FROM STDIN DELIMITER ','").c_str());
            const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
            PQclear(r);
            if (!copying)
                return false;
            std::string chunk;
            for (size_t i = first; i < std::min(lines.size(), first + rows); ++i)
                chunk += lines[i];
            if (PQputCopyData(m_pConn, chunk.data(), static_cast<int>(chunk.size())) != 1
                || PQputCopyEnd(m_pConn, nullptr) != 1)
                return false;
            r = PQgetResult(m_pConn);
            const bool copied = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            while ((r = PQgetResult(m_pConn)))
                PQclear(r);
            if (!copied || !Exec("COMMIT"))
                return false;
        }
        return true;
    }

    bool Exec(const std::string& sql)
    {
        PGresult* r = PQexec(m_pConn, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(m_pConn));
        PQclear(r);
        return ok;
    }
    long long Number(const std::string& sql)
    {
        PGresult* r = PQexec(m_pConn, sql.c_str());
        const long long n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    }

private:
    PGconn* m_pConn;
};

// One virtual user: its own driver connection and benchmark object.
class User {
public:
    User(CKXLibrary& plugin, const std::string& database)
    {
        CPostgreSQLProfile profile;
        profile.SetServerName(KXString(Env("KX_PG_HOST").c_str()));
        profile.SetPort(KXString(Env("KX_PG_PORT").c_str()));
        profile.SetUserName(KXString(Env("KX_PG_USER").c_str()));
        profile.SetPassword(KXString(Env("KX_PG_PASSWORD").c_str()));
        profile.SetDefaultDatabase(KXString(database.c_str()));
        m_Parms.CopyProfile(&profile);
        auto entry = plugin.GetEntry<PFN_GetBenchmarkClassInfo>("GetBenchmarkClassInfo");
        if (!entry || !entry(&m_pBenchmark) || !m_Driver.Connect(&m_Parms)) {
            std::fprintf(stderr, "cannot load the plug-in or connect\n");
            std::exit(2);
        }
        m_pBenchmark->RegisterTransactions(1);
    }
    ~User() { delete m_pBenchmark; }

    bool Run(int id, double scale, int set, int sets, kxtest::StartGate* gate = nullptr)
    {
        for (CXact* job : m_pBenchmark->GetXacts())
            if (job->GetXactID() == id) {
                job->m_dScale = scale;
                // The sets of one agent: user `set` of `sets`.
                job->m_nXactSetNumber = set;
                job->m_nXactSetCount = sets;
                job->SetUserID(set);
                job->SetUserLoad(sets);
                return kxtest::RunJobCycle(*job, &m_Driver, m_pBenchmark, 1, nullptr, gate).AllSucceeded(1);
            }
        return false;
    }

private:
    CTestParms m_Parms;
    CPostgreSQLDriver m_Driver;
    PDNBenchmark* m_pBenchmark = nullptr;
};

struct Rate {
    long long rows = 0;
    double seconds = 0;
    double PerSecond() const { return seconds > 0 ? rows / seconds : 0; }
};

inline double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Creates the tables afresh and loads them with `sets` parallel sets.
inline Rate LoadWithJobs(const Spec& spec, CKXLibrary& plugin, const std::string& database, double scale, int sets)
{
    std::vector<std::unique_ptr<User>> users;
    for (int s = 0; s < sets; ++s)
        users.emplace_back(new User(plugin, database));
    Connection pg(database);
    pg.Exec("SET client_min_messages = warning");
    const std::string id = std::to_string(spec.benchmarkID);
    pg.Exec("DROP TABLE IF EXISTS kx_load_progress_" + id + ", kx_load_blocks_" + id);
    const int tables = static_cast<int>(spec.tables.size());
    for (int n = 0; n < tables; ++n)
        if (!users[0]->Run(spec.dropID + n, scale, 1, 1) || !users[0]->Run(spec.createID + n, scale, 1, 1))
            std::exit(1);
    Rate rate;
    const Clock::time_point start = Clock::now();
    for (const int job : LoadJobs(spec)) {
        std::vector<std::thread> threads;
        std::vector<int> ok(sets, 0);
        // The sets start their iterations together, as the core's users do.
        kxtest::StartGate gate(sets);
        for (int s = 0; s < sets; ++s)
            threads.emplace_back([&, s] { ok[s] = users[s]->Run(job, scale, s + 1, sets, &gate); });
        for (std::thread& t : threads)
            t.join();
        for (int s = 0; s < sets; ++s)
            if (!ok[s]) {
                std::fprintf(stderr, "load job %d failed in set %d\n", job, s + 1);
                std::exit(1);
            }
    }
    rate.seconds = Since(start);
    for (const char* table : spec.tables)
        rate.rows += pg.Number(std::string("SELECT count(*) FROM ") + table);
    return rate;
}

// The server copies the loaded rows to files and back in (copy); then the
// same lines, read into memory first, go through COPY FROM STDIN in
// transactions of 1000 lines, the load jobs' batches without making rows or
// recording progress (batched).
inline void CopyFromFiles(const Spec& spec, const std::string& database, Rate& copy, Rate& batched)
{
    Connection pg(database);
    std::vector<std::string> files;
    for (const char* table : spec.tables) {
        const std::string file = "/tmp/pgload_bench_" + std::to_string(getpid()) + "_" + table + ".copy";
        files.push_back(file);
        if (!pg.Exec(std::string("COPY ") + table + " TO '" + file + "' DELIMITER ','"))
            std::exit(1);
        copy.rows += pg.Number(std::string("SELECT count(*) FROM ") + table);
        pg.Exec(std::string("TRUNCATE ") + table);
    }
    Clock::time_point start = Clock::now();
    for (size_t n = 0; n < spec.tables.size(); ++n)
        if (!pg.Exec(std::string("COPY ") + spec.tables[n] + " FROM '" + files[n] + "' DELIMITER ','"))
            std::exit(1);
    copy.seconds = Since(start);

    std::vector<std::vector<std::string>> lines(spec.tables.size());
    for (size_t n = 0; n < spec.tables.size(); ++n) {
        pg.Exec(std::string("TRUNCATE ") + spec.tables[n]);
        if (FILE* f = std::fopen(files[n].c_str(), "r")) {
            char* line = nullptr;
            size_t size = 0;
            ssize_t length;
            while ((length = getline(&line, &size, f)) > 0)
                lines[n].emplace_back(line, static_cast<size_t>(length));
            std::free(line);
            std::fclose(f);
        }
        batched.rows += static_cast<long long>(lines[n].size());
    }
    start = Clock::now();
    for (size_t n = 0; n < spec.tables.size(); ++n)
        if (!pg.CopyInTransactions(spec.tables[n], lines[n], 1000)) {
            std::fprintf(stderr, "COPY FROM STDIN into %s failed\n", spec.tables[n]);
            std::exit(1);
        }
    batched.seconds = Since(start);
    for (const std::string& file : files)
        std::remove(file.c_str());
}

// What a run loads: the set counts, and whether the server's own COPY is
// timed too.
struct Options {
    std::vector<int> sets = {1, 4};
    bool copy = true;
};

// Reads the options after the scale: "--sets N" loads with N sets only and
// skips the server's COPY (to count what the load alone does). false on
// anything else.
inline bool ParseOptions(int argc, char** argv, int first, Options& options)
{
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--sets" || i + 1 >= argc)
            return false;
        const int sets = std::atoi(argv[++i]);
        if (sets < 1)
            return false;
        options.sets = {sets};
        options.copy = false;
    }
    return true;
}

// Loads the plug-in's tables at the scale with each set count and copies
// the rows with the server's own COPY; prints the rates and their ratios
// to the COPY, one line "ratio <n> sets: <r>" per set count.
int Run(const Spec& spec, double scale, const Options& options = Options())
{
    CKXLibrary plugin(spec.plugin);
    if (!plugin.IsLoaded()) {
        std::fprintf(stderr, "%s: %s\n", KXString(spec.plugin).ToUTF8().c_str(), KXGetLibraryError().ToUTF8().c_str());
        return 2;
    }
    const std::string database = "pgload_bench_" + std::to_string(getpid());
    Connection(Env("KX_PG_DATABASE")).Exec("CREATE DATABASE " + database);

    std::printf("%s load on PostgreSQL, %g %s, blocks of %d rows\n", spec.title, scale, spec.scaleName,
                CLoadBlock::m_nBlockSize);
    std::printf("%-28s %10s %9s %12s %8s\n", "", "rows", "seconds", "rows/s", "ratio");
    Rate copy, batched;
    std::vector<std::pair<int, Rate>> loads;
    for (int sets : options.sets) {
        const Rate load = LoadWithJobs(spec, plugin, database, scale, sets);
        if (options.copy && copy.rows == 0)
            CopyFromFiles(spec, database, copy, batched);
        loads.emplace_back(sets, load);
        char label[64];
        std::snprintf(label, sizeof label, "load jobs, %d set%s", sets, sets > 1 ? "s" : "");
        std::printf("%-28s %10lld %9.2f %12.0f %8.3f\n", label, load.rows, load.seconds, load.PerSecond(),
                    copy.PerSecond() > 0 ? load.PerSecond() / copy.PerSecond() : 0.0);
    }
    if (options.copy) {
        std::printf("%-28s %10lld %9.2f %12.0f %8.3f\n", "COPY FROM file (the limit)", copy.rows, copy.seconds,
                    copy.PerSecond(), 1.0);
        std::printf("%-28s %10lld %9.2f %12.0f %8.3f\n", "COPY, 1000-row commits", batched.rows, batched.seconds,
                    batched.PerSecond(), copy.PerSecond() > 0 ? batched.PerSecond() / copy.PerSecond() : 0.0);
        for (const auto& load : loads)
            std::printf("ratio %d sets: %.3f (load jobs / the server's COPY FROM file)\n", load.first,
                        copy.PerSecond() > 0 ? load.second.PerSecond() / copy.PerSecond() : 0.0);
    }

    Connection(Env("KX_PG_DATABASE")).Exec("DROP DATABASE " + database + " WITH (FORCE)");
    return 0;
}

}  // namespace pgloadbench
