// The refresh jobs on a real MariaDB: back to fewer warehouses, and to none.
#include "TPCCMyTestSupport.h"
#include "TPCCPluginChecks.h"

#include <cmath>

namespace {

long long Rows(tpccmy::TestDatabase& db, int n)
{
    return db.Number(std::string("SELECT COUNT(*) FROM ") + tpccmy::kTables[n]);
}

}  // namespace

TEST(TPCCMyRefresh, KeepsTheWarehousesAskedForOrNone)
{
    tpccmy::TestDatabase db;
    tpccmy::User user(db.Name());
    ASSERT_TRUE(tpccmy::CreateTables(user));
    tpcctest::FillForRefresh([&](const std::string& sql) { db.Exec(sql); });

    // 2.9 keeps two warehouses: every table holds the two fresh rows.
    for (int n = 0; n < 9; ++n) {
        user.Job(901 + n)->m_dRefreshFromScale = 2.9;
        EXPECT_TRUE(user.Run(901 + n)) << tpccmy::kTables[n] << user.Dump();
        EXPECT_EQ(Rows(db, n), 2) << tpccmy::kTables[n];
    }
    EXPECT_EQ(db.Text("SELECT GROUP_CONCAT(i_id ORDER BY i_id) FROM C_Item"), "1,100000");

    // A failing first statement ends the job before the warehouse statement;
    // the statement layer and the refresh base each report it with the
    // server's error number.
    db.Exec("INSERT INTO C_History (h_c_id, h_w_id, h_data) VALUES (1, 3, 'loaded'), (1, 1, '$$$$')");
    db.Exec("CREATE TRIGGER refuse BEFORE DELETE ON C_History FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused delete'");
    const size_t before = user.m_Errors.Records().size();
    user.Job(904)->m_dRefreshFromScale = 2;
    EXPECT_FALSE(user.Run(904));
    const std::vector<CError> records = user.m_Errors.Records();
    ASSERT_EQ(records.size(), before + 2) << user.Dump();
    for (size_t i = before; i < records.size(); ++i) {
        EXPECT_EQ(records[i].m_eErrorLevel, ERROR_LEVEL);
        EXPECT_EQ(records[i].m_szErrorNumber, L"1644");
        EXPECT_GE(records[i].m_szErrorMessage.Find(L"refused delete"), 0);
    }
    EXPECT_EQ(db.Number("SELECT COUNT(*) FROM C_History WHERE h_w_id = 3"), 1);
    db.Exec("DROP TRIGGER refuse");

    // Below one warehouse every table is emptied, C_Item too.
    for (int n = 0; n < 9; ++n) {
        user.Job(901 + n)->m_dRefreshFromScale = 0.5;
        EXPECT_TRUE(user.Run(901 + n)) << tpccmy::kTables[n] << user.Dump();
        EXPECT_EQ(Rows(db, n), 0) << tpccmy::kTables[n];
    }
}

// A refresh value whose truncation is no int names no warehouses: every
// job fails before it runs a statement (1e10 once emptied the tables).
TEST(TPCCMyRefresh, WarehouseCountsNoIntHoldsChangeNothing)
{
    tpccmy::TestDatabase db;
    tpccmy::User user(db.Name());
    ASSERT_TRUE(tpccmy::CreateTables(user));
    tpcctest::FillForRefresh([&](const std::string& sql) { db.Exec(sql); });
    long long rows[9];
    for (int n = 0; n < 9; ++n)
        rows[n] = Rows(db, n);
    for (const double keep : {1e10, -2147483649.0, double(NAN)}) {
        for (int n = 0; n < 9; ++n) {
            user.Job(901 + n)->m_dRefreshFromScale = keep;
            EXPECT_FALSE(user.Run(901 + n)) << tpccmy::kTables[n] << " " << keep;
            EXPECT_EQ(Rows(db, n), rows[n]) << tpccmy::kTables[n];
        }
    }
    EXPECT_TRUE(user.m_Errors.HasMessage(L"Refresh C_Stock Table: the refresh value 1e+10 is out of range"))
        << user.Dump();
    EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), 27) << user.Dump();
}
