/*
 * Checks the TPC-C row generators for row counts per scale, key ranges, column limits, agreement
 * between tables and repeatability. The fixture holds one data set, and tests reach a typed table
 * by casting the pointer that GetTable returns. Rows come in two ways: MakeRow fills the calling
 * thread's cursor, which GetRow then reads, while Generate fills a row that the caller supplies.
 * Full walks call Reset, then SetStartID(1), then MakeRow with rising ids; other tests jump to ids
 * whose keys can be worked out by hand.
 */
#include "CDS_TPCC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A text fits its column and can travel unquoted in a comma-separated line.
::testing::AssertionResult Fits(const char* text, size_t minLen, size_t maxLen)
{
    const size_t len = std::strlen(text);
    // Both bounds are inclusive, so passing the same number twice, as for the two-letter state,
    // demands an exact length.
    if (len < minLen || len > maxLen)
        return ::testing::AssertionFailure() << "'" << text << "' has " << len << " characters";
    if (std::strpbrk(text, ",\\\"'\t\r\n"))
        return ::testing::AssertionFailure() << "'" << text << "' holds a forbidden character";
    return ::testing::AssertionSuccess();
}

// Shared by warehouse, district and customer rows, whose address columns have the same limits. The
// checks are non-fatal, so one bad column does not hide the others.
void ExpectAddress(const char* street1, const char* street2, const char* city, const char* state,
                   const char* zip)
{
    EXPECT_TRUE(Fits(street1, 10, 20));
    EXPECT_TRUE(Fits(street2, 10, 20));
    EXPECT_TRUE(Fits(city, 10, 20));
    EXPECT_TRUE(Fits(state, 2, 2));
    EXPECT_TRUE(Fits(zip, 9, 9));
    // Skips the four leading characters and compares the remaining five, so "123411111" passes.
    EXPECT_STREQ(zip + 4, "11111");
}

// Builds the 10 x 10 x 10 = 1000 last names by joining three syllables. The shortest have 9
// characters (BARBARBAR) and the longest 15, which is why the customer test can ask for at least
// 9.
std::set<std::string> AllLastNames()
{
    static const char* const syllables[] = {"BAR", "OUGHT", "ABLE", "PRI", "PRES",
                                            "ESE", "ANTI", "CALLY", "ATION", "EING"};
    std::set<std::string> names;
    for (const char* a : syllables)
        for (const char* b : syllables)
            for (const char* c : syllables)
                names.insert(std::string(a) + b + c);
    return names;
}

std::string Date(const struct tm& t)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124, 0, 1 becomes "2024-1-1". Nothing is
    // zero-padded and the time of day is dropped, so expected strings must be written the same
    // way.
    return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" + std::to_string(t.tm_mday);
}

// Turns a row into text so that two rows compare as strings, untouched by struct padding or bytes
// after a terminator. Streams print floating values with six significant digits by default, and
// Date drops the time, so smaller differences do not show.
std::string Fingerprint(const TPCC_CUSTOMER_ROW& r)
{
    std::ostringstream s;
    s << r.C_ID << ',' << r.C_D_ID << ',' << r.C_W_ID << ',' << r.C_FIRST << ',' << r.C_MIDDLE << ','
      << r.C_LAST << ',' << r.C_STREET_1 << ',' << r.C_STREET_2 << ',' << r.C_CITY << ',' << r.C_STATE
      << ',' << r.C_ZIP << ',' << r.C_PHONE << ',' << Date(r.C_SINCE) << ',' << r.C_CREDIT << ','
      << r.C_CREDIT_LIM << ',' << r.C_DISCOUNT << ',' << r.C_BALANCE << ',' << r.C_YTD_PAYMENT << ','
      << r.C_PAYMENT_CNT << ',' << r.C_DELIVERY_CNT << ',' << r.C_DATA;
    return s.str();
}

// Six significant digits still show the cents of the largest amount the tests allow, 9999.99.
std::string Fingerprint(const TPCC_ORDER_LINE_ROW& r)
{
    std::ostringstream s;
    s << r.OL_O_ID << ',' << r.OL_D_ID << ',' << r.OL_W_ID << ',' << r.OL_NUMBER << ',' << r.OL_I_ID << ','
      << r.OL_SUPPLY_W_ID << ',' << r.OL_QUANTITY << ',' << r.OL_AMOUNT << ',' << r.OL_DIST_INFO << ','
      << Date(r.OL_DELIVERY_D);
    return s.str();
}

// The cast is unchecked: TABLE must be the class that stands at position n, and n must be a valid
// position, since GetTable returns null outside the range.
template <class TABLE>
TABLE& Table(CDS_TPCC& set, int n)
{
    return *static_cast<TABLE*>(set.GetTable(n));
}

// GoogleTest builds a new fixture object for each test, so a scale set in one test does not reach
// the next. Tests start with one warehouse, which makes the row counts equal to the figures per
// warehouse.
class TPCCDataSet : public ::testing::Test {
protected:
    void SetUp() override { m_Set.SetBenchmarkScale(1.0); }

    // Every row of a table at the current scale, made through the shared cursor.
    template <class TABLE, class F>
    void ForEachRow(int n, F f)
    {
        TABLE& table = Table<TABLE>(m_Set, n);
        // Drops the position that an earlier walk on this thread may have left behind.
        table.Reset();
        // A fatal assertion here returns from this helper only and the test carries on. The totals
        // that tests check after a walk therefore also notice a walk that ended early.
        ASSERT_TRUE(table.SetStartID(1));
        for (__int64 id = 1; id <= table.GetRowCount(); ++id) {
            ASSERT_TRUE(table.MakeRow(id)) << id;
            f(table.GetRow());
        }
        // The id just past the last row must be refused, so a loader cannot run over the end.
        EXPECT_FALSE(table.MakeRow(table.GetRowCount() + 1));
    }

    CDS_TPCC m_Set;
};

} // namespace

// The scale is cut down to whole warehouses: 2.7 gives 2 x 30000 = 60000 customers and 0.5 gives
// none, while the item table keeps its 100000 rows throughout.
TEST_F(TPCCDataSet, RowCountsFollowTheScale)
{
    struct Case {
        int table;
        __int64 perWarehouse;
        bool scaled;
    };
    // The vector below is filled in this order and later indexed with TPCC_CUSTOMER and TPCC_ITEM,
    // so those entries must stay at the positions their constants name.
    const Case cases[] = {
        {TPCC_ITEM, 100000, false}, {TPCC_WAREHOUSE, 1, true},    {TPCC_STOCK, 100000, true},
        {TPCC_DISTRICT, 10, true},  {TPCC_CUSTOMER, 30000, true}, {TPCC_HISTORY, 30000, true},
        {TPCC_ORDER, 30000, true},  {TPCC_ORDER_LINE, 300000, true}, {TPCC_NEW_ORDER, 9000, true},
    };
    // Valid positions are 0 to 8; the neighbours on both sides must give null.
    ASSERT_EQ(m_Set.GetTableCount(), 9);
    EXPECT_EQ(m_Set.GetTable(9), nullptr);
    EXPECT_EQ(m_Set.GetTable(-1), nullptr);

    // Taken before the scale changes, as the loaders do.
    std::vector<PDNTable*> tables;
    for (const Case& c : cases)
        tables.push_back(m_Set.GetTable(c.table));

    // The scale 0.0 has to stay last, because the checks after the loop rely on a data set without
    // warehouses.
    for (double scale : {1.0, 2.7, 0.5, 0.0}) {
        m_Set.SetBenchmarkScale(scale);
        const __int64 warehouses = static_cast<__int64>(scale);
        for (size_t i = 0; i < tables.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(tables[i]->GetBaseRowCount(), c.perWarehouse) << c.table;
            EXPECT_EQ(tables[i]->IsScaled(), c.scaled) << c.table;
            EXPECT_EQ(tables[i]->GetRowCount(), c.scaled ? c.perWarehouse * warehouses : c.perWarehouse)
                << "table " << c.table << " scale " << scale;
        }
    }
    EXPECT_EQ(Table<CDS_TPCC_Item>(m_Set, TPCC_ITEM).m_nItemCount, 100000);

    // Below one warehouse there is no scaled row to make.
    EXPECT_FALSE(tables[TPCC_CUSTOMER]->MakeRow(1));
    EXPECT_TRUE(tables[TPCC_ITEM]->MakeRow(1));
}

TEST_F(TPCCDataSet, IdsOutsideTheTableMakeNoRow)
{
    CDS_TPCC_Order& orders = Table<CDS_TPCC_Order>(m_Set, TPCC_ORDER);
    TPCC_ORDER_ROW row{};
    // A marker no generated order can carry. It must survive the loop, which shows that a refused
    // Generate leaves the caller's key alone.
    row.O_ID = -7;
    // Zero and -1 lie below the first id, and 30001 is the first id past the 30000 orders of one
    // warehouse.
    for (__int64 id : {__int64(0), __int64(-1), __int64(30001)}) {
        EXPECT_FALSE(orders.Generate(id, row)) << id;
        EXPECT_FALSE(orders.MakeRow(id)) << id;
        EXPECT_FALSE(orders.SetStartID(id)) << id;
    }
    EXPECT_EQ(row.O_ID, -7);
}

TEST_F(TPCCDataSet, KeysOfTheSecondWarehouse)
{
    m_Set.SetBenchmarkScale(2.0);
    TPCC_ORDER_LINE_ROW line;
    // A warehouse owns 300000 order lines, so id 300001 is the first line of the first order in
    // warehouse 2.
    ASSERT_TRUE(Table<CDS_TPCC_OrderLine>(m_Set, TPCC_ORDER_LINE).Generate(300001, line));
    EXPECT_EQ(std::make_tuple(line.OL_W_ID, line.OL_D_ID, line.OL_O_ID, line.OL_NUMBER), std::make_tuple(2, 1, 1, 1));
    ASSERT_TRUE(Table<CDS_TPCC_OrderLine>(m_Set, TPCC_ORDER_LINE).Generate(600000, line));
    // The line number is left out here, because the last line's number depends on how many lines
    // that order has.
    EXPECT_EQ(std::make_tuple(line.OL_W_ID, line.OL_D_ID, line.OL_O_ID), std::make_tuple(2, 10, 3000));
    TPCC_STOCK_ROW stock;
    // With 100000 stock rows per warehouse, id 100001 is item 1 again, now in warehouse 2.
    ASSERT_TRUE(Table<CDS_TPCC_Stock>(m_Set, TPCC_STOCK).Generate(100001, stock));
    EXPECT_EQ(std::make_tuple(stock.S_W_ID, stock.S_I_ID), std::make_tuple(2, 1));
    TPCC_NEW_ORDER_ROW no;
    // A district has 900 new orders and a warehouse 9000, so id 18000 is the last one of warehouse
    // 2: district 10, order 2100 + 900 = 3000.
    ASSERT_TRUE(Table<CDS_TPCC_NewOrder>(m_Set, TPCC_NEW_ORDER).Generate(18000, no));
    EXPECT_EQ(std::make_tuple(no.NO_W_ID, no.NO_D_ID, no.NO_O_ID), std::make_tuple(2, 10, 3000));
}

TEST_F(TPCCDataSet, WarehouseAndDistricts)
{
    int warehouses = 0;
    ForEachRow<CDS_TPCC_Warehouse>(TPCC_WAREHOUSE, [&](const TPCC_WAREHOUSE_ROW& r) {
        ++warehouses;
        EXPECT_EQ(r.W_ID, 1);
        EXPECT_TRUE(Fits(r.W_NAME, 6, 10));
        ExpectAddress(r.W_STREET_1, r.W_STREET_2, r.W_CITY, r.W_STATE, r.W_ZIP);
        EXPECT_GE(r.W_TAX, 0.0);
        EXPECT_LE(r.W_TAX, 0.2);
        // Equals the sum over the ten districts, which are checked below to hold 30000 each.
        EXPECT_EQ(r.W_YTD, 300000.0);
    });
    EXPECT_EQ(warehouses, 1);

    std::set<int> districts;
    ForEachRow<CDS_TPCC_District>(TPCC_DISTRICT, [&](const TPCC_DISTRICT_ROW& r) {
        EXPECT_EQ(r.D_W_ID, 1);
        districts.insert(r.D_ID);
        EXPECT_TRUE(Fits(r.D_NAME, 6, 10));
        ExpectAddress(r.D_STREET_1, r.D_STREET_2, r.D_CITY, r.D_STATE, r.D_ZIP);
        EXPECT_GE(r.D_TAX, 0.0);
        EXPECT_LE(r.D_TAX, 0.2);
        EXPECT_EQ(r.D_YTD, 30000.0);
        // One past the 3000 orders that a district is loaded with.
        EXPECT_EQ(r.D_NEXT_O_ID, 3001);
    });
    EXPECT_EQ(districts, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(TPCCDataSet, CustomersAndHistory)
{
    const std::set<std::string> names = AllLastNames();
    std::set<std::pair<int, int>> keys;
    int badCredit = 0;
    ForEachRow<CDS_TPCC_Customer>(TPCC_CUSTOMER, [&](const TPCC_CUSTOMER_ROW& r) {
        EXPECT_EQ(r.C_W_ID, 1);
        ASSERT_GE(r.C_ID, 1);
        ASSERT_LE(r.C_ID, 3000);
        // Collects distinct keys. With customer ids held to 1..3000, reaching 30000 pairs takes at
        // least ten districts and leaves no room for duplicates.
        keys.emplace(r.C_D_ID, r.C_ID);
        EXPECT_TRUE(Fits(r.C_FIRST, 8, 16));
        EXPECT_STREQ(r.C_MIDDLE, "OE");
        EXPECT_TRUE(Fits(r.C_LAST, 9, 16));
        EXPECT_EQ(names.count(r.C_LAST), 1u) << r.C_LAST;
        ExpectAddress(r.C_STREET_1, r.C_STREET_2, r.C_CITY, r.C_STATE, r.C_ZIP);
        EXPECT_TRUE(Fits(r.C_PHONE, 16, 16));
        // strspn counts leading digits, so 16 of them in a text of 16 characters means nothing but
        // digits.
        EXPECT_EQ(std::strspn(r.C_PHONE, "0123456789"), 16u);
        EXPECT_EQ(Date(r.C_SINCE), "2024-1-1");
        const std::string credit = r.C_CREDIT;
        EXPECT_TRUE(credit == "GC" || credit == "BC") << credit;
        // The comparison adds 0 or 1. About one customer in ten is expected to have bad credit, so
        // the total is held within 10 percent of 3000.
        badCredit += credit == "BC";
        EXPECT_EQ(r.C_CREDIT_LIM, 50000.0);
        EXPECT_GE(r.C_DISCOUNT, 0.0);
        EXPECT_LE(r.C_DISCOUNT, 0.5);
        EXPECT_EQ(r.C_BALANCE, -10.0);
        EXPECT_EQ(r.C_YTD_PAYMENT, 10.0);
        EXPECT_EQ(r.C_PAYMENT_CNT, 1);
        EXPECT_EQ(r.C_DELIVERY_CNT, 0);
        EXPECT_TRUE(Fits(r.C_DATA, 300, 500));
    });
    EXPECT_EQ(keys.size(), 30000u);
    EXPECT_GT(badCredit, 2700);
    EXPECT_LT(badCredit, 3300);

    // The first 1000 customers of a district take the names 0..999 in turn.
    CDS_TPCC_Customer& customers = Table<CDS_TPCC_Customer>(m_Set, TPCC_CUSTOMER);
    // The number is the id minus one, and its three decimal digits pick the syllables: 372 gives
    // 371, so 3, 7, 1 is PRI, CALLY, OUGHT. Id 3372 is customer 372 of the second district and
    // gets the same name.
    const std::pair<__int64, const char*> named[] = {
        {1, "BARBARBAR"}, {372, "PRICALLYOUGHT"}, {1000, "EINGEINGEING"}, {3000 + 372, "PRICALLYOUGHT"}};
    for (const auto& n : named) {
        TPCC_CUSTOMER_ROW r;
        ASSERT_TRUE(customers.Generate(n.first, r));
        EXPECT_STREQ(r.C_LAST, n.second) << n.first;
    }

    std::set<std::pair<int, int>> historyKeys;
    ForEachRow<CDS_TPCC_History>(TPCC_HISTORY, [&](const TPCC_HISTORY_ROW& r) {
        EXPECT_EQ(r.H_W_ID, 1);
        EXPECT_EQ(r.H_C_W_ID, 1);
        EXPECT_EQ(r.H_D_ID, r.H_C_D_ID);
        historyKeys.emplace(r.H_C_D_ID, r.H_C_ID);
        EXPECT_EQ(r.H_AMOUNT, 10.0);
        EXPECT_TRUE(Fits(r.H_DATA, 12, 24));
        EXPECT_EQ(std::strstr(r.H_DATA, "$$$$"), nullptr);
    });
    // The history table has as many rows as there are customers, so equal key sets mean exactly
    // one history row per customer.
    EXPECT_EQ(historyKeys, keys);
}

TEST_F(TPCCDataSet, OrdersLinesAndNewOrders)
{
    std::map<std::pair<int, int>, int> lineCount;   // (district, order) -> o_ol_cnt
    std::map<int, std::set<int>> customersOfDistrict;
    ForEachRow<CDS_TPCC_Order>(TPCC_ORDER, [&](const TPCC_ORDER_ROW& r) {
        EXPECT_EQ(r.O_W_ID, 1);
        ASSERT_GE(r.O_ID, 1);
        ASSERT_LE(r.O_ID, 3000);
        // emplace reports false when the key exists, so a repeated order number within a district
        // fails here. The stored line count is compared with the real lines further down.
        EXPECT_TRUE(lineCount.emplace(std::make_pair(r.O_D_ID, r.O_ID), r.O_OL_CNT).second);
        customersOfDistrict[r.O_D_ID].insert(r.O_C_ID);
        EXPECT_GE(r.O_C_ID, 1);
        EXPECT_LE(r.O_C_ID, 3000);
        // Orders 2101 to 3000 are the ones that also appear as new orders below; they have no
        // carrier yet, which is stored as 0.
        if (r.O_ID >= 2101) {
            EXPECT_EQ(r.O_CARRIER_ID, 0) << r.O_ID;
        } else {
            EXPECT_GE(r.O_CARRIER_ID, 1) << r.O_ID;
            EXPECT_LE(r.O_CARRIER_ID, 10) << r.O_ID;
        }
        EXPECT_GE(r.O_OL_CNT, 5);
        EXPECT_LE(r.O_OL_CNT, 15);
        EXPECT_EQ(r.O_ALL_LOCAL, 1);
        EXPECT_EQ(Date(r.O_ENTRY_D), "2024-1-1");
    });
    ASSERT_EQ(lineCount.size(), 30000u);
    // A district has 3000 orders with customer ids from 1 to 3000, so 3000 distinct ids mean that
    // each customer ordered exactly once.
    for (const auto& d : customersOfDistrict)
        EXPECT_EQ(d.second.size(), 3000u) << "customers of district " << d.first << " are not a permutation";

    std::map<std::pair<int, int>, int> linesSeen;
    std::set<int> countsSeen;
    ForEachRow<CDS_TPCC_OrderLine>(TPCC_ORDER_LINE, [&](const TPCC_ORDER_LINE_ROW& r) {
        EXPECT_EQ(r.OL_W_ID, 1);
        const auto key = std::make_pair(r.OL_D_ID, r.OL_O_ID);
        // A missing map entry starts at 0, so the first line of an order must be number 1 and
        // later ones must follow without a gap.
        const int seen = ++linesSeen[key];
        EXPECT_EQ(r.OL_NUMBER, seen) << "order " << r.OL_O_ID;   // lines come in order, from 1
        EXPECT_GE(r.OL_I_ID, 1);
        EXPECT_LE(r.OL_I_ID, 100000);
        EXPECT_EQ(r.OL_SUPPLY_W_ID, 1);
        EXPECT_EQ(r.OL_QUANTITY, 5);
        if (r.OL_O_ID >= 2101) {
            EXPECT_GE(r.OL_AMOUNT, 0.01);
            EXPECT_LE(r.OL_AMOUNT, 9999.99);
        } else {
            EXPECT_EQ(r.OL_AMOUNT, 0.0);
        }
        EXPECT_TRUE(Fits(r.OL_DIST_INFO, 24, 24));
    });
    // Checked before the loop below, whose operator[] would add an entry for an order without
    // lines and so change the size.
    EXPECT_EQ(linesSeen.size(), 30000u);
    for (const auto& o : lineCount) {
        EXPECT_EQ(linesSeen[o.first], o.second) << "order " << o.first.second << " of district " << o.first.first;
        countsSeen.insert(o.second);
    }
    EXPECT_EQ(countsSeen.size(), 11u);   // every count from 5 to 15 occurs

    std::set<std::pair<int, int>> newOrders;
    ForEachRow<CDS_TPCC_NewOrder>(TPCC_NEW_ORDER, [&](const TPCC_NEW_ORDER_ROW& r) {
        EXPECT_EQ(r.NO_W_ID, 1);
        EXPECT_GE(r.NO_O_ID, 2101);
        EXPECT_LE(r.NO_O_ID, 3000);
        newOrders.emplace(r.NO_D_ID, r.NO_O_ID);
    });
    EXPECT_EQ(newOrders.size(), 9000u);
}

TEST_F(TPCCDataSet, ItemsAndStock)
{
    int original = 0;
    std::set<int> items;
    ForEachRow<CDS_TPCC_Item>(TPCC_ITEM, [&](const TPCC_ITEM_ROW& r) {
        items.insert(r.I_ID);
        EXPECT_GE(r.I_IM_ID, 1);
        EXPECT_LE(r.I_IM_ID, 10000);
        EXPECT_TRUE(Fits(r.I_NAME, 14, 24));
        EXPECT_GE(r.I_PRICE, 1.0);
        EXPECT_LE(r.I_PRICE, 100.0);
        EXPECT_TRUE(Fits(r.I_DATA, 26, 50));
        original += std::strstr(r.I_DATA, "ORIGINAL") != nullptr;
    });
    EXPECT_EQ(items.size(), 100000u);
    EXPECT_EQ(*items.rbegin(), 100000);
    // About a tenth of the 100000 items carry the word, so the total is allowed 1000 either way.
    // The same range serves for stock.
    EXPECT_GT(original, 9000);
    EXPECT_LT(original, 11000);

    original = 0;
    std::set<int> stock;
    ForEachRow<CDS_TPCC_Stock>(TPCC_STOCK, [&](const TPCC_STOCK_ROW& r) {
        EXPECT_EQ(r.S_W_ID, 1);
        stock.insert(r.S_I_ID);
        EXPECT_GE(r.S_QUANTITY, 10);
        EXPECT_LE(r.S_QUANTITY, 100);
        for (const char* dist : r.S_DIST)
            EXPECT_TRUE(Fits(dist, 24, 24));
        EXPECT_EQ(r.S_YTD + r.S_ORDER_CNT + r.S_REMOTE_CNT, 0);
        EXPECT_TRUE(Fits(r.S_DATA, 26, 50));
        original += std::strstr(r.S_DATA, "ORIGINAL") != nullptr;
    });
    // With one warehouse, the stock rows must cover exactly the items that exist.
    EXPECT_EQ(stock, items);
    EXPECT_GT(original, 9000);
    EXPECT_LT(original, 11000);
}

TEST_F(TPCCDataSet, SameRowsFromTwoThreadsInTwoOrders)
{
    m_Set.SetBenchmarkScale(2.0);
    CDS_TPCC_Customer& customers = Table<CDS_TPCC_Customer>(m_Set, TPCC_CUSTOMER);
    CDS_TPCC_OrderLine& lines = Table<CDS_TPCC_OrderLine>(m_Set, TPCC_ORDER_LINE);
    // Customer ids up to 30000 belong to warehouse 1, so the range takes 1000 from each side. The
    // same ids in the order line table all lie within warehouse 1.
    const __int64 first = 29001, last = 31000;   // across a warehouse boundary

    // Each thread walks the shared tables through its own cursor, one forward
    // and one backward, at the same time.
    auto walk = [&](bool forward, std::vector<std::string>& out) {
        // Two slots per id, the customer at the even index and the order line at the odd one: id
        // 29001 uses 0 and 1, id 31000 uses 3998 and 3999. Indexing by id makes both directions
        // comparable.
        out.assign(static_cast<size_t>(last - first + 1) * 2, "");
        for (__int64 i = 0; i <= last - first; ++i) {
            const __int64 id = forward ? first + i : last - i;
            // Leaving early keeps the remaining slots empty, and the comparison on the main thread
            // then reports them.
            if (!customers.MakeRow(id) || !lines.MakeRow(id))
                return;
            out[static_cast<size_t>(id - first) * 2] = Fingerprint(customers.GetRow());
            out[static_cast<size_t>(id - first) * 2 + 1] = Fingerprint(lines.GetRow());
        }
    };
    std::vector<std::string> forward, backward;
    std::thread a(walk, true, std::ref(forward));
    std::thread b(walk, false, std::ref(backward));
    // Both threads must have finished before the vectors they write are read.
    a.join();
    b.join();

    ASSERT_EQ(forward.size(), backward.size());
    for (__int64 id = first; id <= last; ++id) {
        TPCC_CUSTOMER_ROW c;
        TPCC_ORDER_LINE_ROW l;
        // Generate on the main thread is a third source, so the two walks cannot agree merely by
        // sharing the same error.
        ASSERT_TRUE(customers.Generate(id, c));
        ASSERT_TRUE(lines.Generate(id, l));
        const size_t k = static_cast<size_t>(id - first) * 2;
        EXPECT_EQ(forward[k], Fingerprint(c)) << id;
        EXPECT_EQ(backward[k], forward[k]) << id;
        EXPECT_EQ(forward[k + 1], Fingerprint(l)) << id;
        EXPECT_EQ(backward[k + 1], forward[k + 1]) << id;
    }

    // Another data set at another scale makes the same rows.
    CDS_TPCC other;
    other.SetBenchmarkScale(5.0);
    TPCC_CUSTOMER_ROW c;
    ASSERT_TRUE(Table<CDS_TPCC_Customer>(other, TPCC_CUSTOMER).Generate(first, c));
    // Slot 0 holds customer 29001 made at scale 2.0; the same id at scale 5.0 must give the same
    // text.
    EXPECT_EQ(Fingerprint(c), forward[0]);
}

TEST_F(TPCCDataSet, PositionBelongsToTheCallingThread)
{
    PDNTable& table = *m_Set.GetTable(TPCC_STOCK);
    ASSERT_TRUE(table.SetStartID(500));
    ASSERT_TRUE(table.MakeRow(500));
    // Making row 500 moves this thread's position to the following id.
    EXPECT_EQ(table.GetNextID(), 501);
    __int64 other = 0;
    // A thread that has not used the table starts at 1, whatever position the main thread has
    // reached.
    std::thread([&] { other = table.GetNextID(); }).join();
    EXPECT_EQ(other, 1);
    table.Reset();
    EXPECT_EQ(table.GetNextID(), 1);
}
