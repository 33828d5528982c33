// The refresh jobs on a loaded database: back to the loaded scale after rows
// were added above it, emptied to none, and failed or cancelled refreshes.
#include "TPCEPgTestSupport.h"

#include "TPCE_Refresh.h"

#include <cmath>

namespace {

const double kScale = 0.002;
const int kRefreshJobs[31] = {901, 902, 903, 904, 905, 906, 907, 908, 909, 910, 911, 912, 913, 918, 925, 914,
                              915, 916, 917, 919, 920, 921, 922, 923, 924, 926, 927, 928, 929, 932, 931};

// A database loaded at kScale that each test copies.
class LoadedTemplate : public ::testing::Environment {
public:
    void SetUp() override
    {
        kxpgplugin::BlockSize blocks(5000);
        m_pDatabase.reset(new tpcepg::TestDatabase);
        ASSERT_TRUE(tpcepg::LoadAll(m_pDatabase->Name(), kScale, 1));
    }
    void TearDown() override { m_pDatabase.reset(); }
    static std::string Name() { return m_pDatabase ? m_pDatabase->Name() : std::string(); }

private:
    static std::unique_ptr<tpcepg::TestDatabase> m_pDatabase;
};
std::unique_ptr<tpcepg::TestDatabase> LoadedTemplate::m_pDatabase;

std::map<std::string, std::string> Digests(tpcepg::Pg& pg)
{
    std::map<std::string, std::string> digests;
    for (const char* table : TPCE_TABLE_NAMES)
        digests[table] = tpcepg::Digest(pg, table);
    return digests;
}

// Copies of a few rows of table with column set to key.
void AddRows(tpcepg::Pg& pg, const std::string& table, const std::string& column, const std::string& key)
{
    pg.Exec("CREATE TEMP TABLE added AS SELECT * FROM " + table + " LIMIT 3");
    pg.Exec("UPDATE added SET " + column + " = " + key);
    pg.Exec("INSERT INTO " + table + " SELECT * FROM added");
    pg.Exec("DROP TABLE added");
}

// Rows above the loaded range of every table that a refresh cuts back, and
// rows in the tables it empties or loads again.
void AddRowsAbove(tpcepg::Pg& pg, double f0, double f1)
{
    for (const TPCE_REFRESH_DEF& def : TPCE_REFRESH_DEFS) {
        const TPCE_KEY_RANGE range = TPCE_RefreshRange(def, f0, f1);
        switch (def.group) {
        case TPCE_REFRESH_KEYS:
        case TPCE_REFRESH_CUSTOMER_KEYS:
        case TPCE_REFRESH_TRADES:
            AddRows(pg, def.table, def.column, std::to_string(range.start + 1));
            break;
        case TPCE_REFRESH_SYMBOLS: {
            CESymbGen symbols;
            symbols.SetScale(std::ceil(f1));
            AddRows(pg, def.table, def.column, "'" + symbols.GetSymbol(static_cast<int>(range.start + 1)) + "'");
            break;
        }
        default:
            break;
        }
    }
    pg.Exec("INSERT INTO E_TRADE_REQUEST VALUES (1, 'TMB', 'AAA', 100, 20, 1)");
    AddRows(pg, "E_DAILY_MARKET", "DM_DATE", "'1999-01-01'");
    AddRows(pg, "E_HOLDING", "H_T_ID", "-1");
    AddRows(pg, "E_HOLDING_SUMMARY", "HS_CA_ID", "-1");
    AddRows(pg, "E_HOLDING_HISTORY", "HH_T_ID", "-1");
}

void SetUpRefresh(CXact& job, double f0, double f1)
{
    job.m_dScale = kScale;
    job.m_dRefreshFromScale = f0;
    job.m_dRefreshToScale = f1;
}

bool RunRefresh(tpcepg::User& user, int id, double f0, double f1)
{
    CXact* job = user.Job(id);
    if (!job)
        return false;
    SetUpRefresh(*job, f0, f1);
    return user.Run(*job);
}

}  // namespace

TEST(TPCEPgRefresh, BackToTheLoadedScale)
{
    tpcepg::TestDatabase db(LoadedTemplate::Name());
    tpcepg::Pg pg(db.Name());
    const std::map<std::string, std::string> loaded = Digests(pg);
    AddRowsAbove(pg, kScale, 2 * kScale);
    EXPECT_NE(Digests(pg), loaded);
    tpcepg::User user(db.Name());
    for (int id : kRefreshJobs)
        EXPECT_TRUE(RunRefresh(user, id, kScale, 2 * kScale)) << id << "\n" << user.m_Errors.Dump();
    const std::map<std::string, std::string> refreshed = Digests(pg);
    for (const auto& table : loaded)
        EXPECT_EQ(refreshed.at(table.first), table.second) << table.first;
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh Table E_TRADE (100.00%) was completed."));
}

// Rows far above the range, as a larger earlier load leaves them: a refresh
// whose start equals its end deletes every key above the start in each
// keyed table, whatever the table's batch size.
TEST(TPCEPgRefresh, RowsFarAboveTheRangeGo)
{
    tpcepg::TestDatabase db(LoadedTemplate::Name());
    tpcepg::Pg pg(db.Name());
    const std::map<std::string, std::string> loaded = Digests(pg);
    const auto keyed = [](const TPCE_REFRESH_DEF& def) {
        return def.group == TPCE_REFRESH_KEYS || def.group == TPCE_REFRESH_CUSTOMER_KEYS ||
               def.group == TPCE_REFRESH_TRADES;
    };
    for (const TPCE_REFRESH_DEF& def : TPCE_REFRESH_DEFS)
        if (keyed(def))
            AddRows(pg, def.table, def.column, "1000000000");
    tpcepg::User user(db.Name());
    for (const TPCE_REFRESH_DEF& def : TPCE_REFRESH_DEFS) {
        if (keyed(def)) {
            EXPECT_TRUE(RunRefresh(user, def.id, kScale, kScale)) << def.id << "\n" << user.m_Errors.Dump();
        }
    }
    const std::map<std::string, std::string> refreshed = Digests(pg);
    for (const auto& table : loaded)
        EXPECT_EQ(refreshed.at(table.first), table.second) << table.first;
}

TEST(TPCEPgRefresh, ToNone)
{
    tpcepg::TestDatabase db(LoadedTemplate::Name());
    tpcepg::Pg pg(db.Name());
    AddRowsAbove(pg, 0.0, kScale);
    tpcepg::User user(db.Name());
    for (int id : kRefreshJobs)
        EXPECT_TRUE(RunRefresh(user, id, 0.0, kScale)) << id << "\n" << user.m_Errors.Dump();
    // Keeping nothing reloads nothing: the tables a refresh loads again are
    // empty as well, whatever the run's scale.
    for (const char* table : TPCE_TABLE_NAMES)
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

TEST(TPCEPgRefresh, FailedOrCancelledRefreshFails)
{
    tpcepg::TestDatabase db(LoadedTemplate::Name());
    tpcepg::Pg pg(db.Name());
    AddRowsAbove(pg, kScale, 2 * kScale);
    {
        SCOPED_TRACE("a batch the server rejects");
        pg.Exec("ALTER TABLE E_BROKER RENAME COLUMN B_ID TO B_KEY");
        tpcepg::User user(db.Name());
        EXPECT_FALSE(RunRefresh(user, 915, kScale, 2 * kScale));
        EXPECT_TRUE(user.m_Errors.Contains(L"Sql execute fail \r\n"));
        pg.Exec("ALTER TABLE E_BROKER RENAME COLUMN B_KEY TO B_ID");
    }
    {
        SCOPED_TRACE("cancelled key batches: nothing deleted, a failure");
        const std::string above = "SELECT count(*) FROM E_CUSTOMER WHERE C_ID > 2";
        const long long added = pg.Number(above);
        EXPECT_GT(added, 0);
        tpcepg::User user(db.Name());
        CXact* job = user.Job(910);
        SetUpRefresh(*job, kScale, 2 * kScale);
        job->RequestCancel();
        EXPECT_FALSE(user.Run(*job));
        EXPECT_EQ(pg.Number(above), added);
    }
    {
        SCOPED_TRACE("cancelled trade batches: the tail still cuts the table back, a failure");
        tpcepg::User user(db.Name());
        CXact* job = user.Job(928);
        SetUpRefresh(*job, kScale, 2 * kScale);
        job->RequestCancel();
        EXPECT_FALSE(user.Run(*job));
        EXPECT_EQ(pg.Number("SELECT count(*) FROM E_TRADE WHERE T_ID > 34560"), 0);
    }
    {
        SCOPED_TRACE("a fixed table with a start above 0 keeps its rows; a missing table truncates");
        tpcepg::User user(db.Name());
        const long long charges = pg.Number("SELECT count(*) FROM E_CHARGE");
        EXPECT_TRUE(RunRefresh(user, 901, kScale, 1.0));
        EXPECT_EQ(pg.Number("SELECT count(*) FROM E_CHARGE"), charges);
        pg.Exec("DROP TABLE E_TRADE_REQUEST");
        EXPECT_TRUE(RunRefresh(user, 931, kScale, 2 * kScale));
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new LoadedTemplate);
    return RUN_ALL_TESTS();
}

// Refresh values beyond what the keys hold fail every refresh job before
// it runs a statement, the fixed-table, truncating and reloading ones too:
// a start of 0 with such an end would have emptied the tables.
TEST(TPCEPgRefresh, ValuesBeyondTheKeysChangeNothing)
{
    tpcepg::TestDatabase db(LoadedTemplate::Name());
    tpcepg::Pg pg(db.Name());
    const std::map<std::string, std::string> loaded = Digests(pg);
    tpcepg::User user(db.Name());
    for (const double end : {1e10, double(NAN), 214748.3648}) {
        for (int id : kRefreshJobs) {
            const int before = user.m_Errors.Count(ERROR_LEVEL);
            EXPECT_FALSE(RunRefresh(user, id, 0.0, end)) << id;
            EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), before + 1) << id << "\n" << user.m_Errors.Dump();
        }
    }
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh E_TRADE: the refresh value 1e+10 is out of range: it must be from "
                                       L"0 to 214748.364"))
        << user.m_Errors.Dump();
    EXPECT_EQ(Digests(pg), loaded);
}
