// The loaders on the scripted client: for one block of each table the
// INSERT, the arrays bound by name with their types, the rows per execution
// and the values of the data set's rows; rows per commit from the
// configuration; whole 64-bit keys; cut texts reported; a failed binding.
#include "TPCHOraTestSupport.h"

#include "CDS_TPCH.h"
#include "KXC_LoadTable.h"
#include "OracleLoadTestUtil.h"

#include <cstdio>
#include <functional>

namespace {

using oraload::Claim;
using oraload::NoMoreBlocks;

// Runs one load job through a whole cycle against the scripted client, then reads the client's
// journal to see which INSERTs were executed and with how many rows. The progress tables have to
// be scripted before a load, and again after each si::Reset.
class TPCHOraLoad : public tpchora::PluginTest {
protected:
    void SetUp() override
    {
        tpchora::PluginTest::SetUp();
        oraload::ProgressTablesExist(14);
    }

    // One cycle of load job id as set 1 of 1 at the scale; Execute's result.
    BOOL Load(int id, double scale)
    {
        CXact& job = Job(id);
        job.m_dScale = scale;
        job.m_nXactSetNumber = 1;
        job.m_nXactSetCount = 1;
        const kxtest::JobCycleResult result = Cycle(job);
        // A cycle that never reached Execute, or reached it more than once, counts as a failed
        // load just like an Execute that returned 0.
        return result.execute.size() == 1 && result.execute[0];
    }

    // The executions of INSERT INTO table.
    static std::vector<si::Call> Inserts(const std::string& table)
    {
        std::vector<si::Call> calls;
        // The blank and bracket after the name keep tables apart whose names start alike: "INSERT
        // INTO H_Part (" does not match the INSERT of H_Partsupp. Searching backwards from
        // position 0 makes this a test of the beginning only.
        for (const si::Call& call : Executes())
            if (call.sql.rfind("INSERT INTO " + table + " (", 0) == 0)
                calls.push_back(call);
        return calls;
    }
    // For an array INSERT the iteration count of the execute is the number of rows it sends.
    static std::vector<ub4> Sizes(const std::vector<si::Call>& inserts)
    {
        std::vector<ub4> sizes;
        for (const si::Call& call : inserts)
            sizes.push_back(call.iters);
        return sizes;
    }

    // Blocks hold 100 rows, which is where the sizes expected below come from, unless a test sets
    // another block size.
    oraload::LoadSettings settings{100, "tpch_ora_load"};
};

// Dates are expected as text, month first and padded with zeros: 1 March 1995 becomes
// "03/01/1995". Its ten characters and the terminating zero fit the buffer.
std::string MDY(const kxDateTime& d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.GetMonth(), d.GetDay(), d.GetYear());
    return text;
}

// The row of table n with that id, as the data set at scale 1 makes it.
template <class ROW>
ROW Made(int n, __int64 id)
{
    // One data set per row type, since each instantiation of the template has its own static; it
    // is kept between calls so that it isn't built anew for every row compared.
    static CDS_TPCH dataSet;
    dataSet.SetBenchmarkScale(1);
    ROW row{};
    // The cast is unchecked: n must name the table whose rows are of type ROW, as each pair in the
    // cases below does.
    EXPECT_TRUE(static_cast<CDS_TPCH_Table<ROW>*>(dataSet.GetTable(n))->Generate(id, row));
    return row;
}

// Element k of an insert: its type and value.
struct Bound {
    // Only a reference is held, so the journal entry must outlive the Bound made from it.
    const si::Call& call;
    size_t k;
    void Int(const char* name, long long v) const { Expect(name, SQLT_INT, si::Value(v)); }
    void Real(const char* name, double v) const { Expect(name, SQLT_FLT, si::Value(v)); }
    void Text(const char* name, const std::string& v) const { Expect(name, SQLT_STR, si::Value(v)); }
    void Expect(const char* name, ub2 type, const si::Value& v) const
    {
        const si::BoundValue* b = call.Bound(k, name);
        // A missing name ends this one comparison before b is used; the caller carries on with its
        // remaining columns.
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->type, type) << name;
        EXPECT_TRUE(b->value == v) << name << ": " << b->value.ToString() << ", not " << v.ToString();
    }
};

}  // namespace

// Each loader sends one block of its table in executions of the configured
// size, each element the value of the data set's row.
TEST_F(TPCHOraLoad, EveryLoaderSendsABlockOfItsRows)
{
    // With 100 rows in the block this gives executions of 40, 40 and 20 rows: the last one is
    // short and must not send leftovers of the array.
    settings.RowsPerCommit(40);
    // Each check gets one element of an INSERT and the id of the row it should hold, makes that
    // row again from the data set and compares it column by column.
    const struct {
        int id;
        const char* table;
        std::vector<ub4> sizes;
        std::function<void(const Bound&, __int64)> check;
    } cases[] = {
        {401, "H_Part", {40, 40, 20}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_PART_ROW>(TPCH_PART, id);
             b.Int(":p_partkey", r.P_PARTKEY), b.Text(":p_name", r.P_NAME), b.Text(":p_mfgr", r.P_MFGR);
             b.Text(":p_brand", r.P_BRAND), b.Text(":p_type", r.P_TYPE), b.Int(":p_size", r.P_SIZE);
             b.Text(":p_container", r.P_CONTAINER), b.Real(":p_retailprice", r.P_RETAILPRICE);
             b.Text(":p_comment", r.P_COMMENT);
         }},
        {402, "H_Supplier", {40, 40, 20}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_SUPPLIER_ROW>(TPCH_SUPPLIER, id);
             b.Int(":s_suppkey", r.S_SUPPKEY), b.Text(":s_name", r.S_NAME), b.Text(":s_address", r.S_ADDRESS);
             b.Int(":s_nationkey", r.S_NATIONKEY), b.Text(":s_phone", r.S_PHONE), b.Real(":s_acctbal", r.S_ACCTBAL);
             b.Text(":s_comment", r.S_COMMENT);
         }},
        {403, "H_Partsupp", {40, 40, 20}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_PARTSUPP_ROW>(TPCH_PARTSUPP, id);
             b.Int(":ps_partkey", r.PS_PARTKEY), b.Int(":ps_suppkey", r.PS_SUPPKEY);
             b.Int(":ps_availqty", r.PS_AVAILQTY), b.Real(":ps_supplycost", r.PS_SUPPLYCOST);
             b.Text(":ps_comment", r.PS_COMMENT);
         }},
        {404, "H_Customer", {40, 40, 20}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_CUSTOMER_ROW>(TPCH_CUSTOMER, id);
             b.Int(":c_custkey", r.C_CUSTKEY), b.Text(":c_name", r.C_NAME), b.Text(":c_address", r.C_ADDRESS);
             b.Int(":c_nationkey", r.C_NATIONKEY), b.Text(":c_phone", r.C_PHONE), b.Real(":c_acctbal", r.C_ACCTBAL);
             b.Text(":c_mktsegment", r.C_MKTSEGMENT), b.Text(":c_comment", r.C_COMMENT);
         }},
        {405, "H_Order", {40, 40, 20}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_ORDER_ROW>(TPCH_ORDER, id);
             // Order keys are expected as doubles, unlike the other keys; a double holds whole
             // numbers exactly up to 2^53.
             b.Real(":o_orderkey", static_cast<double>(r.O_ORDERKEY)), b.Int(":o_custkey", r.O_CUSTKEY);
             b.Text(":o_orderstatus", std::string(1, r.O_ORDERSTATUS)), b.Real(":o_totalprice", r.O_TOTALPRICE);
             b.Text(":o_orderdate", MDY(r.O_ORDERDATE)), b.Text(":o_orderpriority", r.O_ORDERPRIORITY);
             b.Text(":o_clerk", r.O_CLERK), b.Int(":o_shippriority", r.O_SHIPPRIORITY);
             b.Text(":o_comment", r.O_COMMENT);
         }},
        {406, "H_Lineitem", {40, 40, 20}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_LINEITEM_ROW>(TPCH_LINEITEM, id);
             // Bound as a double, like the key in H_Order. The id passed in is the row's number in
             // the table, so the order key is taken from the generated row.
             b.Real(":l_orderkey", static_cast<double>(r.L_ORDERKEY)), b.Int(":l_partkey", r.L_PARTKEY);
             b.Int(":l_suppkey", r.L_SUPPKEY), b.Int(":l_linenumber", r.L_LINENUMBER);
             b.Int(":l_quantity", r.L_QUANTITY), b.Real(":l_extendedprice", r.L_EXTENDEDPRICE);
             b.Real(":l_discount", r.L_DISCOUNT), b.Real(":l_tax", r.L_TAX);
             b.Text(":l_returnflag", r.L_RETURNFLAG), b.Text(":l_linestatus", std::string(1, r.L_LINESTATUS));
             b.Text(":l_shipdate", MDY(r.L_SHIPDATE)), b.Text(":l_commitdate", MDY(r.L_COMMITDATE));
             b.Text(":l_receiptdate", MDY(r.L_RECEIPTDATE)), b.Text(":l_shipinstruct", r.L_SHIPINSTRUCT);
             b.Text(":l_shipmode", r.L_SHIPMODE), b.Text(":l_comment", r.L_COMMENT);
         }},
        // The whole table in one execution, never more than its array.
        {407, "H_Nation", {25}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_NATION_ROW>(TPCH_NATION, id);
             b.Int(":n_nationkey", r.N_NATIONKEY), b.Text(":n_name", r.N_NAME), b.Int(":n_regionkey", r.N_REGIONKEY);
             b.Text(":n_comment", r.N_COMMENT);
         }},
        {408, "H_Region", {5}, [](const Bound& b, __int64 id) {
             const auto r = Made<TPCH_REGION_ROW>(TPCH_REGION, id);
             b.Int(":r_regionkey", r.R_REGIONKEY), b.Text(":r_name", r.R_NAME), b.Text(":r_comment", r.R_COMMENT);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Clears the journal and the script of the previous case, which is why the progress tables
        // are scripted again before the next load.
        si::Reset();
        errors.records.clear();
        oraload::ProgressTablesExist(14);
        // One block is handed out and the next request finds none, so the load makes exactly rows
        // 1 to 100, or the whole table where it is smaller.
        Claim(1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(c.id, 1)) << ::testing::PrintToString(errors.Messages());
        const std::vector<si::Call> inserts = Inserts(c.table);
        EXPECT_EQ(Sizes(inserts), c.sizes);
        __int64 id = 1;
        for (const si::Call& insert : inserts) {
            // The INSERT is executed without the commit mode, yet its rows must end up committed:
            // the commit has to be a step of its own after the execute.
            EXPECT_EQ(insert.mode, static_cast<ub4>(OCI_DEFAULT));
            EXPECT_EQ(insert.tx, si::TxState::Committed);
            // First and last element of each execution. For 40, 40 and 20 rows these are rows 1
            // and 40, 41 and 80, 81 and 100, so an array that is shifted or not refilled shows up
            // at an edge.
            for (size_t k : {size_t(0), static_cast<size_t>(insert.iters - 1)})
                c.check(Bound{insert, k}, id + static_cast<__int64>(k));
            id += insert.iters;
        }
        // A cut text would be reported as a warning, so none here means that every generated text
        // fitted its column.
        EXPECT_EQ(Messages(WARNING_LEVEL), std::vector<std::string>{});
    }
    // The journal still holds the last case, H_Region, because the reset stands at the head of the
    // loop.
    const std::vector<si::Call> region = Inserts("H_Region");
    ASSERT_EQ(region.size(), 1u);
    EXPECT_EQ(region[0].sql, "INSERT INTO H_Region (r_regionkey,r_name,r_comment) VALUES "
                             "(:r_regionkey,:r_name,:r_comment)");
}

// The configured rows per execution, 500 when absent or below 1, at most
// 1000.
TEST_F(TPCHOraLoad, RowsPerCommitFromTheSettings)
{
    // 1200 rows tell the rules apart: the default of 500 gives 500, 500 and 200, the limit of 1000
    // gives 1000 and 200, and 700 is used as it stands.
    CLoadBlock::SetBlockSize(1200);
    const struct {
        int setting;   // 0: none written
        std::vector<ub4> sizes;
    } cases[] = {{0, {500, 500, 200}}, {5000, {1000, 200}}, {-3, {500, 500, 200}}, {700, {700, 500}}};
    // The case without a setting has to come first, since every later case writes one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        if (c.setting)
            settings.RowsPerCommit(c.setting);
        si::Reset();
        oraload::ProgressTablesExist(14);
        Claim(1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(401, 1)) << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(Sizes(Inserts("H_Part")), c.sizes);
    }
}

// Keys above 2^31 reach the database whole.
TEST_F(TPCHOraLoad, LargeKeysAreNotCut)
{
    // Ten rows per execution, so that element 9 of the last INSERT is the last row of the block.
    settings.RowsPerCommit(10);
    // Block 30000000 of 100 rows starts at part 2999999901 (scale 20000).
    Claim(30000000);
    NoMoreBlocks();
    ASSERT_TRUE(Load(401, 20000)) << ::testing::PrintToString(errors.Messages());
    const std::vector<si::Call> inserts = Inserts("H_Part");
    ASSERT_FALSE(inserts.empty());
    // (30000000 - 1) x 100 + 1 = 2999999901. Squeezed into a signed 32-bit number it would arrive
    // as -1294967395.
    EXPECT_EQ(inserts[0].Bound(0, ":p_partkey")->value.AsInt(), 2999999901LL);
    EXPECT_EQ(inserts.back().Bound(9, ":p_partkey")->value.AsInt(), 3000000000LL);
}

namespace {

// Parts whose comments are longer than their column.
class LongComments : public CTB_H_Part {
public:
    explicit LongComments(const CDS_TPCH* pDataSet) : CTB_H_Part(pDataSet, 200000, true) {}
    BOOL MakeRow(__int64 nID) override
    {
        // The base makes the whole row first; only the comment is replaced, so the other columns
        // keep fitting values.
        if (!CTB_H_Part::MakeRow(nID))
            return FALSE;
        GetRow().P_COMMENT = "a comment of forty characters, too long.";
        return TRUE;
    }
};

class LongCommentSet : public PDNDataset {
public:
    // The part table alone is enough, as only load job 401 is run on this set.
    explicit LongCommentSet(const CDS_TPCH* pDataSet) { AddTable(new LongComments(pDataSet)); }
};

}  // namespace

// A text cut to its column is loaded cut, and said once per column.
TEST_F(TPCHOraLoad, CutTextsAreReported)
{
    settings.RowsPerCommit(50);
    PDNDataset* tpch = benchmark->m_pDataSet;
    // The long comments are made on top of this data set, so its scale is set before they are
    // built.
    tpch->SetBenchmarkScale(1);
    LongCommentSet longComments(static_cast<CDS_TPCH*>(tpch));
    benchmark->m_pDataSet = &longComments;
    Claim(1);
    NoMoreBlocks();
    const BOOL loaded = Load(401, 1);
    // Put back before the ASSERT, which leaves the test on failure and would otherwise leave the
    // benchmark pointing at a local object.
    benchmark->m_pDataSet = tpch;
    ASSERT_TRUE(loaded) << ::testing::PrintToString(errors.Messages());
    const std::vector<si::Call> inserts = Inserts("H_Part");
    ASSERT_EQ(inserts.size(), 2u);
    // Element 49 of the second execution is row 100, so the cut is checked at the end of the block
    // too; 27 of the 40 characters remain.
    EXPECT_EQ(inserts[1].Bound(49, ":p_comment")->value.AsText(), "a comment of forty characte");
    // All 100 rows were cut, but a single warning appears, naming the first of them.
    EXPECT_EQ(Messages(WARNING_LEVEL),
              std::vector<std::string>{
                  "Row 1 of table H_Part: the value of p_comment was cut to 27 characters to fit its column."});
}

// A placeholder that cannot be bound ends the load before any row, with the
// one report of the failed binding.
TEST_F(TPCHOraLoad, FailedBindingEndsTheLoad)
{
    CKXC_LoadTableBase& region = static_cast<CKXC_LoadTableBase&>(Job(408));
    // The text lacks :r_comment, so the first two binds find their placeholders and the third does
    // not.
    region.m_szSQL = L"INSERT INTO H_Region (r_regionkey,r_name) VALUES (:r_regionkey,:r_name)";
    Claim(1);
    NoMoreBlocks();
    EXPECT_FALSE(Load(408, 1));
    size_t binds = 0;
    // The comparison adds 0 or 1; restricting it to this text leaves out the binds of the progress
    // statements. The failed bind is in the journal as well, hence 3.
    for (const si::Call& bind : si::Journal(si::CallKind::Bind))
        binds += bind.sql.rfind("INSERT INTO H_Region", 0) == 0;
    EXPECT_EQ(binds, 3u);
    EXPECT_TRUE(Inserts("H_Region").empty());
    EXPECT_EQ(Messages(ERROR_LEVEL).size(), 1u) << ::testing::PrintToString(errors.Messages());
    EXPECT_TRUE(errors.Has("ORA-01036"));
}
