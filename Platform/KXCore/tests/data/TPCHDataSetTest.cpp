/*
 * Checks the generated TPC-H tables against the rules their rows must keep, at several scales and
 * from two threads. The fixture holds one data set; the tests set its scale, fetch a table by
 * index and either walk it with MakeRow and GetRow or fill a row of their own with Generate.
 * Expected values are recomputed in the tests from the keys, or looked up in the word lists of the
 * distributions. Tests that span tables gather facts from one walk and compare them in a later
 * one, so the order of the walks matters. The last two tests need no data set and look at the
 * distributions alone.
 */
#include "CDS_TPCH.h"
#include "TPCHDistributions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A text fits its column and can travel unquoted in a comma-separated line.
::testing::AssertionResult Fits(const std::string& text, size_t minLen, size_t maxLen)
{
    // Both limits are inclusive, and the size is counted in bytes.
    if (text.size() < minLen || text.size() > maxLen)
        return ::testing::AssertionFailure() << "'" << text << "' has " << text.size() << " characters";
    if (text.find_first_of(",\\\"'\t\r\n") != std::string::npos)
        return ::testing::AssertionFailure() << "'" << text << "' holds a forbidden character";
    return ::testing::AssertionSuccess();
}

std::string Day(const kxDateTime& d) { return d.Format(L"%Y-%m-%d").ToUTF8(); }

// The cast is unchecked, so the caller has to pair the row index with the right table class.
template <class TABLE>
TABLE& Table(CDS_TPCH& set, int n)
{
    return *static_cast<TABLE*>(set.GetTable(n));
}

// Takes the distribution as a temporary. The set drops repeated words and keeps the rest sorted,
// which the prefix search with lower_bound further down relies on.
std::set<std::string> Words(CDistribution&& d)
{
    std::set<std::string> words;
    for (int i = 0; i < d.GetWordCount(); ++i)
        words.insert(d.GetWord(i));
    return words;
}

// GoogleTest builds a new fixture for each test, so a scale set in one test does not carry over to
// the next.
class TPCHDataSet : public ::testing::Test {
protected:
    // This scale gives 2000 parts, 100 suppliers, 1500 customers and 15000 orders; the literal
    // limits in the tests below depend on it.
    void SetUp() override { m_Set.SetBenchmarkScale(0.01); }

    // Every row of a table at the current scale, made through this thread's cursor.
    template <class TABLE, class F>
    void ForEachRow(int n, F f)
    {
        TABLE& table = Table<TABLE>(m_Set, n);
        table.Reset();
        for (__int64 id = 1; id <= table.GetRowCount(); ++id) {
            // The second argument is the last id allowed, here the id itself. A failed ASSERT
            // leaves this helper but not the test that called it, and one inside f skips just the
            // rest of that row.
            ASSERT_TRUE(table.MakeRow(id, id)) << id;
            f(table.GetRow());
        }
        // One id past the end has to be refused, or a loader that runs until MakeRow fails would
        // not stop at the row count.
        EXPECT_FALSE(table.MakeRow(table.GetRowCount() + 1));
    }

    CDS_TPCH m_Set;
};

} // namespace

TEST(TPCHSparseKeys, EightKeysOfEveryThirtyTwo)
{
    // Keys use the first 8 of each block of 32. Order 9 has index 8, so block 1 and offset 0: 1 *
    // 32 + 0 + 1 = 33. Order 5008 has index 5007, block 625 and offset 7: 20000 + 8 = 20008.
    const std::pair<__int64, __int64> cases[] = {{1, 1},       {8, 8},         {9, 33},           {16, 40},
                                                 {17, 65},     {5008, 20008},  {1500000, 5999976}, {1515000, 6059976}};
    for (const auto& c : cases)
        EXPECT_EQ(TPCH_SparseOrderKey(c.first), c.second) << c.first;
}

TEST_F(TPCHDataSet, RowCountsFollowTheScale)
{
    ASSERT_EQ(m_Set.GetTableCount(), 8);
    EXPECT_EQ(m_Set.GetTable(8), nullptr);
    // Taken before the scale changes, as the loaders do.
    std::vector<PDNTable*> t;
    // The same pointers are read after each change of scale, so the tables must stay in place and
    // report the new counts.
    for (int n = 0; n < 8; ++n)
        t.push_back(m_Set.GetTable(n));

    struct Case {
        double scale;
        __int64 part, supplier, partsupp, customer, orders;
    };
    // Counts are cut down, not rounded: 200000 * 0.0000334 is 6.68 and gives 6 parts. There 10000
    // * 0.0000334 gives no supplier, so orders must be 0 although 5 customers exist. At 0.0002 the
    // 40 parts have 2 suppliers each, hence 80 rows instead of 160.
    const Case cases[] = {
        {1.0, 200000, 10000, 800000, 150000, 1500000},
        {0.01, 2000, 100, 8000, 1500, 15000},
        {0.0123, 2460, 123, 9840, 1845, 18450},
        {0.0000334, 6, 0, 0, 5, 0},   // no supplier: nothing to order
        {0.0002, 40, 2, 80, 30, 300},  // two suppliers per part
        {0.0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        m_Set.SetBenchmarkScale(c.scale);
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(t[TPCH_PART]->GetRowCount(), c.part);
        EXPECT_EQ(t[TPCH_SUPPLIER]->GetRowCount(), c.supplier);
        EXPECT_EQ(t[TPCH_PARTSUPP]->GetRowCount(), c.partsupp);
        EXPECT_EQ(t[TPCH_CUSTOMER]->GetRowCount(), c.customer);
        EXPECT_EQ(t[TPCH_ORDER]->GetRowCount(), c.orders);
        EXPECT_EQ(t[TPCH_NATION]->GetRowCount(), 25);
        EXPECT_EQ(t[TPCH_REGION]->GetRowCount(), 5);
        // Pairs of orders have 8 lines; an odd last order the lines of its pair's first.
        const __int64 lines = t[TPCH_LINEITEM]->GetRowCount();
        // 300 orders must give 1200 lines. Zero counts as even, so a scale without orders must
        // have no lines either.
        if (c.orders % 2 == 0) {
            EXPECT_EQ(lines, 4 * c.orders);
        } else {
            EXPECT_GE(lines, 4 * (c.orders - 1) + 1);
            EXPECT_LE(lines, 4 * (c.orders - 1) + 7);
        }
    }
    // The base counts the refresh jobs multiply by.
    const __int64 base[8] = {200000, 10000, 800000, 150000, 1500000, 6000000, 5, 25};
    // The scale is still 0 from the last case, so the base counts must not depend on it.
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(t[n]->GetBaseRowCount(), base[n]) << n;
        EXPECT_EQ(t[n]->IsScaled(), n < TPCH_REGION) << n;
    }
}

TEST_F(TPCHDataSet, OddOrderCountKeepsThePairsFirstLines)
{
    // The extra half order keeps a small floating-point error from cutting the product down to
    // 18450.
    m_Set.SetBenchmarkScale(18451.5 / 1500000);   // 18451 orders
    CTB_H_Order& orders = Table<CTB_H_Order>(m_Set, TPCH_ORDER);
    CTB_H_Lineitem& lines = Table<CTB_H_Lineitem>(m_Set, TPCH_LINEITEM);
    ASSERT_EQ(orders.GetRowCount() % 2, 1);
    TPCH_LINEITEM_ROW last;
    ASSERT_TRUE(lines.Generate(lines.GetRowCount(), last));
    // The last line has to belong to the last order: 18451 has index 18450, block 2306 and offset
    // 2, so its key is 73792 + 3 = 73795.
    EXPECT_EQ(last.L_ORDERKEY, TPCH_SparseOrderKey(orders.GetRowCount()));
    TPCH_LINEITEM_ROW beyond;
    EXPECT_FALSE(lines.Generate(lines.GetRowCount() + 1, beyond));
}

TEST_F(TPCHDataSet, IdsOutsideTheTableMakeNoRow)
{
    CTB_H_Part& parts = Table<CTB_H_Part>(m_Set, TPCH_PART);
    TPCH_PART_ROW row{};
    // A marker value: a refused Generate must leave the caller's row as it was, which is checked
    // after the loop.
    row.P_PARTKEY = -7;
    for (__int64 id : {__int64(0), __int64(-1), __int64(2001)}) {
        EXPECT_FALSE(parts.Generate(id, row)) << id;
        EXPECT_FALSE(parts.MakeRow(id)) << id;
        EXPECT_FALSE(parts.SetStartID(id)) << id;
    }
    EXPECT_EQ(row.P_PARTKEY, -7);
    // Id 5 lies in the table but past the given last id 4, so no row is made; with 5 as the last
    // id it is.
    EXPECT_FALSE(parts.MakeRow(5, 4));
    EXPECT_TRUE(parts.MakeRow(5, 5));
}

TEST_F(TPCHDataSet, PartsAndSuppliers)
{
    const std::set<std::string> colors = Words(CColorsDistribution());
    const std::set<std::string> types = Words(CTypesDistribution());
    const std::set<std::string> containers = Words(CContainerDistribution());
    const std::regex mfgr("Manufacturer#[1-5]"), brand("Brand#[1-5][1-5]");
    const std::regex phone("[1-3][0-9]-[1-9][0-9]{2}-[1-9][0-9]{2}-[1-9][0-9]{3}");
    __int64 key = 0;
    ForEachRow<CTB_H_Part>(TPCH_PART, [&](const TPCH_PART_ROW& r) {
        // Keys must run from 1 without gaps. The increment also sets the key that the price
        // formula below uses.
        EXPECT_EQ(r.P_PARTKEY, ++key);
        EXPECT_TRUE(Fits(r.P_NAME, 19, 55));
        std::istringstream name(r.P_NAME);
        std::set<std::string> words;
        for (std::string w; name >> w;) {
            EXPECT_EQ(colors.count(w), 1u) << w;
            words.insert(w);
        }
        // The set drops repeats, so a five-word name that used one colour twice would leave four
        // here.
        EXPECT_EQ(words.size(), 5u) << r.P_NAME;
        // Fatal because the digits are read by position next: "Manufacturer#" has 13 characters
        // and "Brand#" has 6, so indexes 13 and 6 are the first digits after them. A brand must
        // begin with its manufacturer's digit.
        ASSERT_TRUE(std::regex_match(r.P_MFGR, mfgr)) << r.P_MFGR;
        EXPECT_TRUE(std::regex_match(r.P_BRAND, brand)) << r.P_BRAND;
        EXPECT_EQ(r.P_BRAND[6], r.P_MFGR[13]);
        EXPECT_EQ(types.count(r.P_TYPE), 1u) << r.P_TYPE;
        EXPECT_GE(r.P_SIZE, 1);
        EXPECT_LE(r.P_SIZE, 50);
        EXPECT_EQ(containers.count(r.P_CONTAINER), 1u) << r.P_CONTAINER;
        // The price is worked out in cents and then divided. Key 1999 gives 90000 + 199 + 99900 =
        // 190099, so 1900.99; key 2000 gives 90000 + 200 + 0, so 902.00.
        EXPECT_DOUBLE_EQ(r.P_RETAILPRICE, (90000 + (key / 10) % 20001 + 100 * (key % 1000)) / 100.0);
        EXPECT_TRUE(Fits(r.P_COMMENT, 5, 22));
    });

    key = 0;
    ForEachRow<CTB_H_Supplier>(TPCH_SUPPLIER, [&](const TPCH_SUPPLIER_ROW& r) {
        EXPECT_EQ(r.S_SUPPKEY, ++key);
        char name[32];
        std::snprintf(name, sizeof name, "Supplier#%09lld", key);
        EXPECT_STREQ(r.S_NAME, name);
        EXPECT_TRUE(Fits(r.S_ADDRESS, 10, 40));
        EXPECT_GE(r.S_NATIONKEY, 0);
        EXPECT_LE(r.S_NATIONKEY, 24);
        char code[16];
        // Nation keys 0 to 24 become codes 10 to 34, so the code and its hyphen fill exactly the
        // three characters compared below.
        std::snprintf(code, sizeof code, "%d-", r.S_NATIONKEY + 10);
        EXPECT_TRUE(std::regex_match(r.S_PHONE, phone));
        EXPECT_EQ(std::strncmp(r.S_PHONE, code, 3), 0) << r.S_PHONE;
        EXPECT_GE(r.S_ACCTBAL, -999.99);
        EXPECT_LE(r.S_ACCTBAL, 9999.99);
        // Balances must be whole cents; the tolerance absorbs the binary error of multiplying by
        // 100.
        EXPECT_NEAR(r.S_ACCTBAL * 100, std::round(r.S_ACCTBAL * 100), 1e-6);
        EXPECT_TRUE(Fits(r.S_COMMENT, 25, 100));
    });
}

TEST_F(TPCHDataSet, SupplierRemarksAtScaleOne)
{
    // The remarks are rare, at most 15 of each kind among 10000 suppliers, so the fixture's 100
    // suppliers could well hold none.
    m_Set.SetBenchmarkScale(1.0);
    int complaints = 0, recommends = 0;
    const std::regex complaint(".*Customer.*Complaints.*"), recommend(".*Customer.*Recommends.*");
    ForEachRow<CTB_H_Supplier>(TPCH_SUPPLIER, [&](const TPCH_SUPPLIER_ROW& r) {
        // The match covers the whole comment, so both words must occur in this order with anything
        // around them; each match adds 1.
        complaints += std::regex_match(r.S_COMMENT, complaint);
        recommends += std::regex_match(r.S_COMMENT, recommend);
        EXPECT_TRUE(Fits(r.S_COMMENT, 25, 100));
    });
    EXPECT_GE(complaints, 1);
    EXPECT_LE(complaints, 15);
    EXPECT_GE(recommends, 1);
    EXPECT_LE(recommends, 15);
}

TEST_F(TPCHDataSet, PartsuppHasFourDifferentSuppliersPerPart)
{
    for (double scale : {0.01, 0.012, 0.0002}) {
        m_Set.SetBenchmarkScale(scale);
        SCOPED_TRACE(scale);
        const __int64 suppliers = m_Set.GetSuppliers();
        // With two suppliers a part can have no more than two different ones, so the expected
        // number drops from 4 to 2.
        const size_t perPart = static_cast<size_t>(std::min<__int64>(4, suppliers));
        std::map<__int64, std::set<__int64>> ofPart;
        ForEachRow<CTB_H_Partsupp>(TPCH_PARTSUPP, [&](const TPCH_PARTSUPP_ROW& r) {
            ofPart[r.PS_PARTKEY].insert(r.PS_SUPPKEY);
            EXPECT_GE(r.PS_SUPPKEY, 1);
            EXPECT_LE(r.PS_SUPPKEY, suppliers);
            EXPECT_GE(r.PS_AVAILQTY, 1);
            EXPECT_LE(r.PS_AVAILQTY, 9999);
            EXPECT_GE(r.PS_SUPPLYCOST, 1.0);
            EXPECT_LE(r.PS_SUPPLYCOST, 1000.0);
            EXPECT_TRUE(Fits(r.PS_COMMENT, 49, 198));
        });
        ASSERT_EQ(static_cast<__int64>(ofPart.size()), m_Set.GetParts());
        // A supplier given twice for the same part would shrink that part's set below the expected
        // size.
        for (const auto& p : ofPart)
            ASSERT_EQ(p.second.size(), perPart) << "part " << p.first;
    }
}

TEST_F(TPCHDataSet, CustomersNationsAndRegions)
{
    const std::set<std::string> segments = Words(CMarketSegmentDistribution());
    const std::regex name("Customer#[0-9]{9}");
    __int64 key = 0;
    std::set<std::string> codes;
    ForEachRow<CTB_H_Customer>(TPCH_CUSTOMER, [&](const TPCH_CUSTOMER_ROW& r) {
        EXPECT_EQ(r.C_CUSTKEY, ++key);
        EXPECT_TRUE(std::regex_match(r.C_NAME, name));
        EXPECT_TRUE(Fits(r.C_ADDRESS, 10, 40));
        // atoi stops at the first hyphen, so "16-..." reads as 16 and must belong to nation 6.
        EXPECT_EQ(std::atoi(r.C_PHONE), r.C_NATIONKEY + 10);
        EXPECT_TRUE(Fits(r.C_PHONE, 15, 15));
        codes.insert(std::string(r.C_PHONE, 2));
        EXPECT_EQ(segments.count(r.C_MKTSEGMENT), 1u) << r.C_MKTSEGMENT;
        EXPECT_TRUE(Fits(r.C_COMMENT, 29, 116));
    });
    EXPECT_EQ(codes.size(), 25u);

    const std::set<std::string> nations = Words(CNations2Distribution());
    const std::set<std::string> regions = Words(CRegionsDistribution());
    std::map<int, int> regionOf;
    ForEachRow<CTB_H_Nation>(TPCH_NATION, [&](const TPCH_NATION_ROW& r) {
        EXPECT_EQ(nations.count(r.N_NAME), 1u);
        regionOf[r.N_NATIONKEY] = r.N_REGIONKEY;
        EXPECT_TRUE(Fits(r.N_COMMENT, 31, 114));
    });
    // Checked before the lookup by key below, because operator[] would add an entry for a missing
    // nation.
    ASSERT_EQ(regionOf.size(), 25u);
    EXPECT_EQ(regionOf.begin()->first, 0);
    EXPECT_EQ(regionOf[6], 3);   // FRANCE in EUROPE
    std::set<int> regionKeys;
    ForEachRow<CTB_H_Region>(TPCH_REGION, [&](const TPCH_REGION_ROW& r) {
        EXPECT_EQ(regions.count(r.R_NAME), 1u);
        regionKeys.insert(r.R_REGIONKEY);
        EXPECT_TRUE(Fits(r.R_COMMENT, 31, 115));
    });
    EXPECT_EQ(regionKeys, (std::set<int>{0, 1, 2, 3, 4}));
    TPCH_NATION_ROW france;
    // Row ids start at 1 and nation keys at 0, so id 7 stands for key 6.
    ASSERT_TRUE(Table<CTB_H_Nation>(m_Set, TPCH_NATION).Generate(7, france));
    EXPECT_STREQ(france.N_NAME, "FRANCE");
}

TEST_F(TPCHDataSet, OrdersAgreeWithTheirLines)
{
    // What the lines say about their order, gathered in the first walk: how many there are, the
    // unrounded total, how many have status F, and the ship date of the first.
    struct Totals {
        int lines = 0;
        double total = 0.0;
        int shipped = 0;
        kxDateTime date;
    };
    std::map<__int64, Totals> byKey;
    const std::set<std::string> modes = Words(CSModeDistribution());
    const kxDateTime current(1995, 6, 17);
    std::set<int> lineCounts;
    ForEachRow<CTB_H_Lineitem>(TPCH_LINEITEM, [&](const TPCH_LINEITEM_ROW& r) {
        Totals& t = byKey[r.L_ORDERKEY];
        // The entry starts at zero with an order's first line, so line numbers must count up from
        // 1 within each order.
        EXPECT_EQ(r.L_LINENUMBER, ++t.lines) << "order " << r.L_ORDERKEY;
        // Tax is added to the price and the discount taken off the result: 1000 at 8% tax and 10%
        // discount gives 1000 * 1.08 * 0.9 = 972.
        t.total += r.L_EXTENDEDPRICE * (1 + r.L_TAX) * (1 - r.L_DISCOUNT);
        t.shipped += r.L_LINESTATUS == 'F';
        EXPECT_GE(r.L_PARTKEY, 1);
        EXPECT_LE(r.L_PARTKEY, 2000);
        EXPECT_GE(r.L_QUANTITY, 1);
        EXPECT_LE(r.L_QUANTITY, 50);
        const __int64 p = r.L_PARTKEY;
        EXPECT_NEAR(r.L_EXTENDEDPRICE, r.L_QUANTITY * (90000 + (p / 10) % 20001 + 100 * (p % 1000)) / 100.0, 1e-6);
        EXPECT_GE(r.L_DISCOUNT, 0.0);
        EXPECT_LE(r.L_DISCOUNT, 0.1);
        EXPECT_LE(r.L_TAX, 0.08);
        EXPECT_LT(r.L_SHIPDATE, r.L_RECEIPTDATE);
        EXPECT_LE(r.L_RECEIPTDATE, kxDateTime(1998, 12, 31));
        const std::string flag = r.L_RETURNFLAG;
        // Compares two truths, so it holds both ways: N for lines received after the current date
        // and for no others. A line received on that very day must have R or A.
        EXPECT_EQ(flag == "N", r.L_RECEIPTDATE > current) << flag;
        EXPECT_TRUE(flag == "R" || flag == "A" || flag == "N") << flag;
        EXPECT_EQ(r.L_LINESTATUS, r.L_SHIPDATE > current ? 'O' : 'F');
        EXPECT_EQ(modes.count(r.L_SHIPMODE), 1u) << r.L_SHIPMODE;
        EXPECT_TRUE(Fits(r.L_SHIPINSTRUCT, 4, 25));
        EXPECT_TRUE(Fits(r.L_COMMENT, 10, 43));
        if (t.lines == 1)
            t.date = r.L_SHIPDATE;
    });

    const std::regex priority("[1-5]-[A-Z ]+"), clerk("Clerk#00000000[0-9]|Clerk#000000010");
    __int64 index = 0;
    ForEachRow<CTB_H_Order>(TPCH_ORDER, [&](const TPCH_ORDER_ROW& r) {
        EXPECT_EQ(r.O_ORDERKEY, TPCH_SparseOrderKey(++index));
        // Fatal because operator[] on the next line would insert an empty entry for a missing key
        // and upset the final count.
        ASSERT_EQ(byKey.count(r.O_ORDERKEY), 1u) << r.O_ORDERKEY;
        const Totals& t = byKey[r.O_ORDERKEY];
        lineCounts.insert(t.lines);
        // The order's price must equal its summed lines rounded to the cent; the tolerance is
        // below one cent, so a price a whole cent off fails.
        EXPECT_NEAR(r.O_TOTALPRICE, std::round(t.total * 100) / 100, 0.006);
        // F when all lines are F, O when none is, P for a mix such as 3 of 5.
        EXPECT_EQ(r.O_ORDERSTATUS, t.shipped == t.lines ? 'F' : t.shipped == 0 ? 'O' : 'P');
        EXPECT_GE(r.O_CUSTKEY, 1);
        EXPECT_LE(r.O_CUSTKEY, 1500);
        // Customers whose key is a multiple of 3 place no orders: 500 of the 1500 at this scale.
        EXPECT_NE(r.O_CUSTKEY % 3, 0);
        EXPECT_GE(r.O_ORDERDATE, kxDateTime(1992, 1, 1));
        EXPECT_LE(r.O_ORDERDATE, kxDateTime(1998, 8, 2));
        EXPECT_GT(t.date, r.O_ORDERDATE);
        // The first line ships 1 to 121 days after the order date.
        EXPECT_LE(t.date, r.O_ORDERDATE + kxDateTimeSpan::Days(121));
        EXPECT_TRUE(std::regex_match(r.O_ORDERPRIORITY, priority));
        EXPECT_TRUE(std::regex_match(r.O_CLERK, clerk));
        EXPECT_EQ(r.O_SHIPPRIORITY, 0);
        EXPECT_TRUE(Fits(r.O_COMMENT, 19, 78));
    });
    // Each of the 15000 orders was found among the lines, so an equal size means no line belongs
    // to an unknown order.
    EXPECT_EQ(byKey.size(), 15000u);
    EXPECT_EQ(lineCounts, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(TPCHDataSet, SameRowsFromTwoThreadsInTwoOrders)
{
    CTB_H_Lineitem& lines = Table<CTB_H_Lineitem>(m_Set, TPCH_LINEITEM);
    CTB_H_Customer& customers = Table<CTB_H_Customer>(m_Set, TPCH_CUSTOMER);
    // 1500 is the number of customers at this scale, so each id is valid in both tables.
    const __int64 first = 1, last = 1500;
    auto fingerprint = [](const TPCH_LINEITEM_ROW& l, const TPCH_CUSTOMER_ROW& c) {
        std::ostringstream s;
        s << l.L_ORDERKEY << ',' << l.L_LINENUMBER << ',' << l.L_PARTKEY << ',' << l.L_SUPPKEY << ','
          << l.L_EXTENDEDPRICE << ',' << Day(l.L_SHIPDATE) << ',' << l.L_COMMENT << '|' << c.C_NAME << ','
          << c.C_PHONE << ',' << c.C_COMMENT;
        return s.str();
    };
    // Each thread rewrites the comments of its own rows, as a loader may.
    auto walk = [&](bool forward, std::vector<std::string>& out) {
        // Slots start empty, so a walk that returns early leaves gaps that fail the comparison at
        // the end.
        out.assign(static_cast<size_t>(last - first + 1), "");
        for (__int64 i = 0; i <= last - first; ++i) {
            // The backward walk starts at 1500 and ends at 1, yet both store a row under id -
            // first, so equal slots hold equal ids.
            const __int64 id = forward ? first + i : last - i;
            if (!lines.MakeRow(id) || !customers.MakeRow(id))
                return;
            out[static_cast<size_t>(id - first)] = fingerprint(lines.GetRow(), customers.GetRow());
            // Done after the fingerprint is taken. If the threads shared a row, or MakeRow did not
            // build the comment anew, the x's could turn up in a fingerprint.
            lines.GetRow().L_COMMENT.assign(40, 'x');
        }
    };
    std::vector<std::string> forward, backward;
    std::thread a(walk, true, std::ref(forward));
    std::thread b(walk, false, std::ref(backward));
    a.join();
    b.join();
    for (__int64 id = first; id <= last; ++id) {
        TPCH_LINEITEM_ROW l;
        TPCH_CUSTOMER_ROW c;
        // Generate fills rows owned by this test, which gives a third result to hold against both
        // walks.
        ASSERT_TRUE(lines.Generate(id, l));
        ASSERT_TRUE(customers.Generate(id, c));
        const size_t k = static_cast<size_t>(id - first);
        EXPECT_EQ(forward[k], fingerprint(l, c)) << id;
        EXPECT_EQ(backward[k], forward[k]) << id;
    }
}

TEST(TPCHDistributions, WordListsAndSyllables)
{
    EXPECT_EQ(CNations2Distribution().GetWordCount(), 25);
    EXPECT_EQ(CRegionsDistribution().GetWordCount(), 5);
    EXPECT_EQ(CTypesDistribution().GetWordCount(), 150);
    EXPECT_EQ(CContainerDistribution().GetWordCount(), 40);
    EXPECT_EQ(Words(CSModeDistribution()), (std::set<std::string>{"AIR", "AIR REG", "FOB", "MAIL", "RAIL", "SHIP", "TRUCK"}));
    EXPECT_EQ(Words(CWord1Distribution()), (std::set<std::string>{"special", "pending", "unusual", "express"}));
    EXPECT_EQ(Words(CWord2Distribution()), (std::set<std::string>{"packages", "requests", "accounts", "deposits"}));
    EXPECT_EQ(CNations2Distribution().GetWord(25), nullptr);

    const std::set<std::string> types = Words(CTypesDistribution());
    CTypesDistribution d;
    // A fixed seed, since the checks after the loop need all 5 endings and all 30 beginnings to
    // turn up within 400 draws.
    d.SetSeed(3);
    std::set<std::string> third, firstTwo;
    for (int i = 0; i < 400; ++i) {
        third.insert(d.PickSyllable3());
        const std::string pattern = d.PickSyllable12();
        ASSERT_EQ(pattern.back(), '%');
        ASSERT_LE(pattern.size(), 25u);
        firstTwo.insert(pattern);
        // Drops the trailing % to leave the first two words, which must have one space between
        // them.
        const std::string stem = pattern.substr(0, pattern.size() - 1);
        EXPECT_EQ(std::count(stem.begin(), stem.end(), ' '), 1) << stem;
        EXPECT_NE(types.lower_bound(stem + " "), types.end());
        // In a sorted set the first type not below "stem " starts with it if any type does, so
        // this shows the pattern matches a real type. The added space keeps a stem from matching a
        // longer second word.
        EXPECT_EQ(types.lower_bound(stem + " ")->compare(0, stem.size() + 1, stem + " "), 0) << stem;
    }
    EXPECT_EQ(third, (std::set<std::string>{"TIN", "NICKEL", "BRASS", "STEEL", "COPPER"}));
    // 150 types with 5 possible endings leave 30 beginnings.
    EXPECT_EQ(firstTwo.size(), 30u);
    for (const std::string& t : types) {
        ASSERT_LE(t.size(), 25u);
        EXPECT_EQ(t.find(','), std::string::npos);
    }
}

TEST(TPCHDistributions, EachSeedOfAUserStartsAnotherSequenceRepeatedFromRunToRun)
{
    // One "run": a user's executions each seed a fresh distribution.
    auto run = [](std::vector<std::string>& words) {
        for (int execution = 0; execution < 20; ++execution) {
            CNations2Distribution d;
            // The seed is the same in all 20 executions, yet each is expected to go on with
            // another sequence.
            d.SetSeed(7);
            words.push_back(d.PickString());
            words.push_back(d.PickString());
        }
    };
    std::vector<std::string> a, b;
    // Each run gets a new thread, and the first is joined before the second starts. Equal lists
    // require that what sets the executions apart begins afresh in each run.
    std::thread first(run, std::ref(a));
    first.join();
    std::thread second(run, std::ref(b));
    second.join();
    EXPECT_EQ(a, b);
    // If SetSeed(7) restarted the same sequence each time, the 40 words would hold at most 2
    // different ones.
    EXPECT_GT(std::set<std::string>(a.begin(), a.end()).size(), 10u);
}
