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

// A driver's server as the test sees it: the test's profile, the
// statement's placeholder, its table's columns, and how the test runs a
// statement and reads a value there.
struct Server {
    json profile;
    const char* placeholder;
    const char* columns;
    std::function<void(const std::string& sql)> execute;
    // The first value of the query, "NULL" for NULL; empty without a row.
    std::function<std::string(const std::string& sql)> value;
    // The expression that reads a column as text.
    std::function<std::string(const std::string& column)> text;
};

// Runs one job per row, one execution each, then expects each row's value
// read back (a STRING value's length), or its failure in the log, and the
// counts.
void RunRows(const Server& server, const std::vector<Row>& rows)
{
    const std::string table = "kx_e2e_binds_" + std::to_string(::getpid());
    server.execute("DROP TABLE IF EXISTS " + table);
    server.execute("CREATE TABLE " + table + " (id int, " + server.columns + ")");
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
        const std::string id = std::to_string(i + 1);
        const std::string column = row.type == STRING ? "length(" + std::string(row.column) + ")" : row.column;
        const std::string stored =
            server.value("SELECT " + server.text(column) + " FROM " + table + " WHERE id = " + id);
        std::cout << "[ FIGURES  ] " << row.column << " " << row.type << " '" << row.value.substr(0, 40)
                  << "': " << (stored.empty() ? "nothing stored" : "stored '" + stored + "'") << std::endl;
        SCOPED_TRACE(std::string(row.column) + " " + row.value);
        const std::string said = "Bind parameter ':v" + id + "': ";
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
    server.execute("DROP TABLE " + table);
}

// The rows of both drivers, then the driver's own.
std::vector<Row> RowsWith(const std::vector<Row>& own)
{
    std::vector<Row> rows = CommonRows();
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

TEST(AgentBindValues, PostgreSQLStoresEachValueAsMadeOrFailsSayingWhy)
{
    Pg pg;
    const Server server{PgPlainProfile(), "$1",
                        "v_int int, v_smallint smallint, v_bigint bigint, v_numeric numeric, "
                        "v_double double precision, v_text text, v_ts timestamp",
                        [&pg](const std::string& sql) { pg.Value(sql); },
                        [&pg](const std::string& sql) { return pg.Value(sql); },
                        [](const std::string& column) { return "coalesce(" + column + "::text, 'NULL')"; }};
    RunRows(server, RowsWith({
                        {"v_numeric", INTEGER, "42", "42", nullptr},
                        {"v_double", INTEGER, "42", "42", nullptr},
                        {"v_double", FLOAT, "0.000000123", "1.23e-07", nullptr},
                        {"v_double", FLOAT, "1e-300", "1e-300", nullptr},
                    }));
}

TEST(AgentBindValues, MySQLStoresEachValueAsMadeOrFailsSayingWhy)
{
    Maria db;
    const Server server{MariaProfile(), "?",
                        "v_int int, v_smallint smallint, v_bigint bigint, v_double double, v_text longtext, "
                        "v_ts datetime",
                        [&db](const std::string& sql) { db.Execute(sql); },
                        [&db](const std::string& sql) { return db.Value(sql); },
                        [](const std::string& column) { return "CAST(" + column + " AS CHAR)"; }};
    RunRows(server, RowsWith({
                        {"v_double", FLOAT, "0.000000123", "0.000000123", nullptr},
                        {"v_double", FLOAT, "1e-300", "1e-300", nullptr},
                    }));
}

}  // namespace
}  // namespace e2e
