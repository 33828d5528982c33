// Loading the TPC-E tables with the plug-in's load jobs: every table with
// parallel sets, row counts, unique keys and the references between the
// tables; loads stopped mid-block (cancelled, or the process killed) and
// resumed; the backup courses.
#include "TPCEPgTestSupport.h"

#include <chrono>
#include <cstring>

namespace {

typedef std::chrono::steady_clock Clock;

// Waits until the statement gives at least n; false when the time passed.
bool WaitFor(tpcepg::Pg& pg, const std::string& sql, long long n, int seconds = 60)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (pg.Number(sql) < n)
        if (Clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

// The values of row id of generator ROW's table at the scale.
template <class TABLE>
typename TABLE::RowType Row(double scale, __int64 id)
{
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(scale);
    typename TABLE::RowType row{};
    EXPECT_TRUE(dataSet.Get<TABLE>()->Generate(id, row));
    return row;
}

std::string Date(const kxDateTime& d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.GetYear(), d.GetMonth(), d.GetDay());
    return text;
}

void CheckRowsOfEveryTable(tpcepg::Pg& pg, double scale)
{
    for (const auto& table : tpcepg::ExpectedRows(scale))
        EXPECT_EQ(pg.Number("SELECT count(*) FROM " + table.first), table.second) << table.first;
}

// What the tables say of each other after a complete load.
void CheckReferences(tpcepg::Pg& pg)
{
    const struct {
        const char* what;
        const char* sql;
    } orphans[] = {
        {"trades without their account", "SELECT count(*) FROM E_TRADE WHERE T_CA_ID NOT IN (SELECT CA_ID FROM "
                                         "E_CUSTOMER_ACCOUNT)"},
        {"accounts without their customer", "SELECT count(*) FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID NOT IN "
                                            "(SELECT C_ID FROM E_CUSTOMER)"},
        {"holdings without their trade", "SELECT count(*) FROM E_HOLDING WHERE H_T_ID NOT IN (SELECT T_ID FROM "
                                         "E_TRADE)"},
        {"holding history without its trade", "SELECT count(*) FROM E_HOLDING_HISTORY WHERE HH_T_ID NOT IN "
                                              "(SELECT T_ID FROM E_TRADE)"},
        {"trades without a settlement", "SELECT count(*) FROM E_TRADE WHERE T_ID NOT IN (SELECT SE_T_ID FROM "
                                        "E_SETTLEMENT)"},
        {"cash transactions of margin trades", "SELECT count(*) FROM E_CASH_TRANSACTION JOIN E_TRADE ON T_ID = "
                                               "CT_T_ID WHERE T_IS_CASH <> 'Y'"},
        {"cash amounts of the wrong sign", "SELECT count(*) FROM E_CASH_TRANSACTION JOIN E_TRADE ON T_ID = CT_T_ID "
                                           "WHERE (CT_AMT < 0) <> (T_TT_ID IN ('TMB', 'TLB'))"},
        {"trade history of the wrong length", "SELECT count(*) FROM (SELECT TH_T_ID, count(*) n FROM "
                                              "E_TRADE_HISTORY GROUP BY TH_T_ID) h WHERE n <> CASE WHEN TH_T_ID % "
                                              "100 <= 60 THEN 2 ELSE 3 END"},
        {"trades without history", "SELECT count(*) FROM E_TRADE WHERE T_ID NOT IN (SELECT TH_T_ID FROM "
                                   "E_TRADE_HISTORY)"},
        {"watch items without their list", "SELECT count(*) FROM E_WATCH_ITEM WHERE WI_WL_ID NOT IN (SELECT WL_ID "
                                           "FROM E_WATCH_LIST)"},
        {"accounts without exactly one owner permission",
         "SELECT count(*) FROM E_CUSTOMER_ACCOUNT WHERE (SELECT count(*) FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID = "
         "CA_ID AND AP_ACL = '0000') <> 1"},
        {"owner permissions not the owner's",
         "SELECT count(*) FROM E_ACCOUNT_PERMISSION JOIN E_CUSTOMER_ACCOUNT ON CA_ID = AP_CA_ID JOIN E_CUSTOMER ON "
         "C_ID = CA_C_ID WHERE AP_ACL = '0000' AND (AP_TAX_ID <> C_TAX_ID OR AP_L_NAME <> C_L_NAME OR AP_F_NAME <> "
         "C_F_NAME)"},
        {"summaries not the holdings' quantity",
         "SELECT count(*) FROM E_HOLDING_SUMMARY FULL JOIN (SELECT * FROM E_HOLDING WHERE H_QTY <> 0) h ON "
         "HS_CA_ID = H_CA_ID AND HS_S_SYMB = H_S_SYMB WHERE HS_QTY IS DISTINCT FROM H_QTY"},
        {"trade history not dated today", "SELECT count(*) FROM E_TRADE_HISTORY WHERE TH_DTS::date <> "
                                          "current_date"},
    };
    for (const auto& o : orphans)
        EXPECT_EQ(pg.Number(o.sql), 0) << o.what;
}

// A few rows hold their generator's values as the lines carry them: ids
// through doubles, flags, dates without time.
void CheckSomeRows(tpcepg::Pg& pg, double scale)
{
    const E_TRADE_ROW trade = Row<CTB_E_TRADE>(scale, 17);
    EXPECT_EQ(pg.Text("SELECT T_DTS::date || '|' || T_TT_ID || '|' || T_IS_CASH || '|' || rtrim(T_S_SYMB) || '|' "
                      "|| T_QTY || '|' || T_CA_ID || '|' || T_LIFO || '|' || rtrim(T_EXEC_NAME) FROM E_TRADE "
                      "WHERE T_ID = 17"),
              Date(trade.T_DTS) + "|" + trade.T_TT_ID + "|" + (trade.T_IS_CASH ? "Y" : "N") + "|" + trade.T_S_SYMB
                  + "|" + std::to_string(trade.T_QTY) + "|" + std::to_string(trade.T_CA_ID) + "|"
                  + (trade.T_LIFO ? "Y" : "N") + "|" + trade.T_EXEC_NAME);
    const E_SECURITY_ROW security = Row<CTB_E_SECURITY>(scale, 1);
    EXPECT_EQ(pg.Text("SELECT S_START_DATE::date || '|' || S_EXCH_DATE::date || '|' || S_52WK_HIGH_DATE::date || "
                      "'|' || S_52WK_LOW_DATE::date || '|' || S_CO_ID FROM E_SECURITY WHERE S_SYMB = '"
                      + std::string(security.S_SYMB) + "'"),
              Date(security.S_START_DATE) + "|" + Date(security.S_EXCH_DATE) + "|" + Date(security.S_52WK_HIGH_DATE)
                  + "|" + Date(security.S_52WK_LOW_DATE) + "|" + std::to_string(security.S_CO_ID));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_TRADE_TYPE WHERE TT_IS_SELL NOT IN ('0', '1') OR TT_IS_MRKT NOT IN "
                        "('0', '1')"),
              0);
    EXPECT_EQ(pg.Text("SELECT string_agg(TH_ST_ID, ' ' ORDER BY TH_DTS, TH_ST_ID) FROM E_TRADE_HISTORY WHERE "
                      "TH_T_ID = 161"),
              "CMPT PNDG SBMT");
}

// One set alone.
kxpgplugin::AloneRun<tpcepg::User> RunAlone(const std::string& database, int id, const tpcepg::LoadSettings& settings)
{
    return kxpgplugin::RunAlone(std::make_unique<tpcepg::User>(database), id, settings);
}

// A database of its own with the tables, and table loader id run by `sets`
// sets at the scale.
struct LoadedTable {
    LoadedTable(int id, int sets, double scale) : pg(db.Name())
    {
        settings.scale = scale;
        loaded = tpcepg::CreateTables(db.Name()) && tpcepg::ParallelLoad(db.Name(), id, sets, settings);
    }
    tpcepg::TestDatabase db;
    tpcepg::Pg pg;
    tpcepg::LoadSettings settings;
    bool loaded = false;
};

// The user's load job as set `set` of `sets`, bound to the user and past its
// PreBenchmark; null after a test failure.
CXact* PreparedJob(tpcepg::User& user, int id, int set, int sets, const tpcepg::LoadSettings& settings,
                   double refreshToScale = 0.0)
{
    CXact* job = user.Job(id);
    if (!job)
        return nullptr;
    kxpgplugin::SetUpLoad(*job, set, sets, settings);
    job->m_dRefreshToScale = refreshToScale;
    job->SetDriver(&user.m_Driver);
    job->SetBenchmark(user.m_pBenchmark);
    if (job->PreBenchmark())
        return job;
    ADD_FAILURE() << user.m_Errors.Dump();
    return nullptr;
}

}  // namespace

TEST(TPCEPgLoad, ParallelSetsLoadEveryTable)
{
    const double scale = 0.002;
    kxpgplugin::BlockSize blocks(5000);
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::LoadAll(db.Name(), scale, 3));
    CheckRowsOfEveryTable(pg, scale);
    CheckReferences(pg);
    CheckSomeRows(pg, scale);
    // A trade's history lines are committed together, at most 1000 lines a
    // transaction.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM (SELECT TH_T_ID FROM E_TRADE_HISTORY GROUP BY TH_T_ID "
                        "HAVING count(DISTINCT xmin::text) > 1) t"),
              0);
    EXPECT_LE(pg.Number("SELECT max(n) FROM (SELECT count(*) n FROM E_TRADE_HISTORY GROUP BY xmin::text) t"), 1000);
    EXPECT_EQ(tpcepg::RecordedRows(pg, "E_HOLDING_HISTORY"), 34560);
    // The trade-driven tables record the lines written, not the trades.
    for (const char* table : {"E_CASH_TRANSACTION", "E_TRADE_HISTORY"})
        EXPECT_EQ(tpcepg::RecordedRows(pg, table), tpcepg::ExpectedRows(scale).at(table)) << table;
    // Unique keys: every index builds.
    tpcepg::User user(db.Name());
    for (const TPCE_INDEX_DEF& index : TPCE_INDEX_DEFS)
        EXPECT_TRUE(user.Run(index.id)) << index.name << user.m_Errors.Dump();
}

// Accounts with their permissions (more than 1000 in a transaction: several
// COPY streams) and watch lists with their items (transactions end early
// at 1000 items), loaded by two sets in blocks that end mid-transaction.
TEST(TPCEPgLoad, ParentsKeepTheirChildRows)
{
    const double scale = 0.3;
    kxpgplugin::BlockSize blocks(700);
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::LoadSettings settings;
    settings.scale = scale;
    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 403, 2, settings));
    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 409, 2, settings));
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(scale);
    const struct {
        const char* table;
        const char* key;
        int generator;
    } tables[] = {{"E_CUSTOMER_ACCOUNT", "CA_ID", TPCE_E_CUSTOMER_ACCOUNT},
                  {"E_ACCOUNT_PERMISSION", "AP_CA_ID, AP_TAX_ID", TPCE_E_ACCOUNT_PERMISSION},
                  {"E_WATCH_LIST", "WL_ID", TPCE_E_WATCH_LIST},
                  {"E_WATCH_ITEM", "WI_WL_ID, WI_S_SYMB", TPCE_E_WATCH_ITEM}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        const long long rows = dataSet.GetTable(t.generator)->GetRowCount();
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + t.table), rows);
        EXPECT_EQ(pg.Number(std::string("SELECT count(DISTINCT (") + t.key + ")) FROM " + t.table), rows);
    }
    // Enough child rows to fill several transactions' streams.
    EXPECT_GT(dataSet.GetTable(TPCE_E_ACCOUNT_PERMISSION)->GetRowCount(), 1000);
    EXPECT_GT(dataSet.GetTable(TPCE_E_WATCH_ITEM)->GetRowCount(), 10000);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID NOT IN (SELECT CA_ID FROM "
                        "E_CUSTOMER_ACCOUNT)"),
              0);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_WATCH_ITEM WHERE WI_WL_ID NOT IN (SELECT WL_ID FROM E_WATCH_LIST)"),
              0);
    // Child rows are committed with their parents (same transaction id), a
    // transaction holds at most 1000 parents, and a watch list's transaction
    // ends once 1000 items are pending (a list has at most 150).
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_ACCOUNT_PERMISSION JOIN E_CUSTOMER_ACCOUNT ON CA_ID = AP_CA_ID "
                        "WHERE E_ACCOUNT_PERMISSION.xmin::text <> E_CUSTOMER_ACCOUNT.xmin::text"),
              0);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_WATCH_ITEM JOIN E_WATCH_LIST ON WL_ID = WI_WL_ID "
                        "WHERE E_WATCH_ITEM.xmin::text <> E_WATCH_LIST.xmin::text"),
              0);
    EXPECT_LE(pg.Number("SELECT max(n) FROM (SELECT count(*) n FROM E_CUSTOMER_ACCOUNT GROUP BY xmin::text) t"), 1000);
    const long long items = pg.Number("SELECT max(n) FROM (SELECT count(*) n FROM E_WATCH_ITEM GROUP BY xmin::text) t");
    EXPECT_GE(items, 1000);
    EXPECT_LT(items, 1150);
}

TEST(TPCEPgLoad, CancelledLoadResumesWithoutDuplicateOrGap)
{
    const double scale = 0.003;
    const long long trades = 51840;
    kxpgplugin::BlockSize blocks(20000);
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::LoadSettings settings;
    settings.scale = scale;

    tpcepg::User user(db.Name());
    CXact* job = user.Job(416);
    ASSERT_TRUE(job);
    kxpgplugin::SetUpLoad(*job, 1, 1, settings);
    kxtest::JobCycleResult result;
    std::thread loader([&] { result = kxtest::RunJobCycle(*job, &user.m_Driver, user.m_pBenchmark, 1); });
    // Cancel once the second block is partly committed.
    EXPECT_TRUE(WaitFor(pg, "SELECT count(DISTINCT TH_T_ID) FROM E_TRADE_HISTORY", 25000));
    job->RequestCancel();
    loader.join();
    ASSERT_EQ(result.execute.size(), 1u);
    EXPECT_FALSE(result.execute[0]);
    const long long kept = pg.Number("SELECT count(DISTINCT TH_T_ID) FROM E_TRADE_HISTORY");
    EXPECT_LT(kept, trades);
    // The trades kept are the first ones, each with all of its lines, and
    // their ids are recorded.
    EXPECT_EQ(pg.Number("SELECT max(TH_T_ID) FROM E_TRADE_HISTORY"), kept);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM (SELECT TH_T_ID, count(*) n FROM E_TRADE_HISTORY GROUP BY TH_T_ID) h "
                        "WHERE n <> CASE WHEN TH_T_ID % 100 <= 60 THEN 2 ELSE 3 END"),
              0);
    EXPECT_EQ(tpcepg::RecordedRows(pg, "E_TRADE_HISTORY"), pg.Number("SELECT count(*) FROM E_TRADE_HISTORY"));

    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 416, 2, settings));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_TRADE_HISTORY"), tpcepg::ExpectedRows(scale)["E_TRADE_HISTORY"]);
    EXPECT_EQ(pg.Number("SELECT count(DISTINCT (TH_T_ID, TH_ST_ID)) FROM E_TRADE_HISTORY"),
              pg.Number("SELECT count(*) FROM E_TRADE_HISTORY"));
    EXPECT_EQ(pg.Text("SELECT min(TH_T_ID) || '-' || max(TH_T_ID) || '-' || count(DISTINCT TH_T_ID) FROM "
                      "E_TRADE_HISTORY"),
              "1-51840-51840");
    EXPECT_EQ(tpcepg::RecordedRows(pg, "E_TRADE_HISTORY"), tpcepg::ExpectedRows(scale)["E_TRADE_HISTORY"]);
}

// In backup mode the last set makes the tables from their backups once every
// trade is in, although a trade makes no line or several.
TEST(TPCEPgLoad, TradeDrivenBackupsAreCompleteBeforeTheTablesAreMade)
{
    kxpgplugin::BlockSize blocks(4000);
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::LoadSettings backup;
    backup.scale = 0.001;
    backup.backupMode = TRUE;
    const auto expected = tpcepg::ExpectedRows(backup.scale);
    for (int id : {411, 416}) {
        const std::string table = id == 411 ? "E_CASH_TRANSACTION" : "E_TRADE_HISTORY";
        SCOPED_TRACE(table);
        ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), id, 3, backup));
        EXPECT_EQ(pg.Number("SELECT count(*) FROM " + table), expected.at(table));
        EXPECT_EQ(pg.Number("SELECT count(*) FROM " + table + "_BAK"), expected.at(table));
        EXPECT_EQ(tpcepg::RecordedRows(pg, table + "_BAK"), expected.at(table));
    }
}

// The holding job loads three tables as one unit of work: killed in the
// middle, it is done again from the start by the next run; once complete,
// a run leaves it alone.
TEST(TPCEPgLoad, KilledHoldingLoadIsDoneAgain)
{
    const double scale = 0.005;
    const long long trades = 86400;
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));

    const std::string history = "SELECT count(*) FROM E_HOLDING_HISTORY";
    ASSERT_TRUE(kxpgplugin::KillLoadChild(db.Name(), 406, scale, CLoadBlock::m_nBlockSize,
                                        [&] { return pg.Number(history) >= 20000; }));
    const long long kept = pg.Number("SELECT count(*) FROM E_HOLDING_HISTORY");
    EXPECT_GE(kept, 20000);
    EXPECT_LT(kept, trades);

    tpcepg::LoadSettings settings;
    settings.scale = scale;
    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 406, 2, settings));
    const auto expected = tpcepg::ExpectedRows(scale);
    for (const char* table : {"E_HOLDING_HISTORY", "E_HOLDING", "E_HOLDING_SUMMARY"})
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + table), expected.at(table)) << table;
    EXPECT_EQ(pg.Text("SELECT count(DISTINCT HH_T_ID) || '-' || max(HH_T_ID) FROM E_HOLDING_HISTORY"),
              "86400-86400");
    EXPECT_EQ(tpcepg::RecordedRows(pg, "E_HOLDING_HISTORY"), trades);

    // Complete: the next run loads nothing and empties nothing.
    pg.Exec("INSERT INTO E_HOLDING_SUMMARY VALUES (-1, 'MARK', 1)");
    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 406, 2, settings));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_HOLDING_SUMMARY"), expected.at("E_HOLDING_SUMMARY") + 1);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_HOLDING_HISTORY"), trades);
}

// A holding block handed out although its load is complete leaves the
// three tables as they are: here set 1 of 2 joins once the last set has
// published its run and released the taken-over blocks, before that set
// marks the complete block taken over again.
TEST(TPCEPgLoad, TheHoldingBlockOfACompleteLoadIsNotLoadedAgain)
{
    kxpgplugin::BlockSize blocks(5000);
    LoadedTable t(406, 1, 0.001);
    ASSERT_TRUE(t.loaded);
    tpcepg::Pg& pg = t.pg;
    pg.Exec("INSERT INTO E_HOLDING_SUMMARY VALUES (-1, 'MARK', 1)");
    std::map<std::string, std::string> loaded;
    for (const char* table : {"E_HOLDING_HISTORY", "E_HOLDING", "E_HOLDING_SUMMARY"})
        loaded[table] = tpcepg::Digest(pg, table);

    tpcepg::User user(t.db.Name());
    CXact* job = PreparedJob(user, 406, 1, 2, t.settings);
    ASSERT_TRUE(job);
    const std::string progress = tpcepg::kProgressTable;
    pg.Exec("UPDATE " + progress + " SET prop_value = '0' WHERE prop_name = 'LAST_BLOCK_STATUS'");
    pg.Exec("INSERT INTO " + progress + " SELECT 'E_HOLDING_HISTORY', max(version) + 1, 2, 'LAST_LOADED_BLOCK', '0' "
            "FROM " + progress);
    EXPECT_TRUE(job->PreIteration() && job->Execute()) << user.m_Errors.Dump();
    job->PostBenchmark();
    // It was handed out, and left as it was.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM " + progress
                        + " WHERE prop_name = 'LAST_BLOCK_STATUS' AND prop_value = '1'"),
              1);
    for (const auto& table : loaded)
        EXPECT_EQ(tpcepg::Digest(pg, table.first), table.second) << table.first;
}

// A set with no run to join whose three tables were loaded at its settings
// (by a load of one set) ends at once, and leaves the tables and the
// records as they were.
TEST(TPCEPgLoad, ASetThatFindsTheHoldingsLoadedEndsAtOnce)
{
    kxpgplugin::BlockSize blocks(5000);
    LoadedTable t(406, 1, 0.001);
    ASSERT_TRUE(t.loaded);
    tpcepg::Pg& pg = t.pg;
    std::map<std::string, std::string> loaded;
    for (const char* table : {"E_HOLDING_HISTORY", "E_HOLDING", "E_HOLDING_SUMMARY", tpcepg::kProgressTable})
        loaded[table] = tpcepg::Digest(pg, table);

    tpcepg::User user(t.db.Name());
    CXact* job = PreparedJob(user, 406, 1, 2, t.settings);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->PreIteration() && job->Execute()) << user.m_Errors.Dump();
    job->PostIteration();
    job->PostBenchmark();
    EXPECT_TRUE(user.m_Errors.Contains(L"Table E_HOLDING_HISTORY is loaded already: set 1 of 2 has no rows to load."))
        << user.m_Errors.Dump();
    for (const auto& table : loaded)
        EXPECT_EQ(tpcepg::Digest(pg, table.first), table.second) << table.first;
}

// E_DAILY_MARKET's loader run by its refresh (an end fraction above 0) hands
// every block out again from the first and records no benchmark
// properties; run by the core it keeps the progress of the earlier load.
TEST(TPCEPgLoad, DailyMarketRunByItsRefreshStartsFromTheFirstBlock)
{
    kxpgplugin::BlockSize blocks(300);
    LoadedTable t(421, 2, 0.001);
    ASSERT_TRUE(t.loaded);
    tpcepg::Pg& pg = t.pg;
    const long long rows = tpcepg::ExpectedRows(t.settings.scale).at("E_DAILY_MARKET");
    const long long lastBlock = (rows + 299) / 300;
    ASSERT_GT(lastBlock, 2);
    const std::string currentBlock = "SELECT current_block FROM kx_load_blocks_15 WHERE tablename = 'E_DAILY_MARKET'";
    const std::string blockRows = std::string("SELECT string_agg(DISTINCT prop_value, ',') FROM ")
                                + tpcepg::kProgressTable
                                + " WHERE tablename = 'E_DAILY_MARKET' AND prop_name = 'LAST_BLOCK_LOADED_ROWS'";
    const std::string properties = "SELECT count(*) FROM kx_properties_15";
    ASSERT_EQ(pg.Number(currentBlock), lastBlock);

    for (double refreshTo : {0.0, 0.5}) {
        SCOPED_TRACE(refreshTo);
        pg.Exec("DELETE FROM kx_properties_15");
        tpcepg::User user(t.db.Name());
        CXact* job = PreparedJob(user, 421, 1, 1, t.settings, refreshTo);
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->PreIteration()) << user.m_Errors.Dump();
        if (refreshTo > 0) {
            EXPECT_EQ(pg.Number(currentBlock), 0);
            EXPECT_EQ(pg.Text(blockRows), "300");
            EXPECT_EQ(pg.Number(properties), 0);
        } else {
            EXPECT_EQ(pg.Number(currentBlock), lastBlock);
            EXPECT_NE(pg.Text(blockRows), "300");
            EXPECT_GT(pg.Number(properties), 0);
        }
        job->PostBenchmark();
    }
}

// The backup courses of a loader with a child table, and of the holding
// job's three tables.
TEST(TPCEPgLoad, BackupCourses)
{
    kxpgplugin::BlockSize blocks(30);
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::LoadSettings plain;
    plain.scale = 0.02;
    tpcepg::LoadSettings backup = plain;
    backup.backupMode = TRUE;
    tpcepg::LoadSettings reload = plain;
    reload.reloadObjects = TRUE;
    reload.useLastBackup = TRUE;
    const auto expected = tpcepg::ExpectedRows(plain.scale);
    const long long accounts = expected.at("E_CUSTOMER_ACCOUNT"), permissions = expected.at("E_ACCOUNT_PERMISSION");
    const auto counts = [&](const std::string& suffix) {
        return pg.Text("SELECT (SELECT count(*) FROM E_CUSTOMER_ACCOUNT" + suffix
                       + ") || '/' || (SELECT count(*) FROM E_ACCOUNT_PERMISSION" + suffix + ")");
    };
    const std::string full = std::to_string(accounts) + "/" + std::to_string(permissions);
    {
        SCOPED_TRACE("backup mode, no backup yet: both backups loaded, both tables made from them");
        ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 403, 2, backup));
        EXPECT_EQ(counts(""), full);
        EXPECT_EQ(counts("_BAK"), full);
    }
    {
        SCOPED_TRACE("backup mode, backups there: both tables restored, nothing generated");
        pg.Exec("DELETE FROM E_CUSTOMER_ACCOUNT WHERE CA_ID > 3");
        pg.Exec("DELETE FROM E_ACCOUNT_PERMISSION");
        ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 403, 2, backup));
        EXPECT_EQ(counts(""), full);
    }
    {
        SCOPED_TRACE("a restore that fails is a failed load");
        pg.Exec("ALTER TABLE E_ACCOUNT_PERMISSION_BAK RENAME TO E_AP_AWAY");
        const auto run = RunAlone(db.Name(), 403, backup);
        EXPECT_FALSE(run.result.AllSucceeded(1));
        EXPECT_TRUE(run.user->m_Errors.Contains(L"Failed to restore backup of table E_ACCOUNT_PERMISSION"));
        pg.Exec("ALTER TABLE E_AP_AWAY RENAME TO E_ACCOUNT_PERMISSION_BAK");
        ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 403, 1, backup));
        EXPECT_EQ(counts(""), full);
    }
    {
        SCOPED_TRACE("reload without backup mode: both backups become the tables");
        pg.Exec("DELETE FROM E_ACCOUNT_PERMISSION");
        ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 403, 2, reload));
        EXPECT_EQ(counts(""), full);
        EXPECT_FALSE(pg.TableExists("E_CUSTOMER_ACCOUNT_BAK"));
        EXPECT_FALSE(pg.TableExists("E_ACCOUNT_PERMISSION_BAK"));
    }
    {
        SCOPED_TRACE("the holding job in backup mode: three backups loaded, three tables made from them");
        tpcepg::LoadSettings holdings = backup;
        holdings.scale = 0.001;
        const auto rows = tpcepg::ExpectedRows(holdings.scale);
        ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 406, 2, holdings));
        for (const char* table : {"E_HOLDING_HISTORY", "E_HOLDING", "E_HOLDING_SUMMARY"}) {
            EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + table), rows.at(table)) << table;
            EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + table + "_BAK"), rows.at(table)) << table;
        }
        EXPECT_EQ(tpcepg::RecordedRows(pg, "E_HOLDING_HISTORY_BAK"), 17280);
    }
}

int main(int argc, char** argv)
{
    const int child = kxpgplugin::LoadChildMain<tpcepg::User>(argc, argv);
    if (child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
