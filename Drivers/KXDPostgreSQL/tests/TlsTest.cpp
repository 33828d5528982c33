// The PostgreSQL driver's waits through TLS, behind the test's own TLS front
// that writes the last 16 KiB of each answer as one record: a record that
// libpq's buffer has no room for is read in part, and the rest waits in the
// TLS layer while the socket is empty.
#include "PgTestSupport.h"

#include "DriverWaits.h"
#include "Pipeline.h"
#include "TlsProxy.h"

#include <cstring>
#include <functional>

namespace {

// A driver connected with TLS required through the proxy.
struct ThroughTls {
    ThroughTls() : proxy(kxtest::PostgreSQL().host, kxtest::PostgreSQL().port)
    {
        pgtest::EnvironmentValue mode("PGSSLMODE", "require");
        kxtest::ServerSettings settings = kxtest::PostgreSQL();
        settings.host = "127.0.0.1";
        settings.port = proxy.Port();
        connection = kxtest::ConnectDriver<CPostgreSQLDriver>(pgtest::Parms(settings));
    }
    CPostgreSQLDriver* Driver() { return pgtest::Pg(connection); }

    kxtest::TlsProxy proxy;
    kxtest::DriverConnection connection;
};

// Two rows of 9,000 bytes: an answer of more than 16 KiB.
const char* const kRowsSQL = "SELECT repeat('x', 9000) FROM generate_series(1, 2)";

// The rows of 9,000 bytes in a whole result.
size_t LongRows(const kxpg::Result& result)
{
    size_t n = 0;
    for (int row = 0; kxpg::ResultRow(result, row).Present(); ++row)
        n += std::strlen(kxpg::ResultRow(result, row).Text(0)) == 9000;
    return n;
}

}  // namespace

TEST(PgTls, EveryWaitReadsWhatTheTlsLayerHoldsAlready)
{
    struct Case {
        const char* name;
        // The rows of 9,000 bytes the query gave.
        std::function<size_t(CPostgreSQLDriver&)> rows;
    } cases[] = {
        {"a statement's rows, fetched one by one",
         [](CPostgreSQLDriver& d) {
             size_t n = 0;
             for (const auto& row : kxtest::Query(&d, KXString(kRowsSQL)))
                 n += row.size() == 1 && row[0].GetLength() == 9000;
             return n;
         }},
        {"a pipeline",
         [](CPostgreSQLDriver& d) {
             kxpg::CPipeline pipeline;
             return pipeline.Send(d.GetConnection(), kRowsSQL) ? LongRows(pipeline.Next()) : 0;
         }},
        {"a plug-in's own text, its result whole",
         [](CPostgreSQLDriver& d) {
             return LongRows(kxpg::ExecParams(d.GetConnection(),
                                              "SELECT repeat('x', $1::int) FROM generate_series(1, 2)", {"9000"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThroughTls tls;
        CPostgreSQLDriver* driver = tls.Driver();
        ASSERT_TRUE(driver);
        ASSERT_TRUE(PQsslInUse(driver->GetConnection()));
        size_t rows = 0;
        // A wait that misses the rest of the record waits for ever: the
        // proxy is closed then.
        EXPECT_TRUE(kxtest::EndsWithin([&] { rows = c.rows(*driver); }, [] {}, 20000, tls.proxy))
            << "the wait missed what the TLS layer held";
        EXPECT_EQ(rows, 2u);
        EXPECT_GE(tls.proxy.FullRecords(), 1);
    }
}
