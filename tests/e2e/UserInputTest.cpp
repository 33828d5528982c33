// What users put in stays theirs, through the console and the agent on both
// real servers: a password is masked in the results folder and every output
// whatever key of the profile sets it; the server gets no file of the
// agent's machine; an entity of an SQL definition file is substituted as
// the file declares it, or the file is refused naming it, and nothing is
// read through an external one.
#include "E2EMaria.h"
#include "E2EPg.h"
#include "E2ESession.h"
#include "EntityExpansion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// A driver's server as the tests see it.
struct Server {
    const char* name;
    json profile;
    // A statement whose error quotes the text.
    std::function<std::string(const std::string& text)> failingWith;
    std::function<void(const std::string& sql)> execute;
    // The first value of the query; empty without a row.
    std::function<std::string(const std::string& sql)> value;
    const char* placeholder;
};

Server PostgreSQLServer(Pg& pg)
{
    return {"PostgreSQL",
            PgPlainProfile(),
            [](const std::string& text) { return "SELECT '" + text + "'::int"; },
            [&pg](const std::string& sql) { pg.Value(sql); },
            [&pg](const std::string& sql) { return pg.Value(sql); },
            "$1"};
}

Server MariaDBServer(Maria& db)
{
    return {"MySQL",
            MariaProfile(),
            [](const std::string& text) { return "SELECT * FROM no_table_" + text; },
            [&db](const std::string& sql) { db.Execute(sql); },
            [&db](const std::string& sql) { return db.Value(sql); },
            "?"};
}

json StatementJob(const std::string& name, const std::string& sql)
{
    return {{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}};
}

// The executions and failures of the summary's job of that name; -1 each
// without one.
std::pair<long, long> JobCounts(const Session& s, const std::string& name)
{
    if (s.summary.contains("jobs"))
        for (const auto& job : s.summary["jobs"])
            if (job.value("name", "") == name)
                return {job.value("count", -1L), job.value("failures", -1L)};
    return {-1, -1};
}

// Every file below the folder with its content.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
    return files;
}

// The profile's password given as TEXT4, the text that holds it on both
// drivers: the run connects with it, and neither program writes it
// anywhere, however a job or the server quotes it.
TEST(UserInput, APasswordGivenAsItsTextIsMaskedInEveryFileAndOutput)
{
    Pg pg;
    Maria db;
    for (const Server& server : {PostgreSQLServer(pg), MariaDBServer(db)}) {
        SCOPED_TRACE(server.name);
        const std::string password = server.name == std::string("MySQL") ? kxtest::MariaDB().password
                                                                          : kxtest::PostgreSQL().password;
        ASSERT_FALSE(password.empty());
        TempDir dir;
        json profile = server.profile;
        profile["settings"]["TEXT4"] = profile["settings"]["PASSWORD"];
        profile["settings"].erase("PASSWORD");
        const json test{{"name", "secret"},
                        {"profile", profile},
                        {"iterations", 1},
                        {"output_results", true},
                        {"jobs",
                         {StatementJob("echo", "SELECT '" + password + "' AS v"),
                          StatementJob("quoted", server.failingWith(password))}}};
        WriteFile(dir / "test.json", test.dump(2));
        const Session s = RunConsole(dir, dir / "test.json", {});
        const std::string folder = ResultsFolder(dir);

        EXPECT_EQ(JobCounts(s, "echo"), std::make_pair(1L, 0L)) << s.summary.dump(2) << s.err;
        EXPECT_EQ(JobCounts(s, "quoted"), std::make_pair(1L, 1L)) << s.summary.dump(2);
        EXPECT_EQ(json::parse(ReadFile(folder + "/test.json"))["profile"]["settings"]["TEXT4"], "********");
        EXPECT_NE(ReadFile(folder + "/log.txt").find("********"), std::string::npos) << "the server's error";
        const auto files = FilesBelow(folder);
        EXPECT_GE(files.size(), 5u);
        for (const auto& file : files)
            EXPECT_EQ(file.second.find(password), std::string::npos) << file.first << ":\n" << file.second;
        for (const std::string& text : {s.out, s.err, ReadFile(AgentLogFile(dir / "home"))})
            EXPECT_EQ(text.find(password), std::string::npos) << text;
        std::cout << "[ FIGURES  ] " << server.name << ": " << files.size() << " files, masks in the log: "
                  << Count(ReadFile(folder + "/log.txt"), "********") << std::endl;
    }
}

// A server may ask for a file of the client's in answer to any statement:
// the agent's connections send none, so LOAD DATA LOCAL fails, counted as
// the job's failure, and nothing of the file is stored.
TEST(UserInput, AServerGetsNoFileOfTheAgentsMachine)
{
    Maria db;
    const std::string table = "kx_e2e_infile_" + std::to_string(::getpid());
    db.Execute("DROP TABLE IF EXISTS " + table);
    db.Execute("CREATE TABLE " + table + " (id int, v varchar(40))");
    TempDir dir;
    WriteFile(dir / "agent-file.csv", "1,agent-line-one\n2,agent-line-two\n");
    const json test{{"name", "infile"},
                    {"profile", MariaProfile()},
                    {"iterations", 1},
                    {"jobs",
                     {StatementJob("load", "LOAD DATA LOCAL INFILE '" + (dir / "agent-file.csv") + "' INTO TABLE " +
                                               table + " FIELDS TERMINATED BY ','")}}};
    WriteFile(dir / "test.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "test.json", {});

    EXPECT_EQ(JobCounts(s, "load"), std::make_pair(1L, 1L)) << s.summary.dump(2) << s.err;
    EXPECT_EQ(s.summary.value("status", ""), "failed");
    EXPECT_EQ(db.Count("SELECT count(*) FROM " + table), 0);
    const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");
    EXPECT_NE(log.find("local infile"), std::string::npos) << log;
    std::cout << "[ FIGURES  ] " << log.substr(log.find("ERROR")).substr(0, 300) << std::endl;
    db.Execute("DROP TABLE " + table);
}

// One form of entity in a definition file of one prepared insert: stored as
// the file means it, or the file refused with a reason that names it.
struct EntityForm {
    const char* name;
    std::string doctype;     // between "<!DOCTYPE Statements" and ">"
    std::string sql;         // the SQL element's content; {v} stands for the bound value
    std::string bound;       // the BASE_VALUE element's content
    const char* stored;      // null: refused
    const char* reason;      // of a refused file
};

std::string FormFile(const EntityForm& form, const std::string& table, int id, const std::string& placeholder)
{
    std::string sql = "INSERT INTO " + table + " (id, v) VALUES (" + std::to_string(id) + ", " + form.sql + ")";
    const size_t at = sql.find("{v}");
    if (at != std::string::npos)
        sql.replace(at, 3, placeholder);
    std::string binds;
    if (at != std::string::npos)
        binds = "<BIND_PARAMETERS><ELEMENT class=\"CBindParameter\"><BIND_PARAMETER>:v</BIND_PARAMETER><BASE_VALUE>" +
                form.bound + "</BASE_VALUE><BIND_TYPE>3</BIND_TYPE></ELEMENT></BIND_PARAMETERS>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE Statements" + form.doctype +
           ">\n<Statements>\n<Statement SQLType=\"PrepareSQL\"><NAME>form</NAME><SQL>" + sql +
           "</SQL><EXECUTE_AFTER_PREPARE>1</EXECUTE_AFTER_PREPARE>" + binds + "</Statement>\n</Statements>\n";
}

TEST(UserInput, AnEntityOfAnSQLDefinitionFileIsStoredAsDeclaredOrItsFileRefusedNamingIt)
{
    TempDir dir;
    const std::string secretFile = dir / "agent-secret.txt";
    WriteFile(secretFile, "agent-secret-text");
    WriteFile(dir / "agent-secret.dtd", "<!ENTITY leaked \"agent-secret-dtd\">");
    const std::string suffix = " [<!ENTITY region \"north\"><!ENTITY suffix \"-&region;\">]";
    const std::vector<EntityForm> forms = {
        {"internal in SQL", suffix, "'store&suffix;'", "", "store-north", nullptr},
        {"internal in a bound value", suffix, "{v}", "depot&suffix;", "depot-north", nullptr},
        {"predefined", "", "'a&amp;b&lt;c&gt;&quot;'", "", "a&b<c>\"", nullptr},
        {"character references", "", "'&#233;t&#xE9;'", "", "\xC3\xA9t\xC3\xA9", nullptr},
        {"external file", " [<!ENTITY ext SYSTEM \"file://" + secretFile + "\">]", "'x&ext;'", "", nullptr,
         "declares the external entity 'ext', which is not read"},
        {"external parameter entity", " [<!ENTITY % ext SYSTEM \"" + (dir / "agent-secret.dtd") + "\"> %ext;]",
         "'&leaked;'", "",
         nullptr, "declares the external entity '%ext', which is not read"},
        {"expansion bomb", " [" + kxtest::EntityExpansionDeclarations() + "]", "{v}", "&w9;", nullptr,
         "an entity refers to itself or expands beyond the reader's bound"},
        {"undeclared", " SYSTEM \"statements.dtd\"", "'x&nope;'", "", nullptr, "Entity 'nope' not defined"},
    };
    Pg pg;
    Maria db;
    for (const Server& server : {PostgreSQLServer(pg), MariaDBServer(db)}) {
        SCOPED_TRACE(server.name);
        const std::string table = "kx_e2e_entities_" + std::to_string(::getpid());
        server.execute("DROP TABLE IF EXISTS " + table);
        server.execute("CREATE TABLE " + table + " (id int, v varchar(40))");
        json jobs = json::array(), files = json::array();
        for (size_t i = 0; i < forms.size(); ++i) {
            const std::string file = "form" + std::to_string(i + 1) + ".xml";
            WriteFile(dir / file, FormFile(forms[i], table, static_cast<int>(i + 1), server.placeholder));
            files.push_back(file);
            jobs.push_back({{"class", "CSQLFileXact"}, {"properties", {{"NAME", forms[i].name}, {"FILENAME", file}}}});
        }
        const json test{{"name", "entities"}, {"profile", server.profile}, {"files", files},
                        {"iterations", 1},     {"jobs", jobs}};
        const std::string testFile = dir / (std::string(server.name) + ".json");
        WriteFile(testFile, test.dump(2));
        TempDir run;
        const Session s = RunConsole(run, testFile, {});
        const std::string log = ReadFile(ResultsFolder(run) + "/log.txt");

        for (size_t i = 0; i < forms.size(); ++i) {
            const EntityForm& form = forms[i];
            SCOPED_TRACE(form.name);
            const std::string stored =
                server.value("SELECT v FROM " + table + " WHERE id = " + std::to_string(i + 1));
            std::cout << "[ FIGURES  ] " << server.name << ", " << form.name << ": "
                      << (stored.empty() ? "nothing stored" : "stored '" + stored + "'") << std::endl;
            const auto counts = JobCounts(s, form.name);
            EXPECT_EQ(counts.first, 1) << s.summary.dump(2) << s.err;
            if (form.stored) {
                EXPECT_EQ(stored, form.stored);
                EXPECT_EQ(counts.second, 0) << log;
            } else {
                EXPECT_EQ(stored, "");
                EXPECT_EQ(counts.second, 1) << log;
                EXPECT_NE(log.find(form.reason), std::string::npos) << log;
            }
        }
        // Nothing of the files the external entities name is anywhere.
        for (const std::string& text : {log, s.out, s.err, ReadFile(AgentLogFile(run / "home"))}) {
            EXPECT_EQ(text.find("agent-secret-text"), std::string::npos) << text;
            EXPECT_EQ(text.find("agent-secret-dtd"), std::string::npos) << text;
        }
        EXPECT_EQ(server.value("SELECT count(*) FROM " + table + " WHERE v LIKE '%agent-secret%'"), "0");
        EXPECT_EQ(s.agent, 0) << s.err;
        server.execute("DROP TABLE " + table);
    }
}

}  // namespace
}  // namespace e2e
