// Bind values of prepared statements, through the console and the agent
// against both real servers: each value is stored as the job made it (read
// back from the server), or its execution fails, counted once, with a log
// line that names the parameter and says why. The agent runs in a time zone
// with daylight saving.
#include "E2EMaria.h"
#include "E2EPg.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

enum BindType { INTEGER = 1, FLOAT = 2, STRING = 3, DATETIME = 4 };

// One prepared insert of one bind value into one column.
struct Row {
    const char* column;     // a column of the driver's table
    BindType type;
    std::string value;      // the bind's base value
    const char* stored;     // the value read back; null: refused, nothing stored
    const char* reason;     // what the log says of a refused value
};

const char* const kNotWhole = "is not a whole number from -2147483648 to 2147483647.";
const char* const kNoDate = "is not a date and time.";
const char* const kTooLong = "its value of 40000 characters is longer than the limit of 32767 characters.";

// The rows both drivers share; the read-back texts are the same on both.
std::vector<Row> CommonRows()
{
    return {
        {"v_int", INTEGER, "42", "42", nullptr},
        {"v_bigint", INTEGER, "42", "42", nullptr},
        {"v_smallint", INTEGER, "-42", "-42", nullptr},
        {"v_text", INTEGER, "42", "42", nullptr},
        {"v_int", INTEGER, "-2147483648", "-2147483648", nullptr},
        {"v_int", INTEGER, "", "0", nullptr},
        {"v_bigint", INTEGER, "3000000000", nullptr, kNotWhole},
        {"v_bigint", INTEGER, "9223372036854775807", nullptr, kNotWhole},
        {"v_bigint", INTEGER, "-2147483649", nullptr, kNotWhole},
        {"v_int", INTEGER, "abc", nullptr, kNotWhole},
        {"v_int", INTEGER, "1e3", nullptr, kNotWhole},
        {"v_double", FLOAT, "1.23456789012345", "1.23456789012345", nullptr},
        {"v_double", FLOAT, "abc", nullptr, "is not a number a double holds."},
        {"v_ts", DATETIME, "2024-03-10 02:30:00", "2024-03-10 02:30:00", nullptr},
        {"v_ts", DATETIME, "1969-07-20 20:17:40", "1969-07-20 20:17:40", nullptr},
        {"v_ts", DATETIME, "1900-01-01 00:00:00", "1900-01-01 00:00:00", nullptr},
        {"v_ts", DATETIME, "2040-02-29 12:00:00", "2040-02-29 12:00:00", nullptr},
        {"v_ts", DATETIME, "2024-11-03 01:30:00", "2024-11-03 01:30:00", nullptr},
        // The form of the default value, $KXCurrentDateTime() ("%x %X ").
        {"v_ts", DATETIME, "03/10/24 14:30:00 ", "2024-03-10 14:30:00", nullptr},
        {"v_ts", DATETIME, "2024-02-30 10:00:00", nullptr, kNoDate},
        {"v_ts", DATETIME, "abc", nullptr, kNoDate},
        {"v_ts", DATETIME, "12:34:56", nullptr, kNoDate},
        {"v_ts", DATETIME, "NULL", "NULL", nullptr},
        {"v_text", STRING, "$KXRandStr(32767, ALPHA)", "32767", nullptr},
        {"v_text", STRING, "$KXRandStr(40000, ALPHA)", nullptr, kTooLong},
    };
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// A definition file of one statement prepared and executed with one bind.
std::string StatementFile(const std::string& name, const std::string& sql, const std::string& bind, const Row& row)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statements>\n<Statement SQLType=\"PrepareSQL\"><NAME>" + name +
           "</NAME><SQL>" + Escaped(sql) + "</SQL><EXECUTE_AFTER_PREPARE>1</EXECUTE_AFTER_PREPARE>"
           "<BIND_PARAMETERS><ELEMENT class=\"CBindParameter\"><BIND_PARAMETER>" + bind +
           "</BIND_PARAMETER><BASE_VALUE>" + Escaped(row.value) + "</BASE_VALUE><BIND_TYPE>" +
           std::to_string(row.type) + "</BIND_TYPE></ELEMENT></BIND_PARAMETERS></Statement>\n</Statements>\n";
}

// What a driver's run needs: its profile, its placeholder, and how the test
// reads its table.
struct Server {
    json profile;
    const char* placeholder;
    // The value of the row's column as text ("NULL" for NULL; the length of
    // a STRING value), empty without a row.
    std::function<std::string(const std::string& table, int id, const Row& row)> read;
};

// Runs one job per row, one execution each, then expects each row's value
// read back, or its failure in the log, and the counts.
void RunRows(const Server& server, const std::string& table, const std::vector<Row>& rows)
{
    TempDir dir;
    json jobs = json::array(), files = json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string id = std::to_string(i + 1), file = "row" + id + ".xml";
        const std::string sql = "INSERT INTO " + table + " (id, " + rows[i].column + ") VALUES (" + id + ", " +
                                server.placeholder + ")";
        WriteFile(dir / file, StatementFile("row " + id, sql, ":v" + id, rows[i]));
        files.push_back(file);
        jobs.push_back({{"class", "CSQLFileXact"}, {"properties", {{"NAME", "row " + id}, {"FILENAME", file}}}});
    }
    const json test{{"name", "binds"}, {"profile", server.profile}, {"files", files},
                    {"users", 1},      {"iterations", 1},             {"jobs", jobs}};
    WriteFile(dir / "test.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "test.json", {}, {{"TZ", "America/New_York"}});
    const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");

    long refused = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int id = static_cast<int>(i) + 1;
        const std::string stored = server.read(table, id, row);
        std::cout << "[ FIGURES  ] " << row.column << " " << row.type << " '" << row.value.substr(0, 40)
                  << "': " << (stored.empty() ? "nothing stored" : "stored '" + stored + "'") << std::endl;
        SCOPED_TRACE(std::string(row.column) + " " + row.value);
        const std::string said = "Bind parameter ':v" + std::to_string(id) + "': ";
        if (row.stored) {
            EXPECT_EQ(stored, row.stored);
            EXPECT_EQ(log.find(said), std::string::npos) << log;
        } else {
            ++refused;
            EXPECT_EQ(stored, "");
            EXPECT_NE(log.find(said), std::string::npos) << log;
            EXPECT_NE(log.find(row.reason, log.find(said)), std::string::npos) << log;
        }
    }
    const long executions = s.summary.contains("totals") ? s.summary["totals"].value("executions", -1L) : -1;
    const long failures = s.summary.contains("totals") ? s.summary["totals"].value("failures", -1L) : -1;
    std::cout << "[ FIGURES  ] " << executions << " executions, " << failures << " failures" << std::endl;
    EXPECT_EQ(executions, static_cast<long>(rows.size())) << s.summary.dump(2);
    EXPECT_EQ(failures, refused) << s.summary.dump(2);
    EXPECT_EQ(s.agent, 0) << s.err;
}

TEST(AgentBindValues, PostgreSQLStoresEachValueAsMadeOrFailsSayingWhy)
{
    const std::string table = "kx_e2e_binds_" + std::to_string(::getpid());
    Pg pg;
    pg.Value("DROP TABLE IF EXISTS " + table);
    pg.Value("CREATE TABLE " + table + " (id int, v_int int, v_smallint smallint, v_bigint bigint, "
             "v_numeric numeric, v_double double precision, v_text text, v_ts timestamp)");
    std::vector<Row> rows = CommonRows();
    const std::vector<Row> own = {
        {"v_numeric", INTEGER, "42", "42", nullptr},
        {"v_double", INTEGER, "42", "42", nullptr},
        {"v_double", FLOAT, "0.000000123", "1.23e-07", nullptr},
        {"v_double", FLOAT, "1e-300", "1e-300", nullptr},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    Server server{PgPlainProfile(), "$1", [&pg](const std::string& t, int id, const Row& row) {
                      const std::string value = row.type == STRING ? "length(v_text)::text"
                                                                   : std::string(row.column) + "::text";
                      return pg.Value("SELECT coalesce(" + value + ", 'NULL') FROM " + t +
                                      " WHERE id = " + std::to_string(id));
                  }};
    RunRows(server, table, rows);
    pg.Value("DROP TABLE " + table);
}

TEST(AgentBindValues, MySQLStoresEachValueAsMadeOrFailsSayingWhy)
{
    const std::string table = "kx_e2e_binds_" + std::to_string(::getpid());
    Maria db;
    db.Execute("DROP TABLE IF EXISTS " + table);
    db.Execute("CREATE TABLE " + table + " (id int, v_int int, v_smallint smallint, v_bigint bigint, "
               "v_double double, v_text longtext, v_ts datetime)");
    std::vector<Row> rows = CommonRows();
    const std::vector<Row> own = {
        {"v_double", FLOAT, "0.000000123", "0.000000123", nullptr},
        {"v_double", FLOAT, "1e-300", "1e-300", nullptr},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    Server server{MariaPlainProfile(), "?", [&db](const std::string& t, int id, const Row& row) {
                      const std::string value = row.type == STRING ? "length(v_text)" : std::string(row.column);
                      return db.Value("SELECT CAST(" + value + " AS CHAR) FROM " + t + " WHERE id = " +
                                      std::to_string(id));
                  }};
    RunRows(server, table, rows);
    db.Execute("DROP TABLE " + table);
}

}  // namespace
}  // namespace e2e
