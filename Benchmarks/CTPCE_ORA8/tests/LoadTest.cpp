// The loaders on the scripted client: blocks claimed from the progress
// tables, rows copied from the data set into array inserts of the configured
// size, each committed by its progress update; child rows in their parents'
// transactions; rows derived from trades; the holding loader; the
// refreshes that reload through a loader.
#include "TPCEOraTestSupport.h"

#include "CDS_TPCE.h"
#include "KXC_LoadTable.h"
#include "KXConfig.h"
#include "KXLoadProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

namespace {

// kClaim and kLoadedRows are regular expressions for si::OnMatch, hence the leading ^. kUpsert and
// kProgress are plain prefixes that the tests compare with rfind(..., 0); a ^ in them would be
// taken as a character and match nothing.
const char kClaim[] = "^DECLARE v_version NUMBER;";
const char kUpsert[] = "DECLARE v_count NUMBER; BEGIN";
const char kProgress[] = "MERGE INTO KX_LOAD_PROGRESS_";
const char kLoadedRows[] = "^SELECT TABLENAME,   SUM";

// Builds the dictionary query with which the code under test looks for a table. Scripting one row
// for it makes the table exist; a test that leaves it out makes the table missing, as
// HoldingBackupsByTable does for E_HOLDING_BAK.
std::string Exists(const std::string& table)
{
    return "SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = '" + table + "'";
}

// Formats a date the way the loaders bind it, for example 07/03/2005. That is ten characters and
// the terminating null, which fit in the 12 bytes.
std::string Day(const kxDateTime& date)
{
    char text[12];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.GetMonth(), date.GetDay(), date.GetYear());
    return text;
}

// One progress update: the block's rows and the running total, committed.
struct Progress {
    // rows counts within the block from its start and is not the size of the last batch: 102 rows
    // sent as 100 and 2 give {1, 100, 100} and then {1, 102, 102}.
    long long block, rows, total;
    bool operator==(const Progress& o) const { return block == o.block && rows == o.rows && total == o.total; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Progress. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Progress& p, std::ostream* os) { *os << "{" << p.block << ", " << p.rows << ", " << p.total << "}"; }

// Common ground for the load tests. A test scripts the client's answers first, runs a job with
// Load, and then reads what was sent from the journal through helpers such as Inserts, Updates and
// TableStatements. A test that runs a second load calls si::Reset in between, so that the journal
// holds one load, and then has to script its answers again.
class TPCEOraLoad : public tpceora::PluginTest {
protected:
    void SetUp() override
    {
        tpceora::PluginTest::SetUp();
        // The block size is a static of CLoadBlock and outlives the test, so the old value is kept
        // for TearDown to put back.
        m_nBlockSize = CLoadBlock::m_nBlockSize;
        CLoadBlock::SetBlockSize(100);
        // The process id in the name keeps test processes that run side by side from sharing a
        // settings file. A file left behind under the same id is removed before use, since an old
        // RowsPerCommit in it would change the batch sizes.
        m_szConfig = "/tmp/tpce_ora_load_" + std::to_string(getpid()) + ".conf";
        std::remove(m_szConfig.c_str());
        KXGetConfig()->SetProfile(KXString(m_szConfig.c_str()));
        Script();
    }
    void TearDown() override
    {
        // The jobs go first, while the base fixture they ran with is still set up.
        m_jobs.clear();
        CLoadBlock::SetBlockSize(m_nBlockSize);
        KXGetConfig()->SetProfile(KXString());
        std::remove(m_szConfig.c_str());
        tpceora::PluginTest::TearDown();
    }

    // The progress tables exist, and no other load runs (every user lock
    // is free).
    static void Script()
    {
        // Called from SetUp, and again by the tests after si::Reset, which drops the scripted
        // answers along with the journal.
        UserLocksFree();
        si::On(Exists("KX_LOAD_PROGRESS_15")).Rows({{1}});
        si::On(Exists("KX_LOAD_BLOCKS_15")).Rows({{1}});
    }
    static void Claim(int block, int version = 1, int set = 1, int rows = 0, double total = 0)
    {
        // Answers one claim and is then used up, so several calls script several blocks in turn.
        // rows and total are what earlier runs are said to have loaded: 0 means a fresh block,
        // while 17280 for both describes a finished holding load.
        si::OnMatch(kClaim)
            .Once()
            .Out(":block_id", block)
            .Out(":version", version)
            .Out(":setnumber", set)
            .Out(":rows", rows)
            .Out(":totalrows", total);
    }
    // A block id of 0 tells the loader to stop. This answer has no Once and serves every later
    // claim, so it must be scripted after the Claim calls; placed first it would be used instead
    // of them.
    static void NoMoreBlocks() { si::OnMatch(kClaim).Out(":block_id", 0); }
    // Goes into the settings file and not into the scripted client, so the value survives
    // si::Reset and holds until the test ends or writes another.
    static void RowsPerCommit(int rows) { KXGetConfig()->WriteProfileInt(L"Settings", L"RowsPerCommit", rows); }

    // A job of the class, kept until the test ends.
    CXact& Loader(const wxString& className)
    {
        // The vector owns the jobs through pointers, so a reference returned earlier stays valid
        // when a later call makes the vector grow.
        m_jobs.push_back(Job(className));
        return *m_jobs.back();
    }

    // One cycle of the job as set 1 of 1 at the scale; Execute's result.
    BOOL Load(CXact& job, double scale, BOOL backupMode = FALSE, BOOL reload = FALSE, BOOL useLast = FALSE)
    {
        // Every switch is set on each call, so a job that is run twice carries nothing over from
        // its first run.
        job.m_dScale = scale;
        job.m_bBackupMode = backupMode;
        job.m_bReloadObjects = reload;
        job.m_bUseLastBackup = useLast;
        job.m_nXactSetNumber = 1;
        job.m_nXactSetCount = 1;
        m_Result = kxtest::RunJobCycle(job, driver.get(), benchmark.get(), 1);
        // A cycle that did not come to exactly one Execute counts as a failure, which also keeps
        // execute[0] from being read when the list is empty.
        return m_Result.execute.size() == 1 && m_Result.execute[0];
    }
    BOOL Load(const wxString& className, double scale, BOOL backupMode = FALSE)
    {
        return Load(Loader(className), scale, backupMode);
    }

    // The array inserts into table, in order.
    static std::vector<si::Call> Inserts(const std::string& table)
    {
        std::vector<si::Call> calls;
        // The parenthesis belongs to the prefix: with it, E_HOLDING does not pick up the inserts
        // into E_HOLDING_HISTORY or E_HOLDING_BAK.
        for (const si::Call& call : Executes())
            if (call.sql.rfind("INSERT INTO " + table + "(", 0) == 0)
                calls.push_back(call);
        return calls;
    }
    // One entry per array insert, holding its number of rows; a result of {100, 2} means two
    // executions for 102 rows.
    static std::vector<ub4> Sizes(const std::string& table)
    {
        std::vector<ub4> sizes;
        for (const si::Call& call : Inserts(table))
            sizes.push_back(call.iters);
        return sizes;
    }
    static ub4 Sum(const std::vector<ub4>& sizes)
    {
        ub4 sum = 0;
        for (ub4 n : sizes)
            sum += n;
        return sum;
    }
    // The progress updates: block, rows and total written by one execution
    // that commits them.
    static std::vector<Progress> Updates()
    {
        // Collects the updates and checks their shape on the way, so each test that calls this
        // also checks that progress is written as three rows and committed by the same execution.
        std::vector<Progress> updates;
        for (const si::Call& call : Executes()) {
            if (call.sql.rfind(kProgress, 0) != 0)
                continue;
            EXPECT_EQ(call.iters, 3u);
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
            // The expectation above does not stop the function, and an update with fewer rows
            // would leave no bound value to read below.
            if (call.iters != 3)
                continue;
            // The three rows of one execution are three properties of the load, told apart by
            // their position: the block, the rows done in it and the running total.
            auto value = [&](size_t row) { return std::stoll(call.Bound(row, ":prop_value")->value.AsText()); };
            updates.push_back({value(0), value(1), value(2)});
        }
        return updates;
    }
    // Statements on the TPC-E tables: creations, renames, drops, truncates
    // and inserts (without their columns).
    static std::vector<std::string> TableStatements()
    {
        std::vector<std::string> texts;
        for (const si::Call& call : Executes()) {
            const std::string& s = call.sql;
            // The match is exact in case, so the lower-case alter is intended. The E_ in the
            // prefixes leaves out the statements on the KX_ progress and property tables.
            for (const char* start : {"CREATE TABLE E_", "DROP TABLE E_", "alter TABLE E_", "TRUNCATE TABLE E_"})
                if (s.rfind(start, 0) == 0)
                    texts.push_back(s);
            // Neighbouring inserts into one table become one entry, so the expected lists do not
            // depend on the number of batches. Only neighbours are joined: a load that alternates
            // between parent and child adds an entry at each change of table.
            if (s.rfind("INSERT INTO E_", 0) == 0 && (texts.empty() || texts.back() != s.substr(0, s.find('('))))
                texts.push_back(s.substr(0, s.find('(')));
        }
        return texts;
    }
    static std::string Text(const si::Call& call, size_t row, const char* name)
    {
        // A name that was not bound gives a text no row contains, so the comparison fails with a
        // readable message instead of following a null pointer.
        const si::BoundValue* v = call.Bound(row, name);
        return v ? v->value.AsText() : "<unbound>";
    }
    static double Real(const si::Call& call, size_t row, const char* name)
    {
        // Here and in Int a missing value reads as -1, so these helpers suit columns whose
        // expected values are not negative.
        const si::BoundValue* v = call.Bound(row, name);
        return v ? v->value.AsFloat() : -1;
    }
    static long long Int(const si::Call& call, size_t row, const char* name)
    {
        const si::BoundValue* v = call.Bound(row, name);
        return v ? v->value.AsInt() : -1;
    }

    // Kept after Load so that a test can also check the later phases of the cycle, such as
    // postBenchmark.
    kxtest::JobCycleResult m_Result;

private:
    std::vector<std::unique_ptr<CXact>> m_jobs;
    int m_nBlockSize = 0;
    std::string m_szConfig;
};

}  // namespace

// ---------------------------------------------------------------------------
// Row loaders

TEST_F(TPCEOraLoad, RowLoadersSendBatchesEachCommittedWithItsProgress)
{
    // With the fixture's block size of 100 the 102 rows would need a second block, and only one is
    // handed out.
    CLoadBlock::SetBlockSize(1000);
    Claim(1);
    NoMoreBlocks();
    // 102 industries with the default 100 rows per commit.
    ASSERT_TRUE(Load(L"CXact_Load_E_INDUSTRY_ORA8", 1)) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Sizes("E_INDUSTRY"), (std::vector<ub4>{100, 2}));
    // Both updates name block 1: a block may take several batches, and its row count grows with
    // each.
    EXPECT_EQ(Updates(), (std::vector<Progress>{{1, 100, 100}, {1, 102, 102}}));
    const std::vector<si::Call> inserts = Inserts("E_INDUSTRY");
    EXPECT_EQ(inserts[0].sql, "INSERT INTO E_INDUSTRY(IN_ID, IN_NAME, IN_SC_ID) VALUES (:in_id, :in_name, :in_sc_id)");
    for (const si::Call& insert : inserts) {
        // Committed by the progress update after them.
        EXPECT_EQ(insert.mode, static_cast<ub4>(OCI_DEFAULT));
        EXPECT_EQ(insert.tx, si::TxState::Committed);
    }
    // Row 1 of the second insert is row 101 counted from 0, as the first insert took 100. It is
    // the last of the 102 industries, so a batch that dropped or repeated a row at the border
    // would show here.
    EXPECT_EQ(Text(inserts[1], 1, ":in_id"), szIndustryIDs[101][0]);
    EXPECT_EQ(Text(inserts[1], 1, ":in_name"), szIndustryIDs[101][1]);

    // A fixed table within one block goes in one insert when the rows per
    // commit allow.
    si::Reset();
    // The reset took the fixture's answers with it; without this call the progress tables would
    // look missing.
    Script();
    RowsPerCommit(1000);
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(L"CXact_Load_E_CHARGE_ORA8", 1)) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Sizes("E_CHARGE"), (std::vector<ub4>{15}));
    // Index 14 is the last of the 15 charges.
    EXPECT_EQ(Real(Inserts("E_CHARGE")[0], 14, ":ch_chrg"), fCharges[14]);
}

// Rows per commit: 100 unless set, at most 1000, and 100 for a setting
// below 1.
TEST_F(TPCEOraLoad, RowsPerCommitSetting)
{
    // One block holds all 102 rows, so the sizes of the inserts depend on the setting alone: with
    // 40 per commit they are 40, 40 and the remaining 22.
    CLoadBlock::SetBlockSize(1000);
    const struct {
        int setting;        // 0 with absent: none
        bool absent;
        std::vector<ub4> sizes;
    } cases[] = {
        {0, true, {100, 2}}, {0, false, {100, 2}}, {-3, false, {100, 2}}, {5000, false, {102}}, {1000, false, {102}},
        {40, false, {40, 40, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        si::Reset();
        Script();
        // The case without a setting has to come first in the list. The settings file is kept
        // between the cases, so after any other case a value would already be there.
        if (!c.absent)
            RowsPerCommit(c.setting);
        Claim(1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(L"CXact_Load_E_INDUSTRY_ORA8", 1)) << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(Sizes("E_INDUSTRY"), c.sizes);
    }
}

// Every field as the loader binds it: numbers as they are, trade ids as
// doubles, dates as month/day/year, flags as one character.
TEST_F(TPCEOraLoad, RowsAsTheyAreBound)
{
    // The expected values are made here again by a data set of the test's own. The generators give
    // the same row for the same key, so bound row i is compared with the row of key i + 1.
    const double scale = 0.001;
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(L"CXact_Load_E_TRADE_ORA8", scale)) << ::testing::PrintToString(errors.Messages());
    const std::vector<si::Call> inserts = Inserts("E_TRADE");
    // One block of 100 keys is handed out, and the default commit size takes it in a single
    // insert, which is why inserts[0] alone is compared below.
    ASSERT_EQ(Sum(Sizes("E_TRADE")), 100u);
    CDS_TPCE data;
    data.SetBenchmarkScale(scale);
    int cash = 0, lifo = 0;
    for (size_t i = 0; i < inserts[0].binds.size(); ++i) {
        E_TRADE_ROW row;
        ASSERT_TRUE(data.Get<CTB_E_TRADE>()->Generate(static_cast<__int64>(i) + 1, row));
        SCOPED_TRACE(i);
        EXPECT_EQ(Real(inserts[0], i, ":t_id"), static_cast<double>(row.T_ID));
        EXPECT_EQ(Text(inserts[0], i, ":t_dts"), Day(row.T_DTS));
        EXPECT_EQ(Text(inserts[0], i, ":t_is_cash"), row.T_IS_CASH ? "Y" : "N");
        EXPECT_EQ(Text(inserts[0], i, ":t_lifo"), row.T_LIFO ? "Y" : "N");
        EXPECT_EQ(Text(inserts[0], i, ":t_s_symb"), row.T_S_SYMB);
        EXPECT_EQ(Int(inserts[0], i, ":t_qty"), row.T_QTY);
        EXPECT_EQ(Real(inserts[0], i, ":t_trade_price"), row.T_TRADE_PRICE);
        EXPECT_EQ(Text(inserts[0], i, ":t_exec_name"), row.T_EXEC_NAME);
        // Counts how often each flag is set. If all the rows had the same value, a loader that
        // bound a constant would pass the comparisons above.
        cash += row.T_IS_CASH != 0;
        lifo += row.T_LIFO != 0;
    }
    // Both values of both flags occur.
    EXPECT_GT(cash, 0);
    EXPECT_LT(cash, 100);
    EXPECT_GT(lifo, 0);
    EXPECT_LT(lifo, 100);

    // The flags of a trade type are bound as 1 and 0, unlike the Y and N of a trade, so each
    // loader's spelling is checked by itself.
    si::Reset();
    Script();
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(L"CXact_Load_E_TRADE_TYPE_ORA8", 1)) << ::testing::PrintToString(errors.Messages());
    const si::Call types = Inserts("E_TRADE_TYPE").at(0);
    ASSERT_EQ(types.binds.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        E_TRADE_TYPE_ROW row;
        ASSERT_TRUE(data.Get<CTB_E_TRADE_TYPE>()->Generate(static_cast<__int64>(i) + 1, row));
        EXPECT_EQ(Text(types, i, ":tt_id"), row.TT_ID);
        EXPECT_EQ(Text(types, i, ":tt_is_sell"), row.TT_IS_SELL ? "1" : "0");
        EXPECT_EQ(Text(types, i, ":tt_is_mrkt"), row.TT_IS_MRKT ? "1" : "0");
    }

    // A customer's tax id and birthday.
    data.SetBenchmarkScale(1);
    si::Reset();
    Script();
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(L"CXact_Load_E_CUSTOMER_ORA8", 1)) << ::testing::PrintToString(errors.Messages());
    // at() throws when no insert was sent, so the test fails there instead of reading past the end
    // of an empty vector.
    const si::Call customers = Inserts("E_CUSTOMER").at(0);
    E_CUSTOMER_ROW customer;
    ASSERT_TRUE(data.Get<CTB_E_CUSTOMER>()->Generate(7, customer));
    // Block 1 starts at customer 1, so customer 7 is row 6 of the first insert.
    EXPECT_EQ(Int(customers, 6, ":c_id"), 7);
    EXPECT_EQ(Text(customers, 6, ":c_tax_id"), CECustomer(7).GetTaxID());
    EXPECT_EQ(Text(customers, 6, ":c_dob"), Day(customer.C_DOB));
}

// A generator with more rows than a fixed table's arrays hold fails the
// load before anything is sent.
TEST_F(TPCEOraLoad, FixedArraysRefuseAnOversizedTable)
{
    class OversizedCharges : public CTB_E_CHARGE {
    public:
        using CTB_E_CHARGE::CTB_E_CHARGE;
        // One row more than the 15 that the loader's arrays hold, the smallest number that must be
        // refused.
        __int64 GetRowCount() const override { return 16; }
    };
    class ChargeSet : public PDNDataset {
    public:
        explicit ChargeSet(const CDS_TPCE* real)
        {
            // The loader finds its table by position in the data set, so the places before
            // TPCE_E_CHARGE have to be filled too. The same class serves for all of them, since
            // only the last one is used.
            for (int n = 0; n <= TPCE_E_CHARGE; ++n)
                AddTable(new OversizedCharges(real));
        }
    };
    CDS_TPCE real;
    ChargeSet charges(&real);
    PDNDataset* own = benchmark->m_pDataSet;
    // The benchmark points at a local object until the old pointer is put back below. The check in
    // between is therefore an EXPECT: an ASSERT that failed would leave the test with the
    // benchmark still pointing at a destroyed data set.
    benchmark->m_pDataSet = &charges;
    Claim(1);
    NoMoreBlocks();
    EXPECT_FALSE(Load(L"CXact_Load_E_CHARGE_ORA8", 1));
    benchmark->m_pDataSet = own;
    EXPECT_TRUE(Inserts("E_CHARGE").empty());
    EXPECT_TRUE(errors.Has("Table E_CHARGE has 16 rows, more than the 15 its loader's arrays hold."))
        << ::testing::PrintToString(errors.Messages());
}

// ---------------------------------------------------------------------------
// Parents with children

TEST_F(TPCEOraLoad, AccountsSendTheirPermissionsInTheirTransaction)
{
    const double scale = 0.01;
    // Small batches, so that the load goes through the sequence of parent, children and progress
    // several times.
    RowsPerCommit(10);
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(L"CXact_Load_E_CUSTOMER_ACCOUNT_ORA8", scale)) << ::testing::PrintToString(errors.Messages());
    // The permissions of the accounts of each batch, made here again.
    CDS_TPCE data;
    data.SetBenchmarkScale(scale);
    CTB_E_CUSTOMER_ACCOUNT& accounts = *data.Get<CTB_E_CUSTOMER_ACCOUNT>();
    const __int64 nAccounts = accounts.GetRowCount();
    // More than 20 accounts in batches of at most 10 need three batches or more, and at most 100
    // fit in the single block that is handed out.
    ASSERT_GT(nAccounts, 20);
    ASSERT_LE(nAccounts, 100);
    std::vector<E_ACCOUNT_PERMISSION_ROW> permissions;
    for (__int64 id = 1; id <= nAccounts; ++id)
        ASSERT_TRUE(accounts.MakeRow(id));
    // MakeRow adds an account's permissions to a list the generator keeps, so after the loop above
    // the list holds those of all accounts in the order of their ids.
    for (int i = 0; i < accounts.GetAccountPermissions().GetSize(); ++i)
        permissions.push_back(accounts.GetAccountPermissions().GetAt(i));

    // Parent insert, its children, its progress; in that order, batch by batch.
    size_t child = 0;
    int parents = 0;
    std::vector<std::string> order;
    for (const si::Call& call : Executes()) {
        if (call.sql.rfind("INSERT INTO E_CUSTOMER_ACCOUNT(", 0) == 0) {
            order.push_back("P");
            parents += static_cast<int>(call.iters);
            EXPECT_EQ(call.tx, si::TxState::Committed);
        } else if (call.sql.rfind("INSERT INTO E_ACCOUNT_PERMISSION(", 0) == 0) {
            // A batch may need several inserts for its children, and a run of them is noted as one
            // C.
            if (order.back() != "C")
                order.push_back("C");
            EXPECT_LE(call.iters, 10u);
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_DEFAULT));
            EXPECT_EQ(call.tx, si::TxState::Committed);
            // child runs on through all the inserts of the load, so the bound permissions must
            // equal the generated ones in number, content and order, wherever the batches end.
            for (size_t i = 0; i < call.binds.size(); ++i, ++child) {
                ASSERT_LT(child, permissions.size());
                EXPECT_EQ(Int(call, i, ":ap_ca_id"), permissions[child].nCAID);
                EXPECT_EQ(Text(call, i, ":ap_acl"), permissions[child].szACL);
                EXPECT_EQ(Text(call, i, ":ap_tax_id"), permissions[child].strTaxID);
            }
        } else if (!order.empty() && call.sql.rfind(kProgress, 0) == 0) {
            // Progress statements count only once a parent has been sent, which leaves out those
            // that prepare the load.
            order.push_back("U");
        }
    }
    EXPECT_EQ(child, permissions.size());
    EXPECT_EQ(parents, nAccounts);
    // Three batches give PCUPCUPCU, checked three letters at a time; the next check catches a
    // batch left without its progress update.
    for (size_t i = 0; i + 2 < order.size(); i += 3)
        EXPECT_EQ(order[i] + order[i + 1] + order[i + 2], "PCU") << i;
    EXPECT_EQ(order.size() % 3, 0u);
}

// A batch ends when either the lists or their items fill it. As each list here has more items than
// a batch holds, the items always fill up first and no two lists share a transaction.
TEST_F(TPCEOraLoad, ABatchOfItemsEndsItsWatchListsBatch)
{
    // At this scale every list has more than ten items.
    const double scale = 0.1;
    CDS_TPCE data;
    data.SetBenchmarkScale(scale);
    CTB_E_WATCH_LIST& generator = *data.Get<CTB_E_WATCH_LIST>();
    std::vector<ub4> expected;
    // Builds the expected item counts for keys 1 to 100, which are the whole of the one block that
    // is handed out.
    for (__int64 id = 1; id <= 100; ++id) {
        ASSERT_TRUE(generator.MakeRow(id));
        expected.push_back(static_cast<ub4>(generator.GetWatchItems().GetSize()));
        ASSERT_GT(expected.back(), 10u);
        // The generator goes on adding to the same list, so without this each count would include
        // the items of the lists before it.
        generator.GetWatchItems().RemoveAll();
    }
    RowsPerCommit(10);
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(L"CXact_Load_E_WATCH_LIST_ORA8", scale)) << ::testing::PrintToString(errors.Messages());
    // Each list goes out alone, its items in tens.
    EXPECT_EQ(Sizes("E_WATCH_LIST"), std::vector<ub4>(100, 1));
    std::vector<ub4> items;
    for (const si::Call& call : Executes()) {
        // Each parent insert opens a new count and the item inserts after it add to that count,
        // which ties the items to the list sent just before them.
        if (call.sql.rfind("INSERT INTO E_WATCH_LIST(", 0) == 0)
            items.push_back(0);
        else if (call.sql.rfind("INSERT INTO E_WATCH_ITEM(", 0) == 0) {
            // Block 1 starts at key 1 and each list is sent alone, so the number of lists seen so
            // far is also the key of the current one.
            EXPECT_EQ(Int(call, 0, ":wi_wl_id"), static_cast<long long>(items.size()));
            // An item insert is either a full ten or the rest of its list: 23 items would go as
            // 10, 10 and 3.
            EXPECT_TRUE(call.iters == 10 || items.back() + call.iters == expected.at(items.size() - 1));
            items.back() += call.iters;
        }
    }
    EXPECT_EQ(items, expected);
}

// The parent insert succeeds and only the child insert fails, so the test shows that the two stand
// or fall together and that no progress is recorded for rows that are gone.
TEST_F(TPCEOraLoad, AFailedChildInsertRollsTheBatchBack)
{
    RowsPerCommit(10);
    Claim(1);
    NoMoreBlocks();
    si::OnMatch("^INSERT INTO E_ACCOUNT_PERMISSION").Error(1653, "unable to extend table");
    EXPECT_FALSE(Load(L"CXact_Load_E_CUSTOMER_ACCOUNT_ORA8", 0.01));
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(si::Journal(si::CallKind::Rollback).size(), 1u);
    // The state is that of the parent's transaction after the load: its rows were sent without an
    // error and were then undone with those of the children.
    EXPECT_EQ(Inserts("E_CUSTOMER_ACCOUNT").at(0).tx, si::TxState::RolledBack);
    EXPECT_TRUE(errors.Has("ORA-01653"));
}

// The child table follows its parent's backup course; progress is the
// parent's only.
TEST_F(TPCEOraLoad, ChildTablesFollowTheBackupCourse)
{
    // The scripted client keeps no tables and adds up no rows, so the loaded row count that the
    // job reads back from the progress tables has to be supplied.
    si::OnMatch(kLoadedRows).Rows({{"E_WATCH_LIST_BAK", 1000000}});
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(Loader(L"CXact_Load_E_WATCH_LIST_ORA8"), 0.001, TRUE)) << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(m_Result.postBenchmark);
    // The order matters: both backups are filled before the first original is dropped, so a load
    // that fails leaves the original tables in place.
    EXPECT_EQ(TableStatements(), (std::vector<std::string>{
                                     "CREATE TABLE E_WATCH_LIST_BAK as SELECT * from E_WATCH_LIST WHERE 1 = 2",
                                     "CREATE TABLE E_WATCH_ITEM_BAK as SELECT * from E_WATCH_ITEM WHERE 1 = 2",
                                     "INSERT INTO E_WATCH_LIST_BAK",
                                     "INSERT INTO E_WATCH_ITEM_BAK",
                                     "DROP TABLE E_WATCH_LIST",
                                     "CREATE TABLE E_WATCH_LIST AS SELECT * from E_WATCH_LIST_BAK",
                                     "DROP TABLE E_WATCH_ITEM",
                                     "CREATE TABLE E_WATCH_ITEM AS SELECT * from E_WATCH_ITEM_BAK",
                                 }));
    for (const si::Call& call : Executes())
        if ((call.sql.rfind(kUpsert, 0) == 0 || call.sql.rfind(kProgress, 0) == 0) && call.Bound(0, ":tname")) {
            // Progress is kept under the parent's backup table alone. The child has no count of
            // its own, since its rows are committed together with the parent's.
            EXPECT_EQ(Text(call, 0, ":tname"), "E_WATCH_LIST_BAK");
        }

    // With both backups there, both tables are restored and nothing is loaded.
    si::Reset();
    Script();
    si::On(Exists("E_WATCH_LIST_BAK")).Rows({{1}});
    EXPECT_TRUE(Load(Loader(L"CXact_Load_E_WATCH_LIST_ORA8"), 0.001, TRUE));
    // No block is scripted for this run, and the list has no insert: the tables are made from the
    // backups alone.
    EXPECT_EQ(TableStatements(), (std::vector<std::string>{
                                     "DROP TABLE E_WATCH_LIST",
                                     "CREATE TABLE E_WATCH_LIST AS SELECT * from E_WATCH_LIST_BAK",
                                     "DROP TABLE E_WATCH_ITEM",
                                     "CREATE TABLE E_WATCH_ITEM AS SELECT * from E_WATCH_ITEM_BAK",
                                 }));
}

TEST_F(TPCEOraLoad, TradeRequestsAreOnlyRestored)
{
    // Outside backup mode the job succeeds and sends nothing to the table, so an empty
    // E_TRADE_REQUEST is the expected result and not a failed load.
    EXPECT_TRUE(Load(L"CXact_Load_E_TRADE_REQUEST_ORA8", 1));
    EXPECT_TRUE(TableStatements().empty());

    // With a backup present the job recreates the table from it. The error is set on that CREATE,
    // and it must come out as a failed job and a message that names the table.
    si::On(Exists("E_TRADE_REQUEST_BAK")).Rows({{1}});
    si::OnMatch("^CREATE TABLE E_TRADE_REQUEST AS SELECT").Error(1652, "unable to extend temp segment");
    EXPECT_FALSE(Load(L"CXact_Load_E_TRADE_REQUEST_ORA8", 1, TRUE));
    EXPECT_TRUE(errors.Has("Failed to restore backup of table E_TRADE_REQUEST"));
}

// ---------------------------------------------------------------------------
// Rows from trades

TEST_F(TPCEOraLoad, CashTransactionsOfTheCashTrades)
{
    const double scale = 0.001;
    Claim(1);
    NoMoreBlocks();
    CXact& job = Loader(L"CXact_Load_E_CASH_TRANSACTION_ORA8");
    ASSERT_TRUE(Load(job, scale)) << ::testing::PrintToString(errors.Messages());
    std::vector<__int64> cash;
    // Works out from the trades themselves which of the keys 1 to 100 are cash trades; the loader
    // has to write a row for these and skip the others.
    for (__int64 id = 1; id <= 100; ++id) {
        CETrade trade;
        trade.SetTradeID(id, scale);
        if (trade.GetIsCash())
            cash.push_back(id);
    }
    // Both kinds must occur: if every trade were a cash trade, the count of trades and the count
    // of rows would be equal and the checks below could not tell them apart.
    ASSERT_FALSE(cash.empty());
    ASSERT_LT(cash.size(), 100u);
    // The job counts the rows it wrote, not the trades.
    EXPECT_EQ(dynamic_cast<CKXC_LoadTableBase&>(job).m_nRows, static_cast<__int64>(cash.size()));
    const std::vector<si::Call> inserts = Inserts("E_CASH_TRANSACTION");
    ASSERT_EQ(inserts.size(), 1u);
    // The row count comes out below the 100 keys of the block, as the skipped trades leave no gap
    // in the array.
    ASSERT_EQ(inserts[0].iters, cash.size());
    // The block counts trades, the total rows.
    EXPECT_EQ(Updates(), (std::vector<Progress>{{1, 100, static_cast<long long>(cash.size())}}));
    CETrade first;
    first.SetTradeID(cash[0], scale);
    // CT_NAME has room for 100 characters, and the extra byte holds the terminating null.
    char name[101];
    const std::string symbol = first.GetSymb();
    std::snprintf(name, sizeof name, "%s %d shares of %s", first.GetTradeTypeName().c_str(), first.GetQty(),
                  symbol.c_str());
    EXPECT_EQ(Real(inserts[0], 0, ":ct_t_id"), static_cast<double>(cash[0]));
    EXPECT_EQ(Text(inserts[0], 0, ":ct_name"), name);
    EXPECT_EQ(Real(inserts[0], 0, ":ct_amt"), first.GetTotalPrice());
    EXPECT_EQ(Text(inserts[0], 0, ":ct_dts"), Day(first.GetCompletedDateTime()));
}

// A trade's status rows are never split between two inserts, whatever the
// rows per commit.
TEST_F(TPCEOraLoad, TradeHistoryKeepsATradesRowsTogether)
{
    // The second size is smaller than the three rows some trades have, which is the case where a
    // plain limit would split a trade.
    for (int rowsPerCommit : {10, 2}) {
        SCOPED_TRACE(rowsPerCommit);
        si::Reset();
        Script();
        RowsPerCommit(rowsPerCommit);
        Claim(1);
        NoMoreBlocks();
        CXact& job = Loader(L"CXact_Load_E_TRADE_HISTORY_ORA8");
        ASSERT_TRUE(Load(job, 0.001)) << ::testing::PrintToString(errors.Messages());
        std::map<long long, std::string> statuses;
        std::map<long long, size_t> insertOf;
        size_t n = 0, rows = 0;
        for (const si::Call& call : Inserts("E_TRADE_HISTORY")) {
            EXPECT_GE(call.iters, 2u);
            // The upper bound is 10 in the first pass and 3 in the second, where a three-row trade
            // goes out whole although only 2 rows are asked for. With 10, three trades of three
            // rows make a batch of 9, because a fourth would bring it to 12.
            EXPECT_LE(call.iters, static_cast<ub4>(std::max(rowsPerCommit, 3)));
            for (size_t i = 0; i < call.binds.size(); ++i, ++rows) {
                const long long trade = static_cast<long long>(Real(call, i, ":th_t_id"));
                // n numbers the inserts. A trade that was seen before must have been seen in this
                // same insert, otherwise its rows were split.
                if (insertOf.count(trade)) {
                    EXPECT_EQ(insertOf[trade], n) << trade;
                }
                insertOf[trade] = n;
                // Joined in the order of arrival, so the text also checks the order of a trade's
                // statuses.
                statuses[trade] += Text(call, i, ":th_st_id") + " ";
            }
            ++n;
        }
        EXPECT_EQ(insertOf.size(), 100u);
        // Trades 1 to 60 and trade 100 have two rows each, which makes 122, and the other 39 make
        // 117: 239 rows from 100 trades.
        EXPECT_EQ(rows, 61u * 2 + 39u * 3);     // trades 61..99 have three rows
        EXPECT_EQ(static_cast<size_t>(dynamic_cast<CKXC_LoadTableBase&>(job).m_nRows), rows);
        // Trades 60 and 61 lie on either side of the change from two rows to three, where the
        // pending status comes in.
        EXPECT_EQ(statuses[60], "SBMT CMPT ");
        EXPECT_EQ(statuses[61], "PNDG SBMT CMPT ");
        EXPECT_EQ(Updates().back(), (Progress{1, 100, static_cast<long long>(rows)}));
    }
}

// ---------------------------------------------------------------------------
// The holding loader

namespace {

// The holdings of the history at a scale, as the generator builds them.
struct Holdings {
    // Runs the whole history through a generator of the test's own, so the expected counts do not
    // depend on the loader.
    explicit Holdings(double scale)
    {
        data.SetBenchmarkScale(scale);
        CTB_E_HOLDING_HISTORY& history = *data.Get<CTB_E_HOLDING_HISTORY>();
        rows = history.GetRowCount();
        // The holdings are built up as the rows are made, so every row has to be made, in order
        // from the first, before they are counted.
        for (__int64 id = 1; id <= rows; ++id)
            history.MakeRow(id);
        // A holding whose quantity came down to zero still has an entry, but it is not counted for
        // the summary.
        for (const auto& entry : history.GetHoldings())
            summary += entry.second.iQTY != 0;
        holdings = history.GetHoldings().size();
    }
    CDS_TPCE data;
    __int64 rows = 0;
    size_t holdings = 0, summary = 0;
};

}  // namespace

// The history, then the holdings and their summary from the history's
// holdings: each table emptied first; the load's total recorded once all
// three are in.
TEST_F(TPCEOraLoad, HoldingHistoryThenHoldingsAndSummary)
{
    const double scale = 0.01;
    const Holdings expected(scale);
    // The history has 17,280,000 rows at scale 1, hence 172800 at 0.01 and the 17280 at 0.001 that
    // the tests below expect.
    ASSERT_EQ(expected.rows, 172800);
    // Makes sure that some holdings have a quantity of zero; without them the summary's smaller
    // count would prove nothing.
    ASSERT_GT(expected.holdings, expected.summary);
    RowsPerCommit(1000);
    Claim(1);
    NoMoreBlocks();
    CXact& job = Loader(L"CXact_Load_E_HOLDING_HISTORY_ORA8");
    ASSERT_TRUE(Load(job, scale)) << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(m_Result.AllSucceeded(1));
    EXPECT_EQ(TableStatements(), (std::vector<std::string>{
                                     "TRUNCATE TABLE E_HOLDING_HISTORY",
                                     "INSERT INTO E_HOLDING_HISTORY",
                                     "TRUNCATE TABLE E_HOLDING",
                                     "INSERT INTO E_HOLDING",
                                     "TRUNCATE TABLE E_HOLDING_SUMMARY",
                                     "INSERT INTO E_HOLDING_SUMMARY",
                                 }));
    EXPECT_EQ(Sum(Sizes("E_HOLDING_HISTORY")), 172800u);
    EXPECT_EQ(Sum(Sizes("E_HOLDING")), expected.holdings);
    EXPECT_EQ(Sum(Sizes("E_HOLDING_SUMMARY")), expected.summary);
    for (const char* table : {"E_HOLDING", "E_HOLDING_SUMMARY"})
        for (const si::Call& call : Inserts(table)) {
            // These inserts commit themselves, since no progress update follows them as it does
            // for the history.
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS)) << table;
            EXPECT_LE(call.iters, 1000u) << table;
        }
    // History progress counts rows made; the total waits for the holdings.
    const std::vector<Progress> updates = Updates();
    // 172800 rows in batches of 1000 are 172 full batches and one of 800. All updates name block
    // 1: the holding history is one block whatever the block size, as the holdings need every row
    // before them.
    ASSERT_EQ(updates.size(), 173u);
    EXPECT_EQ(updates.front(), (Progress{1, 1000, 0}));
    EXPECT_EQ(updates.back(), (Progress{1, 172800, 0}));
    // The last statement before the load lets its user lock go.
    const std::vector<si::Call> executes = Executes();
    // The checks below count back from the end, so two statements have to be there.
    ASSERT_GE(executes.size(), 2u);
    EXPECT_EQ(executes.back().sql.rfind("BEGIN :result := DBMS_LOCK.RELEASE(", 0), 0u) << executes.back().sql;
    const si::Call last = executes[executes.size() - 2];
    EXPECT_EQ(Text(last, 0, ":prop_name"), "TOTAL_LOADED_ROWS");
    EXPECT_EQ(Text(last, 0, ":prop_value"), "172800");
    EXPECT_EQ(Int(last, 0, ":set_number"), 1);
    EXPECT_EQ(last.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    // Looks for the statement that sets the recorded total to 0. With it, a run that breaks off
    // between the tables is not taken for a complete one by the next run.
    bool reset = false;
    for (const si::Call& call : Executes())
        reset = reset || call.sql == "UPDATE KX_LOAD_PROGRESS_15 SET PROP_VALUE = '0' WHERE PROP_NAME = "
                                     "'TOTAL_LOADED_ROWS' AND TABLENAME = 'E_HOLDING_HISTORY'";
    EXPECT_TRUE(reset);
    EXPECT_TRUE(job.m_Timer.HasEnded());
}

// The table exists, has a row, and the recorded total equals the 17280 keys of this scale.
// Together these tell the loader that nothing is left to do.
TEST_F(TPCEOraLoad, ACompleteHoldingLoadIsNotRepeated)
{
    si::On(Exists("E_HOLDING_HISTORY")).Rows({{1}});
    si::On("SELECT 1 FROM E_HOLDING_HISTORY WHERE ROWNUM < 2").Rows({{1}});
    si::OnMatch(kLoadedRows).Rows({{"E_HOLDING_HISTORY", 17280}});
    // A block is on offer although none should be asked for, so a loader that went on by mistake
    // would find work and be seen.
    Claim(1);
    EXPECT_TRUE(Load(L"CXact_Load_E_HOLDING_HISTORY_ORA8", 0.001)) << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(TableStatements().empty());
    // A loose limit: the checks may change by a few statements, but a load that sent the history
    // in batches of 100 would go far past it.
    EXPECT_TRUE(si::Journal(si::CallKind::Execute).size() < 20u);
    for (const si::Call& call : Executes())
        EXPECT_EQ(call.sql.find("DECLARE v_version"), std::string::npos);
}

// A holding load that did not complete starts again from its first row
// only at the scale that made the rows the tables hold: at another it is
// refused before any row, naming both.
TEST_F(TPCEOraLoad, AHoldingLoadAtAnotherScaleIsRefusedBeforeAnyRow)
{
    // The tables hold rows and the recorded count is 8640, the number of keys at scale 0.0005. The
    // recorded 500 millionths say the same, while the load asks for 0.001 and so for 17280 keys.
    si::On(Exists("E_HOLDING_HISTORY")).Rows({{1}});
    si::On("SELECT 1 FROM E_HOLDING_HISTORY WHERE ROWNUM < 2").Rows({{1}});
    si::OnMatch(kLoadedRows).Rows({{"E_HOLDING_HISTORY", 8640}});
    si::OnMatch("^SELECT VERSION, PROP_NAME, PROP_VALUE FROM KX_LOAD_PROGRESS_15 ")
        .Rows({{1, "PREPARED_AT", "2026-01-01"},
               {1, "TABLE_ROWS", "8640"},
               {1, "SCALE_MILLIONTHS", "500"},
               {1, "BLOCK_SIZE", "10000"},
               {1, "SET_COUNT", "1"}});
    // A block is available, so the refusal must come from the comparison of the scales and not
    // from a lack of work.
    Claim(1);
    NoMoreBlocks();
    EXPECT_FALSE(Load(L"CXact_Load_E_HOLDING_HISTORY_ORA8", 0.001));
    EXPECT_TRUE(errors.Has("Table E_HOLDING_HISTORY holds rows of a load that is at scale 0.0005 (8640 keys), and "
                           "this load is at scale 0.001 (17280 keys)."))
        << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(TableStatements().empty()) << ::testing::PrintToString(TableStatements());
    // A refused load must not leave its own scale in the benchmark's properties, where it would
    // describe rows that were never loaded.
    for (const si::Call& call : Executes())
        EXPECT_EQ(call.sql.find("INSERT INTO KX_PROPERTIES_15"), std::string::npos) << call.sql;
}

// A block whose history is all in (as a claim may hand out while another
// set prepares) leaves the three tables as they are.
TEST_F(TPCEOraLoad, TheHoldingBlockOfACompleteLoadIsNotLoadedAgain)
{
    // The last argument makes the difference: after a run that failed on the holdings the block
    // would show 17280 rows and a total of 0, and only the recorded total says that all three
    // tables are in.
    Claim(1, 1, 1, 17280, 17280);
    NoMoreBlocks();
    EXPECT_TRUE(Load(L"CXact_Load_E_HOLDING_HISTORY_ORA8", 0.001)) << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(TableStatements().empty()) << ::testing::PrintToString(TableStatements());
}

TEST_F(TPCEOraLoad, AFailedHoldingInsertLeavesTheLoadIncomplete)
{
    RowsPerCommit(1000);
    Claim(1);
    NoMoreBlocks();
    // The escaped parenthesis limits the error to E_HOLDING itself; without it the pattern would
    // also hit the history, and the load would fail one table too early.
    si::OnMatch("^INSERT INTO E_HOLDING\\(").Error(1653, "unable to extend table");
    EXPECT_FALSE(Load(L"CXact_Load_E_HOLDING_HISTORY_ORA8", 0.001));
    // The history had been sent in full before the holdings failed, so completeness cannot be
    // judged by its rows alone.
    EXPECT_EQ(Sum(Sizes("E_HOLDING_HISTORY")), 17280u);
    EXPECT_TRUE(Inserts("E_HOLDING_SUMMARY").empty());
    // No total: the next run loads the three tables again.
    for (const si::Call& call : Executes()) {
        // The total can be written in two ways, by itself or as the third row of a progress
        // update. Both are checked, as a value other than 0 in either would make the next run skip
        // the load.
        if (call.sql.rfind(kUpsert, 0) == 0 && Text(call, 0, ":prop_name") == "TOTAL_LOADED_ROWS") {
            EXPECT_EQ(Text(call, 0, ":prop_value"), "0");
        }
        if (call.sql.rfind(kProgress, 0) == 0) {
            EXPECT_EQ(Text(call, 2, ":prop_name"), "TOTAL_LOADED_ROWS");
            EXPECT_EQ(Text(call, 2, ":prop_value"), "0");
        }
    }
    EXPECT_TRUE(errors.Has("ORA-01653"));
}

// The benchmark's properties are written only once the run is prepared: a
// start refused by its preparation (here its run could not be published)
// leaves them as they were and loads nothing; a start that is prepared
// records them, SCALE among them.
TEST_F(TPCEOraLoad, ARefusedHoldingStartRecordsNoBenchmarkProperty)
{
    // The values written to the benchmark's properties, by name.
    const auto written = [] {
        // One execution may carry several properties, so every bound row is read; a name that is
        // written twice keeps its last value.
        std::map<std::string, std::string> values;
        for (const si::Call& call : Executes())
            if (call.sql.find("INSERT INTO KX_PROPERTIES_15") != std::string::npos)
                for (size_t row = 0; row < call.iters; ++row)
                    values[Text(call, row, ":prop_name")] = Text(call, row, ":prop_value");
        return values;
    };
    const char publish[] = "^INSERT INTO KX_LOAD_PROGRESS_15 \\(TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE\\) "
                           "SELECT TABLENAME, [0-9]+, 1, 'PREPARED_AT'";
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "prepared");
        si::Reset();
        // The recorded messages belong to the fixture and not to the scripted client, so si::Reset
        // does not clear them for the second pass.
        errors.records.clear();
        Script();
        if (refused)
            si::OnMatch(publish).Error(1, "unique constraint (KX.KX_LOAD_PROGRESS_15_PK) violated");
        Claim(1);
        NoMoreBlocks();
        EXPECT_EQ(Load(L"CXact_Load_E_HOLDING_HISTORY_ORA8", 0.001), !refused)
            << ::testing::PrintToString(errors.Messages());
        // Checks in both passes that the publishing statement was really sent. If its text
        // changed, the scripted error would no longer apply, and this points to the cause.
        bool published = false;
        for (const si::Call& call : Executes())
            published = published || std::regex_search(call.sql, std::regex(publish));
        EXPECT_TRUE(published);
        if (refused) {
            EXPECT_TRUE(errors.Has("ORA-00001")) << ::testing::PrintToString(errors.Messages());
            // The order is what counts here: publishing comes first, so its failure leaves the
            // properties and the three tables untouched.
            EXPECT_TRUE(written().empty()) << ::testing::PrintToString(written());
            EXPECT_TRUE(TableStatements().empty()) << ::testing::PrintToString(TableStatements());
        } else {
            EXPECT_EQ(written().count("SCALE"), 1u) << ::testing::PrintToString(written());
            EXPECT_EQ(Sum(Sizes("E_HOLDING_HISTORY")), 17280u);
        }
    }
}

// In backup mode only the missing backups are built and recreated from.
TEST_F(TPCEOraLoad, HoldingBackupsByTable)
{
    // Two backups are present and E_HOLDING_BAK is missing. The holdings come out of the history,
    // so filling the missing one means running the whole load again: all three backups are emptied
    // and filled, but only E_HOLDING is recreated from its backup.
    si::On(Exists("E_HOLDING_HISTORY_BAK")).Rows({{1}});
    si::On(Exists("E_HOLDING_SUMMARY_BAK")).Rows({{1}});
    RowsPerCommit(1000);
    Claim(1);
    NoMoreBlocks();
    ASSERT_TRUE(Load(Loader(L"CXact_Load_E_HOLDING_HISTORY_ORA8"), 0.001, TRUE))
        << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(m_Result.postBenchmark);
    EXPECT_EQ(TableStatements(), (std::vector<std::string>{
                                     "CREATE TABLE E_HOLDING_BAK as SELECT * from E_HOLDING WHERE 1 = 2",
                                     "TRUNCATE TABLE E_HOLDING_HISTORY_BAK",
                                     "INSERT INTO E_HOLDING_HISTORY_BAK",
                                     "TRUNCATE TABLE E_HOLDING_BAK",
                                     "INSERT INTO E_HOLDING_BAK",
                                     "TRUNCATE TABLE E_HOLDING_SUMMARY_BAK",
                                     "INSERT INTO E_HOLDING_SUMMARY_BAK",
                                     "DROP TABLE E_HOLDING",
                                     "CREATE TABLE E_HOLDING AS SELECT * from E_HOLDING_BAK",
                                 }));
}

// ---------------------------------------------------------------------------
// Refreshes that reload

// The reload takes the scale the refresh keeps, not the step's: 3 securities
// of 1305 days at 0.005 (6 at 0.01). A refresh that keeps nothing reloads
// nothing.
TEST_F(TPCEOraLoad, DailyMarketRefreshReloadsTheTableAtTheKeptScale)
{
    // The 3915 rows take four blocks of up to 1000 keys: three full ones and one of 915.
    CLoadBlock::SetBlockSize(1000);
    RowsPerCommit(1000);
    for (int block = 1; block <= 4; ++block)
        Claim(block);
    NoMoreBlocks();
    CXact& job = Loader(L"CTPCE_Refresh_E_Dialy_Market_ORA8");
    // The step's own scale is set to twice the kept one on purpose. A reload that used it would
    // send 6 times 1305, or 7830 rows, and fail the sum below.
    job.m_dScale = 0.01;
    job.m_dRefreshFromScale = 0.005;
    job.m_dRefreshToScale = 0.01;
    EXPECT_TRUE(job.Execute()) << ::testing::PrintToString(errors.Messages());
    job.PostBenchmark();
    EXPECT_EQ(TableStatements(),
              (std::vector<std::string>{"TRUNCATE TABLE E_DAILY_MARKET", "INSERT INTO E_DAILY_MARKET"}));
    EXPECT_EQ(Sum(Sizes("E_DAILY_MARKET")), 3915u);
    // The reload records no benchmark properties.
    for (const si::Call& call : Executes())
        EXPECT_EQ(call.sql.find("KX_PROPERTIES_15"), std::string::npos) << call.sql;

    si::Reset();
    // Again a block is on offer, so that the missing insert shows a decision of the refresh and
    // not a lack of blocks.
    Claim(1);
    job.m_dRefreshFromScale = 0.0;
    EXPECT_TRUE(job.Execute()) << ::testing::PrintToString(errors.Messages());
    job.PostBenchmark();
    EXPECT_EQ(TableStatements(), std::vector<std::string>{"TRUNCATE TABLE E_DAILY_MARKET"});
}

// Run by its refresh (an end fraction above 0), the E_DAILY_MARKET loader
// starts the block counter again, marks every recorded block taken over and
// complete, and records no benchmark properties; run by the core it does
// none of this.
TEST_F(TPCEOraLoad, DailyMarketRunByItsRefreshStartsFromTheFirstBlock)
{
    // The statements are compared in this order. The 100 in the last one is the block size that
    // the fixture sets, so the two have to be changed together.
    const std::vector<std::string> restart = {
        "UPDATE KX_LOAD_BLOCKS_15 SET CURRENT_BLOCK = 0, MAX_BLOCK = -1 WHERE TABLENAME = 'E_DAILY_MARKET'",
        "UPDATE KX_LOAD_PROGRESS_15 SET PROP_VALUE = '1' WHERE PROP_NAME = 'LAST_BLOCK_STATUS' AND TABLENAME = "
        "'E_DAILY_MARKET'",
        "UPDATE KX_LOAD_PROGRESS_15 SET PROP_VALUE = '100' WHERE PROP_NAME = 'LAST_BLOCK_LOADED_ROWS' AND "
        "TABLENAME = 'E_DAILY_MARKET'",
    };
    for (double refreshTo : {0.5, 0.0}) {
        SCOPED_TRACE(refreshTo);
        si::Reset();
        Script();
        Claim(1);
        NoMoreBlocks();
        CXact& job = Loader(L"CXact_Load_E_DAILY_MARKET_ORA8");
        job.m_dRefreshToScale = refreshTo;
        ASSERT_TRUE(Load(job, 0.001)) << ::testing::PrintToString(errors.Messages());
        // The restart's texts, and whether they all came before the first claim.
        std::vector<std::string> blockTexts;
        // At each claim all the restart statements must already have been sent. One sent later
        // would set the counter back after a block had been handed out.
        bool beforeClaim = true;
        size_t properties = 0;
        for (const si::Call& call : Executes()) {
            if (std::find(restart.begin(), restart.end(), call.sql) != restart.end())
                blockTexts.push_back(call.sql);
            if (call.sql.rfind("DECLARE v_version", 0) == 0)
                beforeClaim = beforeClaim && blockTexts.size() == restart.size();
            // Adds 1 for each statement that mentions the property table, as a bool counts as 0 or
            // 1.
            properties += call.sql.find("KX_PROPERTIES_15") != std::string::npos;
        }
        if (refreshTo > 0) {
            EXPECT_EQ(blockTexts, restart);
            EXPECT_TRUE(beforeClaim);
            EXPECT_EQ(properties, 0u);
        } else {
            // The same job without a refresh fraction, which shows that the restart and the
            // missing properties belong to the refresh and not to the loader as such.
            EXPECT_TRUE(blockTexts.empty());
            EXPECT_GT(properties, 0u);
        }
    }
}

// A reloading refresh runs once whatever its users: user 1 empties and
// loads the tables, user 2 sends nothing. User 1 takes the table's user lock
// before it empties anything, and while another session holds it (another
// load of the table runs) it is refused with nothing emptied.
TEST_F(TPCEOraLoad, AReloadingRefreshRunsOnceAndNeverBesideAnotherLoad)
{
    const struct {
        const wchar_t* job;
        const char* table;
        const char* truncate;
    } reloads[] = {
        {L"CTPCE_Refresh_E_Dialy_Market_ORA8", "E_DAILY_MARKET", "TRUNCATE TABLE E_DAILY_MARKET"},
        {L"CTPCE_Refresh_E_HoldingHistory_ORA8", "E_HOLDING_HISTORY", "TRUNCATE TABLE E_HOLDING_HISTORY"},
    };
    // The arguments after the lock's id ask for mode 6, which is exclusive, for no waiting, and
    // for a lock that a commit does not release. The last is needed because the reload commits
    // many times while it must stay alone.
    const char tryAlone[] = "^BEGIN :result := DBMS_LOCK\\.REQUEST\\([0-9]+, 6, 0, FALSE\\); END;$";
    for (const auto& r : reloads) {
        SCOPED_TRACE(r.table);
        // Runs the phases directly, because Load sets neither the refresh scales nor the user.
        // PostBenchmark follows a refused Execute too, so a test sees whatever either of them
        // sends.
        const auto run = [&](int user) {
            CXact& job = Loader(r.job);
            job.m_dScale = 0.001;
            job.m_dRefreshFromScale = 0.0005;
            job.m_dRefreshToScale = 0.001;
            job.m_nUserID = user;
            const BOOL done = job.Execute();
            job.PostBenchmark();
            return done;
        };
        si::Reset();
        errors.records.clear();
        EXPECT_TRUE(run(2));
        // Not even a progress query or a lock request is expected from user 2.
        EXPECT_TRUE(Executes().empty());
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{std::string("Table ") + r.table +
                                                              " is reloaded by user 1 of this refresh: user 2 has "
                                                              "nothing to do."});

        // Another session holds the lock.
        si::OnMatch(tryAlone).Out(":result", 1);
        // Scripted after the busy answer on purpose: the first matching answer is used, so the
        // result of 1 comes before the free locks that this call sets up.
        Script();
        EXPECT_FALSE(run(1));
        EXPECT_TRUE(TableStatements().empty());
        EXPECT_TRUE(errors.Has(std::string("Table ") + r.table + " was not loaded: another load of it is running"))
            << ::testing::PrintToString(errors.Messages());

        si::Reset();
        Script();
        Claim(1);
        NoMoreBlocks();
        EXPECT_TRUE(run(1)) << ::testing::PrintToString(errors.Messages());
        const std::vector<si::Call> executes = Executes();
        ASSERT_FALSE(executes.empty());
        // Both start at a position past the end, which stands for not found. The loop runs
        // backwards, so each ends at the first place where its statement occurs.
        size_t locked = executes.size(), emptied = executes.size();
        for (size_t i = executes.size(); i-- > 0;) {
            if (std::regex_match(executes[i].sql, std::regex(tryAlone)))
                locked = i;
            if (executes[i].sql == r.truncate)
                emptied = i;
        }
        // A lock that was never asked for leaves locked at the list's size, which is not below any
        // position, so this check fails then as well.
        EXPECT_LT(locked, emptied) << "the lock is taken before the table is emptied";
        EXPECT_LT(emptied, executes.size());
        EXPECT_EQ(executes.back().sql.rfind("BEGIN :result := DBMS_LOCK.RELEASE(", 0), 0u) << executes.back().sql;
    }
}

// The reload depends on all three tables being empty, so one that cannot be emptied has to end the
// job before any row is sent.
TEST_F(TPCEOraLoad, HoldingRefreshStopsAtAFailedTruncate)
{
    // The whole text is given, so the statement for E_HOLDING_HISTORY, which begins the same way,
    // still succeeds.
    si::On("TRUNCATE TABLE E_HOLDING").Error(54, "resource busy and acquire with NOWAIT specified");
    CXact& job = Loader(L"CTPCE_Refresh_E_HoldingHistory_ORA8");
    job.m_dScale = 0.001;
    job.m_dRefreshFromScale = 1;
    job.m_dRefreshToScale = 1;
    EXPECT_FALSE(job.Execute());
    job.PostBenchmark();
    // The list ends at the failed statement: E_HOLDING_SUMMARY is not emptied, nothing is
    // inserted, and PostBenchmark adds nothing either.
    EXPECT_EQ(TableStatements(),
              (std::vector<std::string>{"TRUNCATE TABLE E_HOLDING_HISTORY", "TRUNCATE TABLE E_HOLDING"}));
    EXPECT_TRUE(errors.Has("ORA-00054"));
}
