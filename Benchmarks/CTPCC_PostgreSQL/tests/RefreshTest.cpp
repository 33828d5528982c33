// The refresh jobs on the server: back to fewer warehouses, and to none.
#include "TPCCPgTestSupport.h"
#include "TPCCPluginChecks.h"

#include <cmath>

namespace {

const char* const kTables[9] = {"C_Warehouse", "C_District", "C_Customer",   "C_History", "C_New_Order",
                                "C_Order",     "C_Order_Line", "C_Item",     "C_Stock"};

}  // namespace

TEST(TPCCPgRefresh, KeepsTheWarehousesAskedForOrNone)
{
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    tpccpg::User user(db.Name());
    ASSERT_TRUE(tpccpg::CreateTables(user));
    tpcctest::FillForRefresh([&](const std::string& sql) { pg.Exec(sql); });

    // 2.9 keeps two warehouses: every table holds the two fresh rows.
    for (int n = 0; n < 9; ++n) {
        user.Job(901 + n)->m_dRefreshFromScale = 2.9;
        EXPECT_TRUE(user.Run(901 + n)) << kTables[n] << user.m_Errors.Dump();
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + kTables[n]), 2) << kTables[n];
    }
    EXPECT_EQ(pg.Text("SELECT string_agg(i_id::text, ',' ORDER BY i_id) FROM C_Item"), "1,100000");

    // A failing first statement ends the job before the warehouse statement.
    pg.Exec("INSERT INTO C_History (h_c_id, h_w_id, h_data) VALUES (1, 3, 'loaded'), (1, 1, '$$$$')");
    pg.Exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN RAISE EXCEPTION 'refused delete'; END $$");
    pg.Exec("CREATE TRIGGER refuse BEFORE DELETE ON C_History FOR EACH ROW EXECUTE FUNCTION refuse()");
    user.Job(904)->m_dRefreshFromScale = 2;
    EXPECT_FALSE(user.Run(904));
    EXPECT_TRUE(user.m_Errors.Contains(L"refused delete"));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM C_History WHERE h_w_id = 3"), 1);
    pg.Exec("DROP TRIGGER refuse ON C_History");

    // Below one warehouse every table is emptied, C_Item too.
    for (int n = 0; n < 9; ++n) {
        user.Job(901 + n)->m_dRefreshFromScale = 0.5;
        EXPECT_TRUE(user.Run(901 + n)) << kTables[n];
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + kTables[n]), 0) << kTables[n];
    }
}

// A refresh value whose truncation is no int names no warehouses: every
// job fails before it runs a statement (1e10 once emptied the tables).
TEST(TPCCPgRefresh, WarehouseCountsNoIntHoldsChangeNothing)
{
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    tpccpg::User user(db.Name());
    ASSERT_TRUE(tpccpg::CreateTables(user));
    tpcctest::FillForRefresh([&](const std::string& sql) { pg.Exec(sql); });
    long long rows[9];
    for (int n = 0; n < 9; ++n)
        rows[n] = pg.Number(std::string("SELECT count(*) FROM ") + kTables[n]);
    for (const double keep : {1e10, 1e300, -2147483649.0, double(NAN)}) {
        for (int n = 0; n < 9; ++n) {
            user.Job(901 + n)->m_dRefreshFromScale = keep;
            EXPECT_FALSE(user.Run(901 + n)) << kTables[n] << " " << keep;
            EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + kTables[n]), rows[n]) << kTables[n];
        }
    }
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh C_Warehouse Table: the refresh value 1e+10 is out of range"))
        << user.m_Errors.Dump();
    EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), 36) << user.m_Errors.Dump();
}
