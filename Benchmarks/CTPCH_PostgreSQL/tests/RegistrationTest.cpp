// The plug-in as the core sees it: entry point, identity and objects, the
// jobs RegisterTransactions adds, their class records, and the shape of the
// generated families.
#include "BenchmarkJobs.h"
#include "CTPCH_PostgreSQL.h"
#include "CTPCH_Query_PostgreSQL.h"
#include "CTPCH_Schema_PostgreSQL.h"
#include "KXBenchmarkObjects.h"
#include "TPCH_Defs.h"

#include <gtest/gtest.h>
#include <wx/object.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// EXPECT_TRUE is used because the ASSERT macros return without a value and so compile only in void
// functions. A failed call is therefore recorded and execution goes on, with whatever the call
// left in the pointer, null by default. The unique_ptr takes ownership of the benchmark from here
// on.
std::unique_ptr<PDNBenchmark> NewBenchmark()
{
    PDNBenchmark* benchmark = nullptr;
    EXPECT_TRUE(GetBenchmarkClassInfo(&benchmark));
    return std::unique_ptr<PDNBenchmark>(benchmark);
}

}  // namespace

TEST(TPCHPgRegistration, IdentityAndBenchmarkObjects)
{
    std::unique_ptr<PDNBenchmark> benchmark = NewBenchmark();
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 14);
    EXPECT_EQ(benchmark->GetDriverID(), 21);
    EXPECT_EQ(benchmark->GetName(), L"TPC-H");
    EXPECT_STREQ(benchmark->GetClassInfo()->GetClassName(), L"CTPCH_PostgreSQL");
    EXPECT_STREQ(benchmark->GetClassInfo()->GetBaseClassName1(), L"PDNBenchmark");
    ASSERT_NE(benchmark->m_pDataSet, nullptr);
    EXPECT_EQ(benchmark->m_pDataSet->GetTableCount(), 8);

    CBenchmarkObjectArray& objects = benchmark->GetBenchmarkObjects();
    // Eight tables come first, then sixteen indexes, so index i sits at position 8 + i. The count
    // is asserted because the lines below index into the array.
    ASSERT_EQ(objects.GetSize(), 24);
    // A table's job ids follow from its position: Lineitem at 5 is the sixth table, hence 106 to
    // create, 406 to load and 606 to drop.
    const CBenchmarkObject& lineitem = *objects[5];
    EXPECT_EQ(lineitem.m_szName, L"H_Lineitem");
    EXPECT_EQ(lineitem.m_nRowsPerScale, 6001215);
    EXPECT_EQ(lineitem.m_nFlags, 0x40000040u);
    EXPECT_EQ(std::make_tuple(lineitem.m_nCreateXactID, lineitem.m_nDropXactID, lineitem.m_nLoadXactID),
              std::make_tuple(106, 606, 406));
    EXPECT_EQ(objects[6]->m_szName, L"H_Nation");
    // Nation carries 0x40 alone, while Lineitem above has the bit 0x40000000 as well. Comparing
    // the whole word catches a lost bit and a stray one.
    EXPECT_EQ(objects[6]->m_nFlags, 0x40u);
    EXPECT_EQ(objects[7]->m_nRowsPerScale, 5);
    // Create ids in object order. The drop id is the create id plus 500, so the last one, 371,
    // pairs with 871.
    const std::vector<int> indexIds = {301, 302, 303, 310, 311, 312, 320, 321, 330, 331, 340, 341, 350, 360, 370, 371};
    for (int i = 0; i < 16; ++i) {
        const CBenchmarkObject& index = *objects[8 + i];
        EXPECT_EQ(index.m_nCreateXactID, indexIds[i]) << i;
        EXPECT_EQ(index.m_nDropXactID, indexIds[i] + 500) << i;
        // An index has no rows, no row width and no load job of its own, which the load id -1
        // expresses.
        EXPECT_EQ(std::make_tuple(index.m_nRowsPerScale, index.m_nRowBytes, index.m_nFlags, index.m_nLoadXactID),
                  std::make_tuple(0, 0, 128u, -1))
            << i;
    }
    // Positions 11 and 23 tie names to the id list above: the fourth index has id 310 and the last
    // has id 371.
    EXPECT_EQ(objects[8 + 3]->m_szName, L"H_orders_idx1");
    EXPECT_EQ(objects[8 + 15]->m_szName, L"H_supplier_idx2");
}

TEST(TPCHPgRegistration, JobsInOrderWithTheirKindsAndClassRecords)
{
    std::unique_ptr<PDNBenchmark> workload = NewBenchmark();
    EXPECT_TRUE(workload->RegisterTransactions(0));
    // Argument 0 registers the workload alone: 22 queries, 501 to 522, and eight more jobs. The
    // order counts, and 905 comes last, after 908.
    std::vector<int> expected = kxtest::Concat({kxtest::Range(501, 22), {901, 902, 903, 904, 906, 907, 908, 905}});
    EXPECT_EQ(kxtest::Ids(*workload), expected);

    // A second benchmark object, so the list compared below starts without the jobs of the first
    // registration.
    std::unique_ptr<PDNBenchmark> all = NewBenchmark();
    EXPECT_TRUE(all->RegisterTransactions(1));
    // The full registration begins with the same thirty workload jobs. Adding 8 creations, 8
    // loads, 16 index creations, 8 table drops and 4 index drops gives the 74 asserted below.
    expected = kxtest::Concat({expected, kxtest::Range(101, 8), kxtest::Range(401, 8),
                               {301, 302, 303, 310, 311, 312, 320, 321, 330, 331, 340, 341, 350, 360, 370, 371},
                               kxtest::Range(601, 8), {801, 810, 820, 830}});
    ASSERT_EQ(kxtest::Ids(*all), expected);
    ASSERT_EQ(expected.size(), 74u);

    // The twelve drop ids of the other indexes name no job.
    std::set<int> ids(expected.begin(), expected.end());
    // The benchmark objects still name a drop id for all sixteen indexes. For these twelve,
    // looking up a job by that id finds nothing; only 801, 810, 820 and 830 exist.
    for (int id : {802, 803, 811, 812, 821, 831, 840, 841, 850, 860, 870, 871})
        EXPECT_EQ(ids.count(id), 0u) << id;

    struct Expect {
        int id;
        const wchar_t* className;
        const wchar_t* base;
        int kind;
        const wchar_t* caption;
    };
    // The samples cover the kinds 1, 4, 7, 8, 9, 10 and 11. Captions must match to the character,
    // including the two spaces before "(Q2)".
    const Expect jobs[] = {
        {501, L"CXact_H_Q1_PostgreSQL", L"CXact", 1, L"Pricing Summary Report Query (Q1)"},
        {502, L"CXact_H_Q2_PostgreSQL", L"CXact", 1, L"Minimum Cost Supplier Query  (Q2)"},
        {522, L"CXact_H_Q22_PostgreSQL", L"CXact", 1, L"Global Sales Opportunity Query (Q22)"},
        {905, L"CTPCH_Refresh_H_Order_PostgreSQL", L"CTPCH_Refresh_Base_PostgreSQL", 4, L"Refresh H_Order"},
        {101, L"CXact_Create_H_Part_PostgreSQL", L"CXact", 8, L"Create H_Part Table"},
        {406, L"CXact_Init_H_Lineitem_PostgreSQL", L"CXact", 7, L"Load H_Lineitem Table"},
        {302, L"CXact_Create_H_Lineitem_Index_2_PostgreSQL", L"CXact", 10, L"Create index H_Lineitem_idx2"},
        {310, L"CXact_Create_H_Orders_Index_1_PostgreSQL", L"CXact", 10, L"Create index orders_idx1"},
        {605, L"CXact_Delete_H_order_PostgreSQL", L"CXact", 9, L"Drop table H_Order"},
        {830, L"CXact_Drop_H_Customer_Index_1_PostgreSQL", L"CXact", 11, L"Drop index customer_idx1"},
    };
    for (const Expect& e : jobs) {
        CXact* job = nullptr;
        // The scan has no break and would keep the last match. The comparison of the whole id list
        // above has already shown that an id occurs once.
        for (CXact* x : all->GetXacts())
            if (x->GetXactID() == e.id)
                job = x;
        // Asserted rather than expected, since the next lines dereference the pointer.
        ASSERT_NE(job, nullptr) << e.id;
        EXPECT_STREQ(job->GetClassInfo()->GetClassName(), e.className);
        EXPECT_STREQ(job->GetClassInfo()->GetBaseClassName1(), e.base) << e.id;
        EXPECT_EQ(job->GetTransactionType(), e.kind) << e.id;
        EXPECT_EQ(job->GetName(), e.caption) << e.id;
        // Creation by class name gives the same job.
        std::unique_ptr<wxObject> made(wxCreateDynamicObject(e.className));
        ASSERT_TRUE(made) << e.id;
        // static_cast does no check at run time. It holds because the class records compared above
        // name these classes as descendants of CXact.
        EXPECT_EQ(static_cast<CXact*>(made.get())->GetXactID(), e.id);
    }
    // The refresh base can be created by name too, so it must stay a concrete class with a dynamic
    // class record.
    std::unique_ptr<wxObject> base(wxCreateDynamicObject(L"CTPCH_Refresh_Base_PostgreSQL"));
    EXPECT_TRUE(base);
}

TEST(TPCHPgRegistration, SchemaTextsByteForByte)
{
    // EXPECT_STREQ compares characters, not pointers. The runs of spaces and the tabs belong to
    // the expected text, so tidying the layout of the SQL breaks this test.
    EXPECT_STREQ(TPCH_PG_CreateTableSQL(0),
                 L"CREATE TABLE H_Part (p_partkey  NUMERIC(18)     NOT NULL, p_name VARCHAR(55)    NOT NULL, p_mfgr "
                 L"char (25)       NOT NULL, p_brand char (10)      NOT NULL, p_type VARCHAR(25)    NOT NULL, p_size "
                 L"INTEGER      NOT NULL, p_container char (10)     NOT NULL, p_retailprice FLOAT\t\t\tNOT NULL, "
                 L"p_comment   VARCHAR(23)    NOT NULL) ");
    EXPECT_STREQ(TPCH_PG_CreateTableSQL(7),
                 L"CREATE TABLE H_Region (r_regionkey    INTEGER         NOT NULL, r_name     char (25)        NOT "
                 L"NULL, r_comment  varchar (152)        NULL) ");
    // Table texts are numbered from 0, so Region, the eighth table, is entry 7. The job must hand
    // out that same text unchanged.
    CXact_Create_H_Region_PostgreSQL region;
    EXPECT_EQ(region.GetExecuteSQL(), KXString(TPCH_PG_CreateTableSQL(7)));
    CXact_Delete_H_region_PostgreSQL dropRegion;
    // A table drop offers no fixed text to execute. SchemaTest.cpp shows that such a job succeeds
    // without a table and also removes the _BAK copy.
    EXPECT_TRUE(dropRegion.GetExecuteSQL().IsEmpty());
    CXact_Create_H_Partsupp_Index_1_PostgreSQL partsupp;
    EXPECT_EQ(partsupp.GetExecuteSQL(), L"create unique index H_partsupp_idx1 on H_Partsupp (ps_partkey,ps_suppkey)");
    // The index name is held apart from the SQL text, so both are checked and have to agree.
    EXPECT_EQ(partsupp.m_szIndexName, L"H_partsupp_idx1");
    EXPECT_EQ(partsupp.GetDescription(), L"Create unique index on H_Partsupp table on (ps_partkey,ps_suppkey)");
    CXact_Drop_H_Orders_Index_1_PostgreSQL drop;
    EXPECT_EQ(drop.m_szSQL, L"drop index H_orders_idx1");
    EXPECT_EQ(drop.GetDescription(), L"Drop index H_orders_idx1");
    int unique = 0;
    // Adds 1 for a text containing lower-case "unique". SchemaTest.cpp expects the same seven from
    // the server's own catalog after the indexes are built.
    for (const TPCH_PG_INDEX_DEF& d : TPCH_PG_INDEXES)
        unique += std::wstring(d.sql).find(L"unique") != std::wstring::npos;
    EXPECT_EQ(unique, 7);
}

TEST(TPCHPgRegistration, QueryFamilyShape)
{
    // Query numbers start at 1, unlike the table texts, which start at 0.
    for (int n = 1; n <= TPCH_QUERY_COUNT; ++n) {
        SCOPED_TRACE("Q" + std::to_string(n));
        const TPCH_PG_QUERY& q = TPCH_PG_Query(n);
        EXPECT_EQ(q.number, n);
        EXPECT_EQ(q.generation, n <= 11 ? 1 : 2);
        // Every $k of the text has its binding, in order.
        const std::wstring sql = q.sql;
        int highest = 0;
        // The pattern wants a cast after the number, as in $1::varchar. A parameter written
        // without a cast would go uncounted here.
        const std::wregex parameter(L"\\$([0-9]+)::");
        for (auto it = std::wsregex_iterator(sql.begin(), sql.end(), parameter); it != std::wsregex_iterator(); ++it)
            highest = std::max(highest, std::stoi((*it)[1].str()));
        // The highest number is compared, not the count of matches, so a parameter used twice in
        // the text still needs one binding. Q6 runs up to $5 and has five.
        EXPECT_EQ(static_cast<int>(q.binds.size()), highest);
        for (const TPCH_PG_BIND& b : q.binds) {
            // The slot must lie within the range of its kind: 0 to 7 for text, 0 to 9 for whole
            // numbers, 0 and 1 for the remaining kind.
            EXPECT_LT(b.slot, b.kind == TPCH_PG_TEXT ? 8 : b.kind == TPCH_PG_WHOLE ? 10 : 2);
            if (b.kind == TPCH_PG_TEXT) {
                EXPECT_LE(b.size, 128);
            }
        }
        EXPECT_FALSE(q.columns.empty());
        CTPCH_Query_PostgreSQL job(n);
        EXPECT_EQ(job.GetXactID(), 500 + n);
        EXPECT_EQ(job.m_szSQL, KXString(q.sql));
        EXPECT_GT(job.GetDescription().GetLength(), 100);
    }
    EXPECT_EQ(KXString(TPCH_PG_Query(6).sql),
              L"SELECT SUM(l_extendedprice * l_discount) AS REVENUE FROM H_Lineitem WHERE l_shipdate >= "
              L"to_date($1::varchar, 'YYYY-mm-dd')     AND l_shipdate < to_date($2::varchar, 'YYYY-mm-dd')     AND "
              L"l_discount BETWEEN $3::float - 0.01 AND $4::float + 0.01     AND l_quantity < $5::int");
    // Keys are whole numbers and money keeps its cents, but for Q22's sum
    // of balances, written as a whole number.
    EXPECT_EQ(TPCH_PG_Query(2).columns[3], TPCH_PG_COL_WHOLE);
    EXPECT_EQ(TPCH_PG_Query(10).columns[0], TPCH_PG_COL_WHOLE);
    EXPECT_EQ(TPCH_PG_Query(11).columns[0], TPCH_PG_COL_WHOLE);
    EXPECT_EQ(TPCH_PG_Query(10).columns[2], TPCH_PG_COL_DECIMAL);
    EXPECT_EQ(TPCH_PG_Query(22).columns[2], TPCH_PG_COL_WHOLE);
    EXPECT_EQ(TPCH_PG_Query(22).binds.size(), 14u);
    // The eighth of the fourteen parameters goes back to slot 0, so slots do not simply count up
    // with the parameters.
    EXPECT_EQ(TPCH_PG_Query(22).binds[7].slot, 0);
    // The first and third parameters of Q11 name one slot, so a value filled in once can serve
    // both.
    EXPECT_EQ(TPCH_PG_Query(11).binds[2].slot, TPCH_PG_Query(11).binds[0].slot);
}

TEST(TPCHPgRegistration, BufferTextsOfTheDraws)
{
    struct Case {
        int query;
        std::vector<TPCH_VALUE> values;
        double scale;
        std::vector<std::string> texts;   // text buffers 0, 1, ...
    };
    // A date draw carries its ordinal as well as its parts, so a case has to give both
    // consistently.
    auto date = [](long n, int y, int m, int d) {
        TPCH_VALUE v;
        v.number = n;
        v.year = y;
        v.month = m;
        v.day = d;
        return v;
    };
    auto word = [](const char* w) {
        TPCH_VALUE v;
        v.text = w;
        return v;
    };
    // Derived dates roll over correctly: three months after 1997-10-1 is 1998-1-1. Months and days
    // have no leading zero. Q11's fraction is 0.0001 divided by the scale, so scale 300 gives
    // 3.3333333333333335e-07.
    const Case cases[] = {
        {3, {word("BUILDING"), date(7, 1995, 3, 7)}, 1.0, {"BUILDING", "1995-3-7", "1995-3-7"}},
        {4, {date(1, 1993, 1, 1)}, 1.0, {"1993-1-1", "1993-4-1"}},
        {4, {date(58, 1997, 10, 1)}, 1.0, {"1997-10-1", "1998-1-1"}},
        {10, {date(10, 1993, 11, 1)}, 1.0, {"1993-11-1", "1994-2-1"}},
        {5, {date(3, 1995, 1, 1), word("ASIA")}, 1.0, {"1995-1-1", "1996-1-1", "ASIA"}},
        {8, {word("FRANCE"), word("EUROPE"), word("SMALL PLATED TIN")}, 1.0,
         {"FRANCE", "SMALL PLATED TIN", "EUROPE", "1995-1-1", "1996-12-31"}},
        {11, {word("JAPAN")}, 1.0, {"JAPAN", "0.0001"}},
        {11, {word("JAPAN")}, 300.0, {"JAPAN", "3.3333333333333335e-07"}},
        {13, {word("special"), word("requests")}, 1.0, {"%special%requests%"}},
        {20, {date(3, 1995, 1, 1), word("PERU"), word("lime")}, 1.0, {"PERU", "lime%", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Q" + std::to_string(c.query));
        // The buffers start zeroed for each case, so text left by an earlier query cannot satisfy
        // a comparison.
        TPCH_PG_BUFFERS b{};
        // Draws are passed in the order they are drawn, which need not be the buffer order: Q8
        // draws its region second, yet EUROPE lands in text buffer 2.
        TPCH_PG_Query(c.query).fill(c.values, c.scale, b);
        for (size_t i = 0; i < c.texts.size(); ++i)
            if (!c.texts[i].empty()) {
                EXPECT_STREQ(b.text[i], c.texts[i].c_str()) << i;
            }
    }
}

TEST(TPCHPgRegistration, ReplaceDate)
{
    KXString sql = L"SELECT 1 WHERE a > :d AND b < :d";
    // The value is passed bare and the function adds the quotes. Both occurrences of the marker
    // must be replaced, not just the first.
    ReplaceDate(nullptr, sql, L":d", L"1998-12-01");
    EXPECT_EQ(sql, L"SELECT 1 WHERE a > '1998-12-01' AND b < '1998-12-01'");
    KXString none = L"SELECT 2";
    // Without the marker the text stays as it is, and no quotes are added.
    ReplaceDate(nullptr, none, L":d", L"x");
    EXPECT_EQ(none, L"SELECT 2");
}
