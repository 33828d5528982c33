// Loading the TPC-C tables with the plug-in's load jobs: parallel sets,
// loads stopped mid-block (cancelled, or the process killed) and resumed,
// and the backup courses.
#include "TPCCPgTestSupport.h"

#include "CDS_TPCC.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>

namespace {

// The position n of a table here is its number throughout the tests: job 101 + n creates it, 401 +
// n loads it and 301 + n builds its unique index. C_District is 1, so its jobs are 102, 402 and
// 302. kTableGenerators and kKeys must keep the same order.
const char* const kTables[9] = {"C_Warehouse", "C_District", "C_Customer",   "C_History", "C_New_Order",
                                "C_Order",     "C_Order_Line", "C_Item",     "C_Stock"};
const int kTableGenerators[9] = {TPCC_WAREHOUSE, TPCC_DISTRICT, TPCC_CUSTOMER,   TPCC_HISTORY, TPCC_NEW_ORDER,
                                 TPCC_ORDER,     TPCC_ORDER_LINE, TPCC_ITEM,     TPCC_STOCK};
// Key columns lead each table: their number, and the range of the first one
// at one warehouse.
const struct {
    // How many leading columns identify a row together, such as 4 for C_Order_Line: order,
    // district, warehouse and line number.
    int keys;
    // C_New_Order starts at 2101 because the orders up to 2100 are loaded as delivered and have no
    // new-order row.
    long long first, last;
} kKeys[9] = {{1, 1, 1},    {2, 1, 10},    {3, 1, 3000},      {3, 1, 3000},     {3, 2101, 3000},
              {3, 1, 3000}, {4, 1, 3000}, {1, 1, 100000},    {2, 1, 100000}};

// An expected column value: a number compared with the precision of the
// lines, or a text.
struct Value {
    // Chooses the comparison: set, n must match within 1e-6; clear, text must match exactly.
    // Integers, dates and nulls go the second way.
    bool number;
    double n;
    std::string text;
};
// Kept as text, which also lets CheckRow put a key value into its WHERE clause as it stands.
Value I(long long v) { return {false, 0, std::to_string(v)}; }
Value R(double v) { return {true, v, ""}; }
Value T(const char* s, size_t n = std::string::npos)
{
    // The constructor reads exactly the length it is given, so the length is capped at the
    // terminator.
    std::string t(s, std::min(n, std::strlen(s)));
    // Trailing blanks go, as SelectList cuts them from character columns. For a text of blanks
    // alone the search gives npos, and npos + 1 wraps to 0, so everything is erased.
    t.erase(t.find_last_not_of(' ') + 1);
    return {false, 0, t};
}
Value D(const struct tm& d)
{
    // Must match the to_char format in SelectList: no leading zeros, month from 1, full year. A tm
    // of month 2, day 5, year 124 gives 3/5/2024 00:00:00.
    return {false, 0, std::to_string(d.tm_mon + 1) + "/" + std::to_string(d.tm_mday) + "/"
                          + std::to_string(d.tm_year + 1900) + " 00:00:00"};
}
Value Null() { return {false, 0, "<null>"}; }

typedef std::vector<Value> Values;

// The overloads list the values in the column order of the table, because CheckRow pairs them with
// the columns by position and takes the first ones as the key. A column added to a table needs its
// value at the same place here.
Values Expected(const TPCC_WAREHOUSE_ROW& r)
{
    return {I(r.W_ID),     T(r.W_NAME),  T(r.W_STREET_1), T(r.W_STREET_2), T(r.W_CITY),
            T(r.W_STATE),  T(r.W_ZIP),   R(r.W_TAX),      R(r.W_YTD)};
}
Values Expected(const TPCC_DISTRICT_ROW& r)
{
    return {I(r.D_ID),    I(r.D_W_ID), T(r.D_NAME), T(r.D_STREET_1), T(r.D_STREET_2), T(r.D_CITY),
            T(r.D_STATE), T(r.D_ZIP),  R(r.D_TAX),  R(r.D_YTD),      I(r.D_NEXT_O_ID)};
}
Values Expected(const TPCC_CUSTOMER_ROW& r)
{
    // The table keeps C_DATA in two columns, the first 250 characters and the rest: a text of 300
    // is split into 250 and 50. The length test keeps the second pointer from passing the end of a
    // shorter text.
    const size_t length = std::strlen(r.C_DATA);
    return {I(r.C_ID),         I(r.C_D_ID),       I(r.C_W_ID),       T(r.C_FIRST),     T(r.C_MIDDLE),
            T(r.C_LAST),       T(r.C_STREET_1),   T(r.C_STREET_2),   T(r.C_CITY),      T(r.C_STATE),
            T(r.C_ZIP),        T(r.C_PHONE),      D(r.C_SINCE),      T(r.C_CREDIT),    R(r.C_CREDIT_LIM),
            R(r.C_DISCOUNT),   R(r.C_BALANCE),    R(r.C_YTD_PAYMENT), I(r.C_PAYMENT_CNT), I(r.C_DELIVERY_CNT),
            T(r.C_DATA, 250),  T(length > 250 ? r.C_DATA + 250 : "")};
}
Values Expected(const TPCC_HISTORY_ROW& r)
{
    return {I(r.H_C_ID), I(r.H_C_D_ID), I(r.H_C_W_ID), I(r.H_D_ID),
            I(r.H_W_ID), D(r.H_DATE),   R(r.H_AMOUNT), T(r.H_DATA)};
}
Values Expected(const TPCC_NEW_ORDER_ROW& r) { return {I(r.NO_O_ID), I(r.NO_D_ID), I(r.NO_W_ID)}; }
Values Expected(const TPCC_ORDER_ROW& r)
{
    // An order above 2100 is undelivered, so its carrier must be null in the table whatever the
    // generated row holds.
    return {I(r.O_ID), I(r.O_D_ID), I(r.O_W_ID), I(r.O_C_ID), D(r.O_ENTRY_D),
            r.O_ID > 2100 ? Null() : I(r.O_CARRIER_ID), I(r.O_OL_CNT), I(r.O_ALL_LOCAL)};
}
Values Expected(const TPCC_ORDER_LINE_ROW& r)
{
    // The same limit as for the orders: the lines of an undelivered order have no delivery date.
    return {I(r.OL_O_ID), I(r.OL_D_ID), I(r.OL_W_ID), I(r.OL_NUMBER), I(r.OL_I_ID), I(r.OL_SUPPLY_W_ID),
            r.OL_O_ID > 2100 ? Null() : D(r.OL_DELIVERY_D), I(r.OL_QUANTITY), R(r.OL_AMOUNT),
            T(r.OL_DIST_INFO)};
}
Values Expected(const TPCC_ITEM_ROW& r)
{
    return {I(r.I_ID), I(r.I_IM_ID), T(r.I_NAME), R(r.I_PRICE), T(r.I_DATA)};
}
Values Expected(const TPCC_STOCK_ROW& r)
{
    Values v = {I(r.S_I_ID), I(r.S_W_ID), I(r.S_QUANTITY)};
    // Each entry of S_DIST has its own column, between the quantity and the counters.
    for (const char* dist : r.S_DIST)
        v.push_back(T(dist));
    v.insert(v.end(), {I(r.S_YTD), I(r.S_ORDER_CNT), I(r.S_REMOTE_CNT), T(r.S_DATA)});
    return v;
}

// The columns of a table as texts comparable with Value.
std::string SelectList(tpccpg::Pg& pg, const std::string& table, std::vector<std::string>& names)
{
    std::string list;
    // Unquoted names are stored in lower case, so C_Stock is looked up as c_stock. The ordinal
    // order is what makes column c of the result comparable with expected[c]; names receives the
    // columns in that order too.
    for (const auto& row : pg.Rows("SELECT column_name, data_type FROM information_schema.columns WHERE "
                                   "table_name = lower('" + table + "') ORDER BY ordinal_position")) {
        const std::string& c = row[0];
        names.push_back(c);
        // The plain text form serves most types. Character columns lose their padding, as in T,
        // and timestamps take the form D builds; their type name goes on with the time zone
        // wording, so only its start is tested.
        std::string expr = c + "::text";
        if (row[1] == "character")
            expr = "rtrim(" + c + ")";
        else if (row[1].find("timestamp") == 0)
            expr = "to_char(" + c + ", 'FMMM/FMDD/YYYY HH24:MI:SS')";
        list += (list.empty() ? "" : ", ") + expr;
    }
    return list;
}

// Generates row id again and looks it up by its key, so the check does not depend on the order in
// which the sets stored the rows.
template <class ROW>
void CheckRow(tpccpg::Pg& pg, CDS_TPCC& dataSet, int n, __int64 id)
{
    ROW row;
    // The cast is unchecked: ROW must be the row type of table n, which the switch in CheckContent
    // ensures.
    ASSERT_TRUE(static_cast<CDS_TPCC_Table<ROW>*>(dataSet.GetTable(kTableGenerators[n]))->Generate(id, row));
    const Values expected = Expected(row);
    std::vector<std::string> names;
    std::string sql = "SELECT " + SelectList(pg, kTables[n], names) + " FROM " + kTables[n] + " WHERE ";
    for (int k = 0; k < kKeys[n].keys; ++k)
        sql += (k ? " AND " : "") + names[k] + " = " + expected[k].text;
    const auto rows = pg.Rows(sql);
    // A missing or doubled row stops the check here, before rows[0] is used. ASSERT_ leaves only
    // this function, so the caller goes on with the next id.
    ASSERT_EQ(rows.size(), 1u) << sql;
    ASSERT_EQ(rows[0].size(), expected.size());
    for (size_t c = 0; c < expected.size(); ++c) {
        if (expected[c].number)
            EXPECT_NEAR(std::atof(rows[0][c].c_str()), expected[c].n, 1e-6) << kTables[n] << "." << names[c];
        else
            EXPECT_EQ(rows[0][c], expected[c].text) << kTables[n] << "." << names[c];
    }
}

// Rows at the first, a middle and the last id of the table hold the
// generator's values.
void CheckContent(tpccpg::Pg& pg, CDS_TPCC& dataSet, int n)
{
    const __int64 rows = dataSet.GetTable(kTableGenerators[n])->GetRowCount();
    // For 30 rows these are the ids 1, 16 and 30; for a single row, 1 three times.
    for (__int64 id : {__int64(1), rows / 2 + 1, rows}) {
        // The row type is a template argument and has to be known at compile time, hence a case
        // for each table.
        switch (n) {
        case 0: CheckRow<TPCC_WAREHOUSE_ROW>(pg, dataSet, n, id); break;
        case 1: CheckRow<TPCC_DISTRICT_ROW>(pg, dataSet, n, id); break;
        case 2: CheckRow<TPCC_CUSTOMER_ROW>(pg, dataSet, n, id); break;
        case 3: CheckRow<TPCC_HISTORY_ROW>(pg, dataSet, n, id); break;
        case 4: CheckRow<TPCC_NEW_ORDER_ROW>(pg, dataSet, n, id); break;
        case 5: CheckRow<TPCC_ORDER_ROW>(pg, dataSet, n, id); break;
        case 6: CheckRow<TPCC_ORDER_LINE_ROW>(pg, dataSet, n, id); break;
        case 7: CheckRow<TPCC_ITEM_ROW>(pg, dataSet, n, id); break;
        default: CheckRow<TPCC_STOCK_ROW>(pg, dataSet, n, id); break;
        }
    }
}

std::string KeyList(int n, tpccpg::Pg& pg)
{
    std::vector<std::string> names;
    SelectList(pg, kTables[n], names);
    // Keeps the loop below in range when the table has no columns to list, as when it is missing.
    // The maximum means that names already found are not cut off.
    names.resize(std::max<size_t>(names.size(), kKeys[n].keys), "<missing>");
    std::string keys;
    for (int k = 0; k < kKeys[n].keys; ++k)
        keys += (k ? ", " : "") + names[k];
    return keys;
}

// Every row of the generator is in the table once: the count, the distinct
// keys and the range of the first key.
void CheckComplete(tpccpg::Pg& pg, int n, long long rows, int warehouses = 1)
{
    SCOPED_TRACE(kTables[n]);
    const std::string table = kTables[n];
    const std::string keys = KeyList(n, pg);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM " + table), rows);
    // Catches what the plain count cannot: one row missing and another stored twice still give the
    // right total, but one distinct key too few.
    EXPECT_EQ(pg.Number("SELECT count(DISTINCT (" + keys + ")) FROM " + table), rows);
    const std::string first = keys.substr(0, keys.find(','));
    // Only in C_Warehouse is the first key the warehouse number, so only there does the range grow
    // with the scale. C_District at three warehouses still runs from 1 to 10.
    const long long last = n == 0 ? warehouses : kKeys[n].last;
    EXPECT_EQ(pg.Text("SELECT min(" + first + ") || '-' || max(" + first + ") FROM " + table),
              std::to_string(kKeys[n].first) + "-" + std::to_string(last));
}

// Rows recorded as loaded by the progress table.
long long RecordedRows(tpccpg::Pg& pg, const std::string& object)
{
    // Lets a caller poll before the first load has made the progress table.
    if (!pg.TableExists("kx_load_progress_10"))
        return 0;
    // Adds up the sets and versions recorded for the object, so the rows of a stopped load and of
    // the one that completes it count together. The values are stored as text, hence the cast;
    // without records the sum is null and becomes 0.
    return pg.Number("SELECT coalesce(sum(CAST(prop_value AS bigint)), 0) FROM kx_load_progress_10 "
                     "WHERE tablename = '" + object + "' AND prop_name = 'TOTAL_LOADED_ROWS'");
}

long long GeneratorRows(int n, double scale)
{
    CDS_TPCC dataSet;
    dataSet.SetBenchmarkScale(scale);
    return dataSet.GetTable(kTableGenerators[n])->GetRowCount();
}

void CreateTable(const std::string& database, int n)
{
    tpccpg::User user(database);
    ASSERT_TRUE(user.Run(101 + n)) << user.m_Errors.Dump();
}

// One set alone, cancelled before it starts when asked.
typedef kxpgplugin::AloneRun<tpccpg::User> AloneRun;
AloneRun RunAlone(const std::string& database, int id, const tpccpg::LoadSettings& settings, bool cancel)
{
    // The user stays reachable through the result, so a test can read its errors after the run.
    return kxpgplugin::RunAlone(std::make_unique<tpccpg::User>(database), id, settings, cancel);
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Named points the sets' hooks reach and wait for. A wait gives up after 20
// seconds, so code that never reaches a point fails its test instead of
// hanging it.
class Meeting {
public:
    void Reach(const std::string& point)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // The counts are not reset, so a Meeting serves one course of events; a new one needs a
        // new object.
        ++m_Reached[point];
        m_Changed.notify_all();
    }
    int Count(const std::string& point)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Looking up an unknown point inserts it with 0, so even this read changes the map and
        // needs the lock.
        return m_Reached[point];
    }
    bool WaitFor(const std::string& point, int times = 1)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // The count is tested before waiting as well, so a point reached earlier is not missed,
        // and a wake-up for another point does not end the wait.
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Reached[point] >= times; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::map<std::string, int> m_Reached;
};

// Until the condition holds, for at most 20 seconds.
template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Polled, since the conditions are states of the database that nothing in the test
        // signals.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Holds a set of a C_District load with its block claimed and its rows not
// committed: a connection of the test locks the set's TOTAL_LOADED_ROWS
// record of its newest run, which the set's progress update (committing its
// rows) waits for. A hold released before it was taken is not taken; the
// server ends a hold left open for 30 seconds.
class ProgressHold {
public:
    explicit ProgressHold(const std::string& database) : m_Pg(database) {}
    ~ProgressHold() { Release(); }

    // true when the record is locked.
    bool Take(int set)
    {
        // Take is called from the held set's hook and the release from the other set's, so the
        // flags and the connection are guarded together.
        std::lock_guard<std::mutex> guard(m_Lock);
        // Without this, a Take that comes late would hold the set with nobody left to release it
        // in time.
        if (m_bReleased)
            return false;
        m_nSet = set;
        // The timeout is set first so that it covers the transaction. The row lock lasts as long
        // as that transaction, which is why it stays open when Take returns.
        m_bTaken = m_Pg.Exec("SET idle_in_transaction_session_timeout = '30s'") && m_Pg.Exec("BEGIN")
            && m_Pg.Exec("SELECT 1 FROM kx_load_progress_10 WHERE " + Record() + " FOR UPDATE");
        return m_bTaken;
    }
    // The set's running total as recorded (committed), before the release.
    std::string TotalThenRelease()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Read while the record is still locked, so the set cannot have changed it; after the
        // release the set's waiting update could commit first.
        const std::string total =
            m_bTaken ? m_Pg.Text("SELECT prop_value FROM kx_load_progress_10 WHERE " + Record()) : "<not held>";
        ReleaseLocked();
        return total;
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        ReleaseLocked();
    }

private:
    std::string Record() const
    {
        const std::string set = std::to_string(m_nSet);
        // A set can have records from earlier loads, so the newest version is picked for this set
        // alone.
        return "tablename = 'C_District' AND setnumber = " + set + " AND prop_name = 'TOTAL_LOADED_ROWS' AND "
               "version = (SELECT max(version) FROM kx_load_progress_10 WHERE tablename = 'C_District' AND "
               "setnumber = " + set + ")";
    }
    void ReleaseLocked()
    {
        // COMMIT ends the transaction and with it the row lock; the set's update goes on from
        // there.
        if (m_bTaken)
            m_Pg.Exec("COMMIT");
        m_bTaken = false;
        // Set even when nothing was held, which is what turns a later Take away.
        m_bReleased = true;
    }

    std::mutex m_Lock;
    tpccpg::Pg m_Pg;
    int m_nSet = 0;
    bool m_bTaken = false;
    bool m_bReleased = false;
};

}  // namespace

TEST(TPCCPgLoad, ParallelSetsLoadEveryTable)
{
    // Blocks of 7000 rows split the large tables among the three sets and leave a short last
    // block: 100000 rows make 14 full blocks and one of 2000.
    tpccpg::BlockSize blocks(7000);
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    CDS_TPCC dataSet;
    dataSet.SetBenchmarkScale(1.0);
    for (int n = 0; n < 9; ++n) {
        SCOPED_TRACE(kTables[n]);
        CreateTable(db.Name(), n);
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 401 + n, 3));
        CheckComplete(pg, n, dataSet.GetTable(kTableGenerators[n])->GetRowCount());
        CheckContent(pg, dataSet, n);
    }
    // Undelivered orders, and only they, have no carrier and no delivery date.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM C_Order WHERE (o_carrier_id IS NULL) <> (o_id > 2100)"), 0);
    // Between two conditions, <> holds when exactly one of them is true, so a delivered line
    // without a date counts as well as an undelivered one with a date.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM C_Order_Line WHERE (ol_delivery_d IS NULL) <> (ol_o_id > 2100)"), 0);
    // The unique indexes go on the loaded tables.
    tpccpg::User user(db.Name());
    // A unique index cannot be built over duplicate keys, so this also confirms the loads.
    for (int n = 0; n < 9; ++n)
        EXPECT_TRUE(user.Run(301 + n)) << user.m_Errors.Dump();
}

TEST(TPCCPgLoad, CancelledLoadResumesWithoutDuplicateOrGap)
{
    const int stock = 8;
    tpccpg::BlockSize blocks(2500);
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    CreateTable(db.Name(), stock);

    tpccpg::User user(db.Name());
    CXact* job = user.Job(401 + stock);
    ASSERT_TRUE(job);
    tpccpg::SetUpLoad(*job, 1, 1, {});
    // Cancelled once the second block is partly committed.
    const kxtest::JobCycleResult result =
        kxpgplugin::CancelWhenCounted(user, *job, pg, "SELECT count(*) FROM C_Stock", 3500);
    // One Execute ran, and a cancelled one must report failure.
    ASSERT_EQ(result.execute.size(), 1u);
    EXPECT_FALSE(result.execute[0]);
    const long long kept = pg.Number("SELECT count(*) FROM C_Stock");
    // The lower limit is the count that triggered the cancel. The upper one shows that the load
    // was really cut short; with all rows loaded there would be nothing to resume.
    EXPECT_GE(kept, 3500);
    EXPECT_LT(kept, 100000);
    // Rows and their progress are committed together, so they agree even in the middle of a block.
    // Resuming depends on it: a record behind the table would load rows twice, one ahead of it
    // would leave a gap.
    EXPECT_EQ(RecordedRows(pg, "C_Stock"), kept);

    // Two sets finish what one set began, so the half-loaded block must be taken up at its
    // recorded row.
    ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 401 + stock, 2));
    CheckComplete(pg, stock, 100000);
    EXPECT_EQ(RecordedRows(pg, "C_Stock"), 100000);
}

TEST(TPCCPgLoad, KilledLoadResumesWithoutDuplicateOrGap)
{
    const int orderLine = 6;
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    CreateTable(db.Name(), orderLine);

    // A child process loads alone and is killed once rows are committed.
    ASSERT_TRUE(kxpgplugin::KillLoadChild(db.Name(), 407, 1.0, 2500,
                                        [&] { return RecordedRows(pg, "C_Order_Line") >= 6000; }));
    // The kill came at 6000 rows or more, past two blocks of 2500. The child had no chance to
    // clean up, so the agreement checked below rests on the commits alone.
    const long long kept = pg.Number("SELECT count(*) FROM C_Order_Line");
    EXPECT_LT(kept, 300000);
    EXPECT_EQ(RecordedRows(pg, "C_Order_Line"), kept);

    // The child got its block size as an argument; here it is set for the sets of this process,
    // which resume the load.
    tpccpg::BlockSize blocks(2500);
    ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 407, 2));
    CheckComplete(pg, orderLine, 300000);
}

// The backup courses on C_District at three warehouses.
TEST(TPCCPgLoad, BackupCourses)
{
    const int district = 1;
    // The 30 rows make seven blocks of 4 and one of 2, enough for two sets to share.
    tpccpg::BlockSize blocks(4);
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    CreateTable(db.Name(), district);
    // The settings build on each other: backup adds backup mode to three, rename adds reloading to
    // that, and reload reloads from the last backup without backup mode. The sections below run in
    // order, each on the tables and progress the one before left, so they cannot be moved or
    // dropped singly.
    tpccpg::LoadSettings three;
    three.scale = 3;
    tpccpg::LoadSettings backup = three;
    backup.backupMode = TRUE;
    tpccpg::LoadSettings rename = backup;
    rename.reloadObjects = TRUE;
    tpccpg::LoadSettings reload = three;
    reload.reloadObjects = TRUE;
    reload.useLastBackup = TRUE;
    const long long rows = GeneratorRows(district, 3);
    ASSERT_EQ(rows, 30);
    // A row the generator cannot make at this scale. While it is there, the table was left alone;
    // once the table is replaced, it is gone.
    pg.Exec("INSERT INTO C_District (d_id, d_w_id) VALUES (99, 99)");

    {
        SCOPED_TRACE("backup mode, no backup yet, cancelled: the table stays as it was");
        const AloneRun run = RunAlone(db.Name(), 402, backup, true);
        ASSERT_EQ(run.result.execute.size(), 1u);
        EXPECT_FALSE(run.result.execute[0]);
        // One row with d_id 99, the marker alone.
        EXPECT_EQ(pg.Text("SELECT count(*) || ':' || max(d_id) FROM C_District"), "1:99");
        EXPECT_FALSE(pg.TableExists("C_District_BAK"));
        EXPECT_EQ(pg.Number("SELECT count(*) FROM kx_load_progress_10 WHERE tablename = 'C_District_BAK'"), 0);
    }
    {
        SCOPED_TRACE("backup mode, stopped once the backup is complete: the table stays, so does the backup");
        tpccpg::User user(db.Name());
        CXact* job = user.Job(402);
        tpccpg::SetUpLoad(*job, 1, 1, backup);
        job->SetBenchmark(user.m_pBenchmark);
        job->SetDriver(&user.m_Driver);
        // The steps are called by hand to stop at a point a normal run passes: Execute has filled
        // the backup, and the cancel comes before PostBenchmark, so the table is not made from it.
        ASSERT_TRUE(job->PreBenchmark() && job->PreIteration() && job->Execute()) << user.m_Errors.Dump();
        job->RequestCancel();
        job->PostBenchmark();
        EXPECT_EQ(pg.Text("SELECT count(*) || ':' || max(d_id) FROM C_District"), "1:99");
        EXPECT_EQ(pg.Number("SELECT count(*) FROM C_District_BAK"), rows);
        // The complete backup is still there, so this load makes the table from it. The marker
        // must go, or the count would be 31.
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, backup));
        CheckComplete(pg, district, rows, 3);
    }
    {
        SCOPED_TRACE("backup mode, no backup yet: load the backup, make the table from it");
        pg.Exec("DROP TABLE C_District_BAK");
        pg.Exec("INSERT INTO C_District (d_id, d_w_id) VALUES (99, 99)");
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, backup));
        CheckComplete(pg, district, rows, 3);
        EXPECT_EQ(pg.Number("SELECT count(*) FROM C_District_BAK"), rows);
    }
    {
        SCOPED_TRACE("backup mode, backup there: restore the table, generate nothing");
        // Ten rows are taken from the table and a marker is put into the backup. Only a copy of
        // the backup can give 31 rows; generating would give 30 without the marker.
        pg.Exec("DELETE FROM C_District WHERE d_w_id = 2");
        pg.Exec("INSERT INTO C_District_BAK (d_id, d_w_id) VALUES (98, 98)");
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, backup));
        EXPECT_EQ(pg.Number("SELECT count(*) FROM C_District"), rows + 1);
        EXPECT_EQ(pg.Number("SELECT count(*) FROM C_District_BAK"), rows + 1);
        // Both markers are removed, since the following sections expect 30 rows again.
        pg.Exec("DELETE FROM C_District WHERE d_w_id = 98");
        pg.Exec("DELETE FROM C_District_BAK WHERE d_w_id = 98");
    }
    {
        SCOPED_TRACE("a restore that fails is a failed load");
        tpccpg::User user(db.Name());
        CXact* job = user.Job(402);
        tpccpg::SetUpLoad(*job, 1, 1, backup);
        job->SetBenchmark(user.m_pBenchmark);
        job->SetDriver(&user.m_Driver);
        ASSERT_TRUE(job->PreBenchmark());
        // Moved away only after PreBenchmark has run with the backup in place, so the restore
        // itself fails in Execute.
        pg.Exec("ALTER TABLE C_District_BAK RENAME TO C_District_Away");
        ASSERT_TRUE(job->PreIteration());
        EXPECT_FALSE(job->Execute());
        EXPECT_TRUE(user.m_Errors.Contains(L"Failed to restore backup of table C_District"));
        job->PostBenchmark();
        // Put back so that the next load can restore from it, showing that the failure was not
        // lasting.
        pg.Exec("ALTER TABLE C_District_Away RENAME TO C_District_BAK");
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 1, backup));
        CheckComplete(pg, district, rows, 3);
    }
    {
        SCOPED_TRACE("backup mode with reload, no backup: the table and its progress become the backup");
        tpccpg::User user(db.Name());
        ASSERT_TRUE(user.Run(502));
        CreateTable(db.Name(), district);
        // A plain load first, so that there is a full table with progress to turn into the backup.
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, three));
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, rename));
        CheckComplete(pg, district, rows, 3);
        EXPECT_EQ(pg.Number("SELECT count(*) FROM C_District_BAK"), rows);
        // The progress is now recorded under the backup's name, so it moved with the rows.
        EXPECT_EQ(RecordedRows(pg, "C_District_BAK"), rows);
    }
    {
        SCOPED_TRACE("reload without backup mode: the backup and its progress become the table");
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, reload));
        CheckComplete(pg, district, rows, 3);
        // The backup was renamed, not copied, so its old name must be gone.
        EXPECT_FALSE(pg.TableExists("C_District_BAK"));
        EXPECT_EQ(RecordedRows(pg, "C_District"), rows);
    }
    {
        SCOPED_TRACE("backup mode with reload, cancelled: the backup is the table again, with its progress");
        RunAlone(db.Name(), 402, rename, true);
        CheckComplete(pg, district, rows, 3);
        EXPECT_FALSE(pg.TableExists("C_District_BAK"));
        EXPECT_EQ(RecordedRows(pg, "C_District"), rows);
    }
    {
        SCOPED_TRACE("reload without a backup: the table stays");
        const AloneRun run = RunAlone(db.Name(), 402, reload, false);
        // The section before left no backup, so the change of name fails and the load with it,
        // before the table is touched.
        EXPECT_FALSE(run.result.AllSucceeded(1));
        EXPECT_TRUE(run.user->m_Errors.Contains(L"Failed to change from backup name for table C_District"));
        CheckComplete(pg, district, rows, 3);
    }
}

// A table emptied or dropped and created again is loaded in full, although
// the progress of its earlier load is still recorded.
TEST(TPCCPgLoad, EmptiedTableIsLoadedAgain)
{
    tpccpg::BlockSize blocks(4);
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    CreateTable(db.Name(), 1);
    tpccpg::LoadSettings three;
    three.scale = 3;
    ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, three));
    // Empties the table but leaves the progress at 30 rows; a load going by the record alone would
    // find nothing to do.
    pg.Exec("TRUNCATE TABLE C_District");
    ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 3, three));
    CheckComplete(pg, 1, 30, 3);
}

// The sets of a load meet on the version the last set prepares for it. Set
// 1 reads just before the last set deletes the records of an earlier,
// cancelled load (the table is empty) and reads again after; then it holds
// its first block, rows not committed, until the last set has claimed once
// more (which waits with its own first block until set 1 has one). Set 1
// must neither join the earlier load's version nor lose its block to the
// last set.
TEST(TPCCPgLoad, SetsJoinOnlyTheVersionPreparedForTheirLoad)
{
    const int district = 1;
    tpccpg::BlockSize blocks(4);
    tpccpg::LoadSettings three;
    three.scale = 3;
    const struct {
        const char* name;
        bool rowsCommitted;
    } earlier[] = {
        {"cancelled before set 1 joined", false},
        {"cancelled once each set committed a block, the table made again", true},
    };
    for (const auto& e : earlier) {
        SCOPED_TRACE(e.name);
        tpccpg::TestDatabase db;
        tpccpg::Pg pg(db.Name());
        CreateTable(db.Name(), district);
        const auto cancelled = tpccpg::LoadSets(db.Name(), 402, 2, three, [&](int, tpccpg::User& user, CXact& job) {
            if (!e.rowsCommitted) {
                job.RequestCancel();
                return;
            }
            int claims = 0;
            // The hook sees a statement before it runs and again after, told apart by executed. A
            // set's second executed claim comes after its first block is committed, so cancelling
            // there leaves one block of 4 rows from each set.
            user.m_Driver.m_Hook = [&job, claims](const std::string& sql, bool executed) mutable {
                if (executed && Has(sql, "FOR UPDATE") && ++claims == 2)
                    job.RequestCancel();
            };
        });
        EXPECT_EQ(cancelled.size(), 2u);
        if (e.rowsCommitted) {
            // Two sets with one block of 4 rows each.
            EXPECT_EQ(pg.Number("SELECT count(*) FROM C_District"), 8);
            tpccpg::User user(db.Name());
            // Makes the table anew, while the progress of the cancelled load stays recorded.
            ASSERT_TRUE(user.Run(502) && user.Run(102)) << user.m_Errors.Dump();
        }
        const std::string earlierVersion =
            pg.Text("SELECT max(version) FROM kx_load_progress_10 WHERE tablename = 'C_District'");
        // Without records of the cancelled load there would be no old version to join by mistake,
        // and the test would show nothing.
        ASSERT_NE(earlierVersion, "<null>");
        // Another table loaded since keeps the highest version above the
        // earlier load's, as when every table is loaded.
        CreateTable(db.Name(), 0);
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 401, 1));

        Meeting meeting;
        tpccpg::Pg probe(db.Name());
        const auto earlierRecords = [&] {
            return probe.Number("SELECT count(*) FROM kx_load_progress_10 WHERE tablename = 'C_District' "
                                "AND version = " + earlierVersion);
        };
        // Set 1 is held from its first claim until the last set has claimed
        // again; the last set's first block is held until set 1 has a block.
        ProgressHold holdSet1(db.Name()), holdLastSet(db.Name());
        // -1 until set 1 has claimed, then the number of claims the last set had made by that
        // time. Atomic, since the two hooks run at the same time.
        std::atomic<int> lastClaimsBeforeSet1(-1);
        std::string set1Total = "<not read>";
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, 2, three, [&](int set, tpccpg::User& user, CXact&) {
            bool claimed = false;
            if (set == 1)
                user.m_Driver.m_Hook = [&, claimed](const std::string& sql, bool executed) mutable {
                    // Set 1 has just read the version of the last set. The first time, it pauses
                    // here until the earlier records are deleted, so that it holds an outdated
                    // answer.
                    if (executed && Has(sql, "MAX(VERSION)") && Has(sql, "SETNUMBER = 2") && !meeting.Count("read")) {
                        meeting.Reach("read");
                        EXPECT_TRUE(WaitUntil([&] { return earlierRecords() == 0; }));
                    }
                    // Locked before the first claim runs, so that the progress update after it is
                    // sure to wait.
                    if (!executed && Has(sql, "FOR UPDATE") && !claimed && holdSet1.Take(1))
                        meeting.Reach("held");
                    if (executed && Has(sql, "FOR UPDATE") && !claimed) {
                        claimed = true;
                        // Stored before the last set is let go; otherwise its next claim could
                        // come while the number is still -1 and would not count.
                        lastClaimsBeforeSet1 = meeting.Count("last set's claim");
                        meeting.Reach("set 1 claimed");
                        holdLastSet.Release();
                    }
                };
            else
                user.m_Driver.m_Hook = [&, claimed](const std::string& sql, bool executed) mutable {
                    // The last set looks at the table before it deletes the old records, so
                    // stopping it here lets set 1 read them first.
                    if (!executed && Has(sql, "FROM C_District") && !meeting.Count("table read")) {
                        meeting.Reach("table read");
                        EXPECT_TRUE(meeting.WaitFor("read"));
                    }
                    // Its first block waits until set 1 has a block too.
                    if (!executed && Has(sql, "FOR UPDATE") && !claimed && holdLastSet.Take(2))
                        meeting.Reach("last set waited");
                    claimed = claimed || (executed && Has(sql, "FOR UPDATE"));
                    // Recognises a claim by its condition on the block status. If the last set had
                    // claimed once when set 1 got its block, the number stored is 1, and the
                    // second claim releases set 1.
                    if (executed && Has(sql, "BLOCK_STATUS <> '1'")) {
                        meeting.Reach("last set's claim");
                        const int before = lastClaimsBeforeSet1;
                        if (before >= 0 && meeting.Count("last set's claim") > before && !meeting.Count("released")) {
                            meeting.Reach("released");
                            set1Total = holdSet1.TotalThenRelease();
                        }
                    }
                };
        }));
        // The total was read under the lock, so 0 shows that the last set claimed again while set
        // 1's block had no committed rows.
        EXPECT_EQ(set1Total, "0") << "set 1's block had rows committed while the last set claimed";
        // The hooks go by parts of the SQL text. These counts show that the meetings took place;
        // with changed texts the load could succeed without the intended overlap.
        EXPECT_EQ(meeting.Count("read"), 1);
        EXPECT_EQ(meeting.Count("held"), 1);
        EXPECT_EQ(meeting.Count("released"), 1);
        CheckComplete(pg, district, 30, 3);
    }
}

// Many short parallel loads of a small table, some after a cancelled load:
// every row once, every time.
TEST(TPCCPgLoad, ShortParallelLoadsLoadEveryRowOnce)
{
    const int district = 1;
    tpccpg::BlockSize blocks(3);
    tpccpg::TestDatabase db;
    tpccpg::Pg pg(db.Name());
    CreateTable(db.Name(), district);
    tpccpg::LoadSettings two;
    two.scale = 2;
    for (int round = 0; round < 12 && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Two, three and four sets in turn, for seven blocks of at most 3 rows.
        const int sets = 2 + round % 3;
        pg.Exec("TRUNCATE TABLE C_District");
        // Rounds 3, 7 and 11 come after a cancelled load, with two, three and four sets, so each
        // number of sets meets leftover progress once.
        if (round % 4 == 3)
            tpccpg::LoadSets(db.Name(), 402, sets, two, [](int, tpccpg::User&, CXact& job) { job.RequestCancel(); });
        ASSERT_TRUE(tpccpg::ParallelLoad(db.Name(), 402, sets, two));
        CheckComplete(pg, district, 20, 2);
    }
}

int main(int argc, char** argv)
{
    // The kill test needs a load in a process of its own, and this program serves as that child
    // too. A result of 0 or more is the child's exit code; it returns before the test framework
    // starts, so the child runs no tests.
    const int child = kxpgplugin::LoadChildMain<tpccpg::User>(argc, argv);
    if (child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
