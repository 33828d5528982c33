/*
 * Checks the TPC-E row generators against one another and against classes such as CECustomer,
 * CETrade and CESymbGen, which derive the same values from an id. ForEachRow walks a table and
 * uses the Texts overloads to check strings before a test sees the row, while the Print overloads
 * turn rows into comparable text. Some tables gather related rows as MakeRow runs: accounts gather
 * permissions, watch lists gather items and the holding history gathers holdings. Tests compare
 * these with the rows of the tables that produce them alone. The big trade tables are sampled at
 * full scale rather than walked.
 */
#include "CDS_TPCE.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Has to stand above Join: ordinary name lookup inside a template sees only what was declared
// before it. Times are printed to the second, so smaller differences do not show.
std::ostream& operator<<(std::ostream& o, const kxDateTime& d)
{
    return o << d.Format(L"%Y-%m-%d %H:%M:%S").c_str();
}

// Puts a bar after each value, so "ab", "c" and "a", "bc" give different texts. Floating values
// are printed with the stream's default six significant digits.
template <class... A>
std::string Join(const A&... a)
{
    std::ostringstream s;
    ((s << a << '|'), ...);
    return s.str();
}

// The texts of a row; "required" ones must not be empty.
struct Text {
    // Points into the row and copies nothing, so a list from Texts must not outlive its row.
    const char* text;
    bool required;
};
// Short forms for the lists below: R marks a text that must be filled and N one that may be empty.
// They are undefined again after the last overload, because such short macro names would clash
// with other code.
#define R(x) Text{x, true}
#define N(x) Text{x, false}
// CleanTexts picks the overload by row type. A new row type needs one here, above CleanTexts,
// before ForEachRow can be used on its table, and a text left out of the list is not checked.
std::vector<Text> Texts(const E_CUSTOMER_ROW& r)
{
    return {R(r.C_TAX_ID), R(r.C_ST_ID), R(r.C_L_NAME), R(r.C_F_NAME), N(r.C_M_NAME), N(r.C_GNDR),
            N(r.C_CTRY_1), N(r.C_AREA_1), N(r.C_LOCAL_1), N(r.C_EXT_1), N(r.C_CTRY_2), N(r.C_AREA_2),
            N(r.C_LOCAL_2), N(r.C_EXT_2), N(r.C_CTRY_3), N(r.C_AREA_3), N(r.C_LOCAL_3), N(r.C_EXT_3),
            N(r.C_EMAIL_1), N(r.C_EMAIL_2)};
}
std::vector<Text> Texts(const E_CUSTOMER_ACCOUNT_ROW& r) { return {R(r.CA_NAME)}; }
std::vector<Text> Texts(const E_CUSTOMER_TAXRATE_ROW& r) { return {R(r.CX_TX_ID)}; }
std::vector<Text> Texts(const E_ACCOUNT_PERMISSION_ROW& r)
{
    return {R(r.szACL), R(r.strTaxID.c_str()), R(r.strLName.c_str()), R(r.strFName.c_str())};
}
std::vector<Text> Texts(const E_HOLDING_ROW& r) { return {R(r.strSymb.c_str())}; }
// A row without texts still needs an overload; the empty list lets the generic check compile and
// pass.
std::vector<Text> Texts(const E_HOLDING_HISTORY_ROW&) { return {}; }
std::vector<Text> Texts(const E_HOLDING_SUMMARY_ROW& r) { return {R(r.HS_S_SYMB)}; }
std::vector<Text> Texts(const WATCH_ITEM_ROW& r) { return {R(r.strSymb.c_str())}; }
std::vector<Text> Texts(const E_WATCH_LIST_ROW&) { return {}; }
std::vector<Text> Texts(const E_BROKER_ROW& r) { return {R(r.B_ST_ID), R(r.B_NAME)}; }
std::vector<Text> Texts(const E_CASH_TRANSACTION_ROW& r) { return {N(r.CT_NAME)}; }
std::vector<Text> Texts(const E_CHARGE_ROW& r) { return {R(r.CH_TT_ID)}; }
std::vector<Text> Texts(const E_COMMISSION_RATE_ROW& r) { return {R(r.CR_TT_ID), R(r.CR_EX_ID)}; }
std::vector<Text> Texts(const E_SETTLEMENT_ROW& r) { return {R(r.SE_CASH_TYPE)}; }
std::vector<Text> Texts(const E_TRADE_ROW& r) { return {R(r.T_ST_ID), R(r.T_TT_ID), R(r.T_S_SYMB), R(r.T_EXEC_NAME)}; }
std::vector<Text> Texts(const TRADE_HISTORY_ROW& r) { return {R(r.szType)}; }
std::vector<Text> Texts(const E_TRADE_TYPE_ROW& r) { return {R(r.TT_ID), R(r.TT_NAME)}; }
std::vector<Text> Texts(const E_COMPANY_ROW& r)
{
    return {R(r.CO_ST_ID), R(r.CO_NAME), R(r.CO_IN_ID), R(r.CO_SP_RATE), R(r.CO_CEO), R(r.CO_DESC)};
}
std::vector<Text> Texts(const E_COMPANY_COMPETITOR_ROW& r) { return {R(r.CP_IN_ID)}; }
std::vector<Text> Texts(const E_DAILY_MARKET_ROW& r) { return {R(r.DM_S_SYMB)}; }
std::vector<Text> Texts(const E_EXCHANGE_ROW& r) { return {R(r.EX_ID), R(r.EX_NAME), N(r.EX_DESC)}; }
std::vector<Text> Texts(const E_FINANCIAL_ROW&) { return {}; }
std::vector<Text> Texts(const E_INDUSTRY_ROW& r) { return {R(r.IN_ID), R(r.IN_NAME), R(r.IN_SC_ID)}; }
std::vector<Text> Texts(const E_LAST_TRADE_ROW& r) { return {R(r.LT_S_SYMB)}; }
std::vector<Text> Texts(const E_NEWS_ITEM_ROW& r)
{
    return {R(r.NI_HEADLINE), R(r.NI_SUMMARY), R(r.NI_ITEM), R(r.NI_SOURCE), N(r.NI_AUTHOR)};
}
std::vector<Text> Texts(const E_NEWS_XREF_ROW&) { return {}; }
std::vector<Text> Texts(const E_SECTOR_ROW& r) { return {R(r.SC_ID), R(r.SC_NAME)}; }
std::vector<Text> Texts(const E_SECURITY_ROW& r)
{
    return {R(r.S_SYMB), R(r.S_ISSUE), R(r.S_ST_ID), R(r.S_NAME), R(r.S_EX_ID)};
}
std::vector<Text> Texts(const E_ADDRESS_ROW& r) { return {N(r.AD_LINE1), N(r.AD_LINE2), R(r.AD_ZC_CODE), N(r.AD_CTRY)}; }
std::vector<Text> Texts(const E_STATUS_TYPE_ROW& r) { return {R(r.ST_ID), R(r.ST_NAME)}; }
std::vector<Text> Texts(const E_TAXRATE_ROW& r) { return {R(r.TX_ID), R(r.TX_NAME)}; }
std::vector<Text> Texts(const E_ZIP_CODE_ROW& r) { return {R(r.ZC_CODE), R(r.ZC_TOWN), R(r.ZC_DIV)}; }
#undef R
#undef N

// Texts travel unquoted in COPY lines of at most 1000 bytes and are pasted
// into quoted SQL literals.
template <class ROW>
::testing::AssertionResult CleanTexts(const ROW& row)
{
    size_t total = 0;
    for (const Text& t : Texts(row)) {
        total += std::strlen(t.text);
        // A comma, tab, line break or backslash would upset an unquoted load line, and a quote
        // would end an SQL literal early.
        if (std::strpbrk(t.text, ",\\'\"\t\r\n"))
            return ::testing::AssertionFailure() << "'" << t.text << "' holds a forbidden character";
        if (t.required && !*t.text)
            return ::testing::AssertionFailure() << "an empty text";
    }
    // Leaves at least 200 of the 1000 bytes of a line for numbers, dates and separators.
    if (total > 800)
        return ::testing::AssertionFailure() << total << " characters of text in one row";
    return ::testing::AssertionSuccess();
}

// Every row of a table, made through this thread's cursor as a loader does.
template <class T, class F>
void ForEachRow(CDS_TPCE& set, F f)
{
    T& table = *set.Get<T>();
    table.Reset();
    const __int64 rows = table.GetRowCount();
    // An empty table would go through the loop without a single check, so it counts as a failure.
    ASSERT_GT(rows, 0);
    ASSERT_TRUE(table.SetStartID(1));
    for (__int64 id = 1; id <= rows; ++id) {
        ASSERT_TRUE(table.MakeRow(id)) << id;
        // The texts are checked before f sees the row. A fatal assertion inside f leaves only f,
        // and the walk goes on with the next row.
        ASSERT_TRUE(CleanTexts(table.GetRow())) << "row " << id;
        f(table.GetRow());
    }
    EXPECT_FALSE(table.MakeRow(rows + 1));
}

// Makes a single row through Generate, into a row of its own rather than the cursor's. A refused
// id is recorded as a non-fatal failure, and the caller still gets a row back.
template <class T>
typename T::RowType Row(const CDS_TPCE& set, __int64 id)
{
    typename T::RowType row{};
    EXPECT_TRUE(set.Get<T>()->Generate(id, row)) << id;
    return row;
}

// The Print overloads list chosen columns only, so a difference in a column left out, such as a
// customer's phone numbers, goes unnoticed by the tests that compare these texts.
std::string Print(const E_CUSTOMER_ROW& r) { return Join(r.C_ID, r.C_TAX_ID, r.C_L_NAME, r.C_F_NAME, r.C_TIER, r.C_DOB, r.C_EMAIL_1); }
std::string Print(const E_CUSTOMER_ACCOUNT_ROW& r) { return Join(r.CA_ID, r.CA_B_ID, r.CA_C_ID, r.CA_NAME, r.CA_TAX_ST, r.CA_BAL); }
std::string Print(const E_ACCOUNT_PERMISSION_ROW& r) { return Join(r.nCAID, r.szACL, r.strTaxID, r.strLName, r.strFName); }
std::string Print(const WATCH_ITEM_ROW& r) { return Join(r.nWLID, r.strSymb); }
std::string Print(const E_SECURITY_ROW& r) { return Join(r.S_SYMB, r.S_ISSUE, r.S_NAME, r.S_CO_ID, r.S_NUM_OUT, r.S_PE, r.S_START_DATE); }
std::string Print(const E_TRADE_ROW& r)
{
    return Join(r.T_ID, r.T_DTS, r.T_TT_ID, r.T_IS_CASH, r.T_S_SYMB, r.T_QTY, r.T_BID_PRICE, r.T_CA_ID, r.T_EXEC_NAME,
                r.T_CHRG, r.T_COMM, r.T_LIFO);
}
std::string Print(const E_HOLDING_HISTORY_ROW& r) { return Join(r.HH_H_T_ID, r.HH_T_ID, r.HH_BEFORE_QTY, r.HH_AFTER_QTY); }
std::string Print(const E_DAILY_MARKET_ROW& r) { return Join(r.DM_DATE, r.DM_S_SYMB, r.DM_CLOSE, r.DM_VOL); }
std::string Print(const E_HOLDING_ROW& r) { return Join(r.iTID, r.iCAID, r.strSymb, r.mtDTS, r.fPrice, r.iQTY); }

// Rows of several tables at the given ids, made through this thread's
// cursors, in the order given.
template <class T>
void MakeRows(CDS_TPCE& set, const std::vector<__int64>& ids, std::map<__int64, std::string>& out)
{
    T& table = *set.Get<T>();
    for (__int64 id : ids) {
        ASSERT_TRUE(table.MakeRow(id)) << id;
        // Stored under the id, so the order in which the rows were made leaves no trace in the
        // result.
        out[id] = Print(table.GetRow());
    }
}

// Makes a fixed choice of rows from eight tables and returns them as one text. The ids reach into
// the second scale unit, so the set must be at scale 2.0 or more.
std::string Sample(CDS_TPCE& set, bool reverse)
{
    std::vector<__int64> ids = {1, 2, 3, 999, 1000, 4321, 4999, 5000};
    // A scale unit has 17280000 trades, so the list steps across the border between the first unit
    // and the second. Customers 1000 and 1001 and securities 685 and 686 do the same for their
    // tables.
    std::vector<__int64> trades = {1, 61, 17279999, 17280000, 17280001, 34559999};
    if (reverse) {
        std::reverse(ids.begin(), ids.end());
        std::reverse(trades.begin(), trades.end());
    }
    std::vector<__int64> customerIDs = {1, 2, 999, 1000, 1001, 2000};
    if (reverse)
        std::reverse(customerIDs.begin(), customerIDs.end());
    std::map<__int64, std::string> customers, accounts, permissions, items, securities, rows, history, market;
    MakeRows<CTB_E_CUSTOMER>(set, customerIDs, customers);
    MakeRows<CTB_E_CUSTOMER_ACCOUNT>(set, ids, accounts);
    MakeRows<CTB_E_ACCOUNT_PERMISSION>(set, ids, permissions);
    MakeRows<CTB_E_WATCH_ITEM>(set, ids, items);
    MakeRows<CTB_E_SECURITY>(set, {1, 685, 686, 1370}, securities);
    MakeRows<CTB_E_TRADE>(set, trades, rows);
    MakeRows<CTB_E_HOLDING_HISTORY>(set, trades, history);
    // A security has 1305 days, so 1305 is the last day of the first security and 1306 the first
    // day of the second. The last id is the final row at scale 2.0.
    MakeRows<CTB_E_DAILY_MARKET>(set, {1, 1305, 1306, 893925 * 2}, market);
    std::string all;
    // The maps iterate by rising id, so forward and reversed runs must give the same text if the
    // rows are the same.
    for (const auto* m : {&customers, &accounts, &permissions, &items, &securities, &rows, &history, &market})
        for (const auto& e : *m)
            all += std::to_string(e.first) + ":" + e.second + "\n";
    return all;
}

} // namespace

TEST(TPCEDataSet, TablePositionsAndCounts)
{
    CDS_TPCE set;
    ASSERT_EQ(set.GetTableCount(), 32);
    EXPECT_EQ(set.GetTable(32), nullptr);
    // dynamic_cast gives null when another class stands at that position, so these lines tie the
    // position constants to the table classes. The watch item position is also shown not to hold a
    // watch list.
    EXPECT_NE(dynamic_cast<CTB_E_CUSTOMER_ACCOUNT*>(set.GetTable(TPCE_E_CUSTOMER_ACCOUNT)), nullptr);
    EXPECT_NE(dynamic_cast<CTB_E_WATCH_LIST*>(set.GetTable(TPCE_E_WATCH_LIST)), nullptr);
    EXPECT_NE(dynamic_cast<CTB_E_HOLDING_HISTORY*>(set.GetTable(TPCE_E_HOLDING_HISTORY)), nullptr);
    EXPECT_EQ(dynamic_cast<CTB_E_WATCH_LIST*>(set.GetTable(TPCE_E_WATCH_ITEM)), nullptr);
    EXPECT_EQ(static_cast<PDNTable*>(set.Get<CTB_E_ZIP_CODE>()), set.GetTable(31));

    // Fixed tables never hold more rows than their loaders' arrays.
    const std::pair<int, __int64> fixed[] = {{TPCE_E_CHARGE, 15},    {TPCE_E_COMMISSION_RATE, 240},
                                             {TPCE_E_EXCHANGE, 4},   {TPCE_E_INDUSTRY, 102},
                                             {TPCE_E_SECTOR, 12},    {TPCE_E_STATUS_TYPE, 5},
                                             {TPCE_E_TAXRATE, 320},  {TPCE_E_TRADE_TYPE, 5}};
    // Rows per scale unit of the tables the transactions and refresh jobs count.
    const std::pair<int, __int64> scaled[] = {
        {TPCE_E_CUSTOMER, 1000},        {TPCE_E_CUSTOMER_TAXRATE, 2000},  {TPCE_E_CUSTOMER_ACCOUNT, 5000},
        {TPCE_E_WATCH_LIST, 1000},      {TPCE_E_BROKER, 10},              {TPCE_E_COMPANY, 500},
        {TPCE_E_COMPANY_COMPETITOR, 1500}, {TPCE_E_FINANCIAL, 10000},     {TPCE_E_NEWS_ITEM, 1000},
        {TPCE_E_NEWS_XREF, 1000},       {TPCE_E_SECURITY, 685},           {TPCE_E_LAST_TRADE, 685},
        {TPCE_E_DAILY_MARKET, 893925},  {TPCE_E_ADDRESS, 1500},           {TPCE_E_TRADE, 17280000},
        {TPCE_E_SETTLEMENT, 17280000},  {TPCE_E_HOLDING_HISTORY, 17280000}, {TPCE_E_CASH_TRANSACTION, 17280000},
        {TPCE_E_TRADE_HISTORY, 41299200}};
    for (double scale : {1.0, 3.0, 0.0, 0.01}) {
        set.SetBenchmarkScale(scale);
        for (const auto& f : fixed) {
            EXPECT_EQ(set.GetTable(f.first)->GetRowCount(), f.second) << f.first;
            EXPECT_EQ(set.GetTable(f.first)->GetBaseRowCount(), f.second) << f.first;
            // One past the end is refused at each scale, since these tables do not grow.
            EXPECT_FALSE(set.GetTable(f.first)->MakeRow(f.second + 1));
        }
        for (const auto& s : scaled) {
            EXPECT_EQ(set.GetTable(s.first)->GetBaseRowCount(), s.second) << s.first;
            // Exact multiples are expected only from one unit upwards; at scale 3.0 there are 3 x
            // 685 = 2055 securities. Fractions are covered by the separate checks below.
            if (scale >= 1.0) {
                EXPECT_EQ(set.GetTable(s.first)->GetRowCount(), s.second * static_cast<__int64>(scale)) << s.first;
            }
        }
    }
    // Scale 0 has no scaled rows; a small scale keeps one of each entity.
    set.SetBenchmarkScale(0.0);
    EXPECT_EQ(set.Get<CTB_E_TRADE>()->GetRowCount(), 0);
    EXPECT_EQ(set.Get<CTB_E_ACCOUNT_PERMISSION>()->GetRowCount(), 0);
    EXPECT_FALSE(set.Get<CTB_E_CUSTOMER>()->MakeRow(1));
    set.SetBenchmarkScale(0.01);
    // At 0.01 the counts are cut down but kept at one or more: 685 securities become 6.85 and so
    // 6, while 10 brokers become 0.1 and are raised to 1.
    EXPECT_EQ(std::make_tuple(set.GetCustomerCount(), set.GetCompanyCount(), set.GetSecurityCount(),
                              set.GetBrokerCount(), set.GetAddressCount(), set.GetTradeCount()),
              std::make_tuple(10, 5, 6, 1, 15, 172800));
    // In a block of 100 trades, 61 have two history rows and 39 have three, which makes 122 + 117
    // = 239. Here 172800 trades form 1728 blocks.
    EXPECT_EQ(set.Get<CTB_E_TRADE_HISTORY>()->GetRowCount(), 1728 * 239);
    EXPECT_EQ(set.Get<CTB_E_HOLDING_HISTORY>()->GetRowCount(), 172800);
    set.SetBenchmarkScale(0.001);
    // Half a company is raised to one. The address count stays at four, which matches the range 1
    // to 4 that exchange rows may point to.
    EXPECT_EQ(std::make_tuple(set.GetCustomerCount(), set.GetCompanyCount(), set.GetAddressCount()),
              std::make_tuple(1, 1, 4));
}

TEST(TPCEDataSet, RowsDoNotDependOnThreadOrderOrProcess)
{
    CDS_TPCE set;
    set.SetBenchmarkScale(2.0);
    const std::string expected = Sample(set, false);
    EXPECT_EQ(Sample(set, true), expected);

    std::string fromThreads[2];
    // The threads share the tables but write to separate strings, and the strings are read only
    // after both joins.
    std::thread a([&] { fromThreads[0] = Sample(set, true); });
    std::thread b([&] { fromThreads[1] = Sample(set, false); });
    a.join();
    b.join();
    EXPECT_EQ(fromThreads[0], expected);
    EXPECT_EQ(fromThreads[1], expected);

    // Another data set in another process makes the same rows.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The worker threads have been joined by now, so the child is copied from a process with no
    // walk in progress.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CDS_TPCE other;
        other.SetBenchmarkScale(2.0);
        const std::string text = Sample(other, true);
        const ssize_t written = write(pipeFds[1], text.data(), text.size());
        // _exit ends the child without running the exit handlers or flushing the stream buffers it
        // inherited from the test program. The status tells the parent whether the whole text went
        // into the pipe.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // While the parent kept its own write end open, read would never see the end of the data and
    // the loop below would hang.
    close(pipeFds[1]);
    std::string received;
    char buffer[4096];
    // The pipe is emptied before waitpid. Waiting first could block both processes if the text did
    // not fit into the pipe, because the child would be stuck in write.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(received, expected);
}

// Runs its tests once per scale, with the scale as the parameter. At 0.01 there are just 10
// customers and 6 securities, which brings out the small-count cases; 1.0 is one full unit.
class TPCEDataSetAt : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { m_Set.SetBenchmarkScale(GetParam()); }
    CDS_TPCE m_Set;
};

INSTANTIATE_TEST_SUITE_P(Scales, TPCEDataSetAt, ::testing::Values(0.01, 1.0));

TEST_P(TPCEDataSetAt, CustomersAccountsAndPermissions)
{
    const __int64 customers = m_Set.GetCustomerCount();
    std::set<std::string> taxRates;
    ForEachRow<CTB_E_TAXRATE>(m_Set, [&](const E_TAXRATE_ROW& r) { EXPECT_TRUE(taxRates.insert(r.TX_ID).second); });

    std::map<int, E_CUSTOMER_ROW> byID;
    ForEachRow<CTB_E_CUSTOMER>(m_Set, [&](const E_CUSTOMER_ROW& r) {
        // Built from the id alone, so the loaded row must agree with what any other user of
        // CECustomer derives for that customer.
        CECustomer c(r.C_ID);
        EXPECT_EQ(r.C_TAX_ID, c.GetTaxID());
        EXPECT_EQ(r.C_F_NAME, c.GetFirstName());
        EXPECT_EQ(r.C_L_NAME, c.GetLastName());
        EXPECT_EQ(r.C_TIER, c.GetTier());
        EXPECT_GE(r.C_AD_ID, 1);
        EXPECT_LE(r.C_AD_ID, m_Set.GetAddressCount());
        byID[r.C_ID] = r;
    });
    ASSERT_EQ(static_cast<__int64>(byID.size()), customers);
    // As many distinct ids as customers, with the largest equal to that count.
    EXPECT_EQ(byID.rbegin()->first, customers);

    std::set<std::pair<int, std::string>> customerRates;
    ForEachRow<CTB_E_CUSTOMER_TAXRATE>(m_Set, [&](const E_CUSTOMER_TAXRATE_ROW& r) {
        EXPECT_TRUE(customerRates.emplace(r.CX_C_ID, r.CX_TX_ID).second);
        EXPECT_EQ(taxRates.count(r.CX_TX_ID), 1u) << r.CX_TX_ID;
    });
    // Two different rates per customer, so 20 rows at scale 0.01.
    EXPECT_EQ(static_cast<__int64>(customerRates.size()), 2 * customers);

    // The accounts are exactly those of CECustomer; their permissions pile up
    // in the thread's array until the loader empties it.
    std::vector<int> expectedAccounts;
    for (int c = 1; c <= customers; ++c) {
        CECustomer customer(c);
        // Collected by customer and then by account. The comparison below is between vectors, so
        // the table must also keep this order.
        for (int i = 0; i < customer.GetNumberOfAccounts(); ++i)
            expectedAccounts.push_back(customer.GetAccounts()[i].nCAID);
    }
    CTB_E_CUSTOMER_ACCOUNT& accounts = *m_Set.Get<CTB_E_CUSTOMER_ACCOUNT>();
    std::vector<int> made;
    std::vector<E_ACCOUNT_PERMISSION_ROW> children;
    ForEachRow<CTB_E_CUSTOMER_ACCOUNT>(m_Set, [&](const E_CUSTOMER_ACCOUNT_ROW& r) {
        made.push_back(r.CA_ID);
        // A customer has a block of ten account ids, not all of them in use: account 25 gives 24 /
        // 10 + 1 = customer 3.
        EXPECT_EQ((r.CA_ID - 1) / 10 + 1, r.CA_C_ID);
        EXPECT_GE(r.CA_B_ID, 1);
        EXPECT_LE(r.CA_B_ID, m_Set.GetBrokerCount());
        // There are ten brokers and 1000 customers per scale unit, and a broker may not come from
        // a later unit than the customer. Customer 1500 could thus have brokers 1 to 20.
        EXPECT_LE((r.CA_B_ID - 1) / 10, (r.CA_C_ID - 1) / 1000);
        EXPECT_GE(r.CA_TAX_ST, 0);
        EXPECT_LE(r.CA_TAX_ST, 2);
        CAccountPermissionArray& pending = accounts.GetAccountPermissions();
        // Takes the permissions after every seventh account, so the array has to hold on to those
        // of several accounts in between. The second condition fetches what is left after the last
        // account.
        if (made.size() % 7 == 0 || made.size() == expectedAccounts.size()) {
            for (INT_PTR i = 0; i < pending.GetSize(); ++i)
                children.push_back(pending[i]);
            // Without this the next round would copy the same permissions again.
            pending.RemoveAll();
        }
    });
    EXPECT_EQ(made, expectedAccounts);

    std::vector<E_ACCOUNT_PERMISSION_ROW> standalone;
    ForEachRow<CTB_E_ACCOUNT_PERMISSION>(m_Set, [&](const E_ACCOUNT_PERMISSION_ROW& r) { standalone.push_back(r); });
    ASSERT_EQ(children.size(), standalone.size());
    std::set<std::pair<__int64, std::string>> keys;
    for (size_t i = 0; i < children.size(); ++i) {
        const E_ACCOUNT_PERMISSION_ROW& p = children[i];
        // Position by position, so both ways of making permissions must agree in order as well as
        // in content.
        ASSERT_EQ(Print(p), Print(standalone[i])) << i;
        // Within one account a tax id may appear only once.
        EXPECT_TRUE(keys.emplace(p.nCAID, p.strTaxID).second) << Print(p);
        const int owner = static_cast<int>((p.nCAID - 1) / 10 + 1);
        // This code marks the owner's own permission, which must carry the owner's tax id and
        // names.
        if (std::strcmp(p.szACL, "0000") == 0) {
            const E_CUSTOMER_ROW& c = byID.at(owner);
            EXPECT_EQ(std::make_tuple(p.strTaxID, p.strLName, p.strFName),
                      std::make_tuple(std::string(c.C_TAX_ID), std::string(c.C_L_NAME), std::string(c.C_F_NAME)));
        } else {
            // A holder's tax id and names are those the transactions derive.
            bool found = false;
            CECustomer account(owner);
            // The remainder is the account's index within its customer: account 25 gives 24 % 10 =
            // 4, the fifth account of customer 3. The reference points into the object above,
            // which must stay alive.
            const tagCA_struct& a = account.GetAccounts()[(p.nCAID - 1) % 10];
            // Starts at 1, so entry 0 cannot satisfy the search; the owner's row is dealt with in
            // the branch above.
            for (int j = 1; j < a.nNumberOfAccountPermission; ++j) {
                CECustomer holder(a.nCID[j]);
                found |= holder.GetTaxID() == p.strTaxID && holder.GetLastName() == p.strLName &&
                         holder.GetFirstName() == p.strFName && std::string(a.szACL[j]) == p.szACL;
            }
            EXPECT_TRUE(found) << Print(p);
        }
    }
    // Reset forgets permissions that were never taken.
    ASSERT_TRUE(accounts.MakeRow(1));
    EXPECT_GT(accounts.GetAccountPermissions().GetSize(), 0);
    accounts.Reset();
    EXPECT_EQ(accounts.GetAccountPermissions().GetSize(), 0);
}

TEST_P(TPCEDataSetAt, WatchListsAndItems)
{
    std::set<std::string> symbols;
    ForEachRow<CTB_E_SECURITY>(m_Set, [&](const E_SECURITY_ROW& r) { symbols.insert(r.S_SYMB); });

    CTB_E_WATCH_LIST& lists = *m_Set.Get<CTB_E_WATCH_LIST>();
    std::vector<WATCH_ITEM_ROW> children;
    int nLists = 0;
    ForEachRow<CTB_E_WATCH_LIST>(m_Set, [&](const E_WATCH_LIST_ROW& r) {
        ++nLists;
        EXPECT_EQ(r.WL_ID, nLists);
        EXPECT_EQ(r.WL_C_ID, nLists);
        CWatchItemArray& pending = lists.GetWatchItems();
        // Unlike the account test, this one never empties the array during the walk. What it holds
        // beyond the rows already copied belongs to the current list.
        const INT_PTR n = pending.GetSize() - static_cast<INT_PTR>(children.size());
        // At scale 0.01 only 6 symbols exist, and since a list may not repeat a symbol, it cannot
        // reach 50 items; the lower limit then falls to 6.
        EXPECT_GE(n, std::min<INT_PTR>(50, static_cast<INT_PTR>(symbols.size())));
        EXPECT_LE(n, 150);
        for (INT_PTR i = static_cast<INT_PTR>(children.size()); i < pending.GetSize(); ++i)
            children.push_back(pending[i]);
    });
    EXPECT_EQ(nLists, m_Set.GetCustomerCount());
    std::vector<WATCH_ITEM_ROW> standalone;
    ForEachRow<CTB_E_WATCH_ITEM>(m_Set, [&](const WATCH_ITEM_ROW& r) { standalone.push_back(r); });
    ASSERT_EQ(children.size(), standalone.size());
    std::set<std::pair<int, std::string>> keys;
    for (size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(Print(children[i]), Print(standalone[i])) << i;
        // The same symbol may occur in many lists but only once in each.
        EXPECT_TRUE(keys.emplace(children[i].nWLID, children[i].strSymb).second);
        EXPECT_EQ(symbols.count(children[i].strSymb), 1u) << children[i].strSymb;
    }
    lists.Reset();
    EXPECT_EQ(lists.GetWatchItems().GetSize(), 0);
}

TEST_P(TPCEDataSetAt, SecuritiesCompaniesAndMarket)
{
    const __int64 companies = m_Set.GetCompanyCount();
    std::map<int, E_COMPANY_ROW> byID;
    std::set<std::string> industries;
    // The first text of an entry is the industry's id, and the second is its name.
    for (const auto& in : szIndustryIDs)
        industries.insert(in[0]);
    ForEachRow<CTB_E_COMPANY>(m_Set, [&](const E_COMPANY_ROW& r) {
        byID[r.CO_ID] = r;
        EXPECT_EQ(industries.count(r.CO_IN_ID), 1u);
        EXPECT_EQ(r.CO_AD_ID, CDS_TPCE::CompanyAddress(r.CO_ID));
        EXPECT_LE(r.CO_AD_ID, m_Set.GetAddressCount());
    });
    ASSERT_EQ(static_cast<__int64>(byID.size()), companies);

    std::map<std::string, int> symbolToNumber;
    int abc = 0, n = 0;
    CESymbGen transactions;   // at its default scale, as the transactions use it
    CESymbGen loaded;
    loaded.SetScale(GetParam());
    ForEachRow<CTB_E_SECURITY>(m_Set, [&](const E_SECURITY_ROW& r) {
        ++n;
        EXPECT_EQ(r.S_SYMB, loaded.GetSymbol(n));
        EXPECT_TRUE(symbolToNumber.emplace(r.S_SYMB, n).second) << r.S_SYMB;
        ASSERT_GE(r.S_CO_ID, 1);
        ASSERT_LE(r.S_CO_ID, companies);
        // Called for its effect: it moves the generator to security n, so that GetCompanyID below
        // answers for that security.
        transactions.GetSymbol(n);
        // A full unit has 500 companies. With the 5 of scale 0.01, a generator at its default
        // scale can name a company that was not loaded, so the ids are compared only from 500
        // upwards.
        if (companies >= 500) {
            EXPECT_EQ(r.S_CO_ID, transactions.GetCompanyID());
        }
        const E_COMPANY_ROW& co = byID.at(r.S_CO_ID);
        EXPECT_EQ(std::string(r.S_NAME), std::string(r.S_ISSUE) + " of " + co.CO_NAME);
        // Counts common shares of this one company. At least one must exist at both scales, and
        // exactly one company may have the name.
        abc += std::string(co.CO_NAME) == "ABC Corporation" && std::string(r.S_ISSUE) == "COMMON";
        const std::string exchange = r.S_EX_ID;
        EXPECT_TRUE(exchange == "NYSE" || exchange == "NASDAQ" || exchange == "AMEX" || exchange == "PCX");
    });
    EXPECT_GE(abc, 1);
    int abcCompanies = 0;
    for (const auto& c : byID)
        abcCompanies += std::string(c.second.CO_NAME) == "ABC Corporation";
    EXPECT_EQ(abcCompanies, 1);

    n = 0;
    // Last trades must follow the order of the securities, so row n names symbol n.
    ForEachRow<CTB_E_LAST_TRADE>(m_Set, [&](const E_LAST_TRADE_ROW& r) { EXPECT_EQ(symbolToNumber.at(r.LT_S_SYMB), ++n); });

    // 1305 consecutive days per security from 2000-01-03 (the first three
    // securities, and the last day of the last one).
    CTB_E_DAILY_MARKET& market = *m_Set.Get<CTB_E_DAILY_MARKET>();
    std::set<std::pair<std::string, double>> days;
    for (__int64 id = 1; id <= 3 * 1305; ++id) {
        ASSERT_TRUE(market.MakeRow(id));
        const E_DAILY_MARKET_ROW& r = market.GetRow();
        ASSERT_TRUE(CleanTexts(r));
        // The remainder is the day and the quotient the security: id 1306 gives day 0 of security
        // 2.
        EXPECT_EQ(r.DM_DATE, dtE_DM_StartDate + kxDateTimeSpan::Days((id - 1) % 1305));
        EXPECT_EQ(symbolToNumber.at(r.DM_S_SYMB), (id - 1) / 1305 + 1);
        // The date goes into the key as a number, and a day repeated for the same symbol fails the
        // insert.
        EXPECT_TRUE(days.emplace(r.DM_S_SYMB, r.DM_DATE.ToDouble()).second);
        EXPECT_LE(r.DM_LOW, r.DM_CLOSE);
        EXPECT_GE(r.DM_HIGH, r.DM_CLOSE);
    }
    // With 6 securities this is row 6 x 1305 = 7830; with 685 it is row 893925.
    const E_DAILY_MARKET_ROW lastDay = Row<CTB_E_DAILY_MARKET>(m_Set, market.GetRowCount());
    EXPECT_EQ(symbolToNumber.at(lastDay.DM_S_SYMB), m_Set.GetSecurityCount());
    EXPECT_EQ(lastDay.DM_DATE, dtE_DM_StartDate + kxDateTimeSpan::Days(1304));

    std::set<std::tuple<int, int, std::string>> competitors;
    ForEachRow<CTB_E_COMPANY_COMPETITOR>(m_Set, [&](const E_COMPANY_COMPETITOR_ROW& r) {
        EXPECT_TRUE(competitors.emplace(r.CP_CO_ID, r.CP_COMP_CO_ID, r.CP_IN_ID).second);
        EXPECT_EQ(byID.count(r.CP_COMP_CO_ID), 1u);
        EXPECT_EQ(industries.count(r.CP_IN_ID), 1u);
        // A company has three competitor rows, and three others to choose from exist only when
        // there are more than three companies.
        if (companies > 3) {
            EXPECT_NE(r.CP_CO_ID, r.CP_COMP_CO_ID);
        }
    });
    std::set<std::tuple<int, int, int>> quarters;
    ForEachRow<CTB_E_FINANCIAL>(m_Set, [&](const E_FINANCIAL_ROW& r) {
        EXPECT_TRUE(quarters.emplace(r.FI_CO_ID, r.FI_YEAR, r.FI_QTR).second);
        // Quarters start in months 1, 4, 7 and 10; the third gives 3 x 3 - 2 = 7.
        EXPECT_EQ(r.FI_QTR_START_DATE, kxDateTime(r.FI_YEAR, 3 * r.FI_QTR - 2, 1));
        EXPECT_LE(r.FI_OUT_BASIC, r.FI_OUT_DILUT);
    });
    // Twenty distinct quarters per company, so 100 at scale 0.01.
    EXPECT_EQ(static_cast<__int64>(quarters.size()), 20 * companies);
    std::set<int> news;
    // The news ids have to be gathered first, because the cross references that follow are looked
    // up in them.
    ForEachRow<CTB_E_NEWS_ITEM>(m_Set, [&](const E_NEWS_ITEM_ROW& r) { EXPECT_TRUE(news.insert(r.NI_ID).second); });
    ForEachRow<CTB_E_NEWS_XREF>(m_Set, [&](const E_NEWS_XREF_ROW& r) {
        EXPECT_EQ(news.count(r.NX_NI_ID), 1u);
        EXPECT_EQ(byID.count(r.NX_CO_ID), 1u);
    });

    std::set<std::string> zipCodes;
    // Gathered before the addresses, which must use one of these codes.
    ForEachRow<CTB_E_ZIP_CODE>(m_Set, [&](const E_ZIP_CODE_ROW& r) { EXPECT_TRUE(zipCodes.insert(r.ZC_CODE).second); });
    int addresses = 0;
    ForEachRow<CTB_E_ADDRESS>(m_Set, [&](const E_ADDRESS_ROW& r) {
        EXPECT_EQ(r.AD_ID, ++addresses);
        EXPECT_EQ(zipCodes.count(r.AD_ZC_CODE), 1u);
    });
    ForEachRow<CTB_E_BROKER>(m_Set, [&](const E_BROKER_ROW& r) {
        EXPECT_EQ(r.B_NAME, "Broker #" + std::to_string(r.B_ID));
    });
}

TEST(TPCEDataSet, FixedTables)
{
    CDS_TPCE set;
    set.SetBenchmarkScale(1.0);
    int i = 0;
    ForEachRow<CTB_E_CHARGE>(set, [&](const E_CHARGE_ROW& r) {
        // Rows run through three tiers within a trade type: index 7 is type 2 and tier 2, counting
        // types from 0 and tiers from 1.
        EXPECT_STREQ(r.CH_TT_ID, szTradeTypeIDs[i / 3]);
        EXPECT_EQ(r.CH_C_TIER, i % 3 + 1);
        // The index moves on here, in the last check of the row, because the two checks before it
        // still need the old value.
        EXPECT_EQ(r.CH_CHRG, fCharges[i++]);
    });

    // Every tier, type and exchange has rates for all quantities, as CETrade charges them.
    std::map<std::tuple<int, std::string, std::string>, std::vector<std::pair<int, int>>> ranges;
    ForEachRow<CTB_E_COMMISSION_RATE>(set, [&](const E_COMMISSION_RATE_ROW& r) {
        ranges[std::make_tuple(r.CR_C_TIER, r.CR_TT_ID, r.CR_EX_ID)].emplace_back(r.CR_FROM_QTY, r.CR_TO_QTY);
        // Compared at the upper end of the range, with a small tolerance for floating-point
        // arithmetic.
        EXPECT_NEAR(r.CR_RATE, CETrade::CommissionRate(r.CR_TO_QTY, r.CR_C_TIER), 1e-9);
    });
    // 3 tiers x 5 trade types x 4 exchanges = 60 combinations, which share the 240 rows of the
    // table.
    EXPECT_EQ(ranges.size(), 3u * 5 * 4);
    for (auto& r : ranges) {
        // Sorted by starting quantity, so the check for gaps below does not depend on the order of
        // the rows.
        std::sort(r.second.begin(), r.second.end());
        EXPECT_EQ(r.second.front().first, 0);
        EXPECT_EQ(r.second.back().second, 999999999);
        // A range must start right after the previous one ends. With the fixed ends 0 and
        // 999999999, this rules out both gaps and overlaps.
        for (size_t k = 1; k < r.second.size(); ++k)
            EXPECT_EQ(r.second[k].first, r.second[k - 1].second + 1);
    }

    std::map<std::string, std::pair<int, int>> types;
    ForEachRow<CTB_E_TRADE_TYPE>(set, [&](const E_TRADE_TYPE_ROW& r) { types[r.TT_ID] = {r.TT_IS_SELL, r.TT_IS_MRKT}; });
    // The pair is the sell flag and then the market flag, so TMS is a sale at market and TLB a
    // purchase that is not.
    EXPECT_EQ(types, (std::map<std::string, std::pair<int, int>>{
                         {"TMB", {0, 1}}, {"TMS", {1, 1}}, {"TSL", {1, 0}}, {"TLS", {1, 0}}, {"TLB", {0, 0}}}));

    std::set<std::string> statuses;
    ForEachRow<CTB_E_STATUS_TYPE>(set, [&](const E_STATUS_TYPE_ROW& r) { statuses.insert(r.ST_ID); });
    // The three statuses that trade history rows use must exist in this table.
    for (const char* s : {"PNDG", "SBMT", "CMPT"})
        EXPECT_EQ(statuses.count(s), 1u) << s;

    int symbols = 0;
    ForEachRow<CTB_E_EXCHANGE>(set, [&](const E_EXCHANGE_ROW& r) {
        symbols += r.EX_NUM_SYMB;
        EXPECT_GE(r.EX_AD_ID, 1);
        EXPECT_LE(r.EX_AD_ID, 4);
    });
    // The exchanges together list as many symbols as one scale unit has securities.
    EXPECT_EQ(symbols, 685);

    std::set<std::string> sectorIDs, sectorNames;
    ForEachRow<CTB_E_SECTOR>(set, [&](const E_SECTOR_ROW& r) {
        sectorIDs.insert(r.SC_ID);
        sectorNames.insert(r.SC_NAME);
    });
    // Compared as sets, so the names must match the array but their order is free.
    EXPECT_EQ(sectorNames, std::set<std::string>(std::begin(szSectorNames), std::end(szSectorNames)));
    i = 0;
    ForEachRow<CTB_E_INDUSTRY>(set, [&](const E_INDUSTRY_ROW& r) {
        EXPECT_STREQ(r.IN_ID, szIndustryIDs[i][0]);
        EXPECT_STREQ(r.IN_NAME, szIndustryIDs[i++][1]);
        EXPECT_EQ(sectorIDs.count(r.IN_SC_ID), 1u);
    });
}

TEST_P(TPCEDataSetAt, TradesAndTheirRows)
{
    const double scale = GetParam();
    const __int64 trades = m_Set.GetTradeCount();
    // The first 3000 trades, about 2000 after them and the last 300.
    std::vector<__int64> ids;
    // At scale 1.0 the step is 17280000 / 2000 = 8640. At 0.01 it would be 86, so 97 applies; it
    // shares no factor with 100 and so reaches every place within the blocks of 100 trades.
    const __int64 stride = std::max<__int64>(97, trades / 2000);
    for (__int64 t = 1; t <= std::min<__int64>(trades, 3000); ++t)
        ids.push_back(t);
    for (__int64 t = 3000 + stride; t <= trades - 300; t += stride)
        ids.push_back(t);
    // Starting no lower than 3001 keeps a small table from listing a trade twice.
    for (__int64 t = std::max<__int64>(3001, trades - 299); t <= trades; ++t)
        ids.push_back(t);

    CTB_E_TRADE& tradeTable = *m_Set.Get<CTB_E_TRADE>();
    std::set<std::pair<__int64, std::string>> historyKeys;
    int cashRows = 0;
    for (__int64 t : ids) {
        ASSERT_TRUE(tradeTable.MakeRow(t));
        const E_TRADE_ROW& r = tradeTable.GetRow();
        ASSERT_TRUE(CleanTexts(r)) << t;
        CETrade trade;
        trade.SetTradeID(t, scale);
        // The expected values must stand in the same order as in Print for a trade row, since the
        // two are compared as one text.
        ASSERT_EQ(Print(r), Join(t, CETrade::StartDateTime(t, scale), trade.GetTradeType(), trade.GetIsCash(),
                                 trade.GetSymb(), trade.GetQty(), trade.m_fBidPrice, trade.GetCAID(),
                                 trade.m_szExecName, trade.m_fCharge, trade.m_fCommission, trade.GetIsLIFO()));
        EXPECT_STREQ(r.T_ST_ID, "CMPT");
        const int c = (r.T_CA_ID - 1) / 10 + 1;
        ASSERT_LE(c, m_Set.GetCustomerCount());
        // The account id must fall on an account its customer really has, not on an unused number
        // of the block of ten.
        EXPECT_LT((r.T_CA_ID - 1) % 10, CECustomer(c).GetNumberOfAccounts());

        const E_SETTLEMENT_ROW se = Row<CTB_E_SETTLEMENT>(m_Set, t);
        EXPECT_TRUE(CleanTexts(se));
        EXPECT_EQ(se.SE_T_ID, t);
        EXPECT_STREQ(se.SE_CASH_TYPE, r.T_IS_CASH ? "Cash Account" : "Margin");
        // The settlement amount is a whole number, rounded to the nearest, while the cash
        // transaction below keeps the exact price.
        EXPECT_EQ(se.SE_AMT, static_cast<int>(std::lround(trade.GetTotalPrice())));

        E_CASH_TRANSACTION_ROW ct{};
        // A margin trade has no cash transaction, so Generate is expected to refuse its id even
        // though it lies within the table.
        ASSERT_EQ(m_Set.Get<CTB_E_CASH_TRANSACTION>()->Generate(t, ct), r.T_IS_CASH);
        if (r.T_IS_CASH) {
            ++cashRows;
            EXPECT_TRUE(CleanTexts(ct));
            EXPECT_EQ(ct.CT_AMT, trade.GetTotalPrice());
            EXPECT_EQ(ct.CT_NAME, trade.GetTradeTypeName() + " " + std::to_string(r.T_QTY) + " shares of " + r.T_S_SYMB);
        }
        const E_HOLDING_HISTORY_ROW hh = Row<CTB_E_HOLDING_HISTORY>(m_Set, t);
        EXPECT_TRUE(CleanTexts(hh));
        // A history row describes its own trade only: both ids are the trade's and the quantity
        // before it is zero, whatever the account held earlier.
        EXPECT_EQ(std::make_tuple(hh.HH_H_T_ID, hh.HH_T_ID, hh.HH_BEFORE_QTY), std::make_tuple(t, t, 0));
        // The quantity afterwards carries a sign, so only its size is compared with the trade's.
        EXPECT_EQ(std::abs(hh.HH_AFTER_QTY), r.T_QTY);
    }
    EXPECT_GT(cashRows, 0);
    EXPECT_FALSE(tradeTable.MakeRow(trades + 1));
    EXPECT_FALSE(m_Set.Get<CTB_E_HOLDING_HISTORY>()->MakeRow(trades + 1));

    // Trade history: SBMT, CMPT, or PNDG, SBMT, CMPT per trade, in trade order.
    CTB_E_TRADE_HISTORY& history = *m_Set.Get<CTB_E_TRADE_HISTORY>();
    const __int64 rows = history.GetRowCount();
    const __int64 checked = std::min<__int64>(rows, 20000);
    __int64 last = 0;
    std::string statuses;
    auto closeTrade = [&] {
        // Trade 60 has two rows and trade 61 three, because the rule looks at the last two digits
        // of the trade id. Texts are joined in row order, so the order of the statuses counts too.
        EXPECT_EQ(statuses, last % 100 <= 60 ? "SBMT,CMPT," : "PNDG,SBMT,CMPT,") << last;
        statuses.clear();
    };
    for (__int64 id = 1; id <= checked; ++id) {
        ASSERT_TRUE(history.MakeRow(id));
        const TRADE_HISTORY_ROW& r = history.GetRow();
        ASSERT_TRUE(CleanTexts(r));
        if (r.nTradeID != last) {
            // Zero means that no trade has been read yet, so there is nothing to close.
            if (last) {
                closeTrade();
            }
            EXPECT_EQ(r.nTradeID, last + 1);
            last = r.nTradeID;
        }
        statuses += std::string(r.szType) + ",";
        EXPECT_TRUE(historyKeys.emplace(r.nTradeID, r.szType).second);
        EXPECT_EQ(r.dtDate, CETrade::StartDateTime(r.nTradeID, scale));
    }
    // When the walk stops at 20000 rows it may be in the middle of a trade, so the last one is
    // compared only if the whole table was read.
    if (checked == rows) {
        closeTrade();
        EXPECT_EQ(last, trades);
    }
    // The final row is reached directly by its id, which checks the step from row to trade far
    // beyond the rows walked above.
    const TRADE_HISTORY_ROW end = Row<CTB_E_TRADE_HISTORY>(m_Set, rows);
    EXPECT_EQ(end.nTradeID, trades);
    EXPECT_STREQ(end.szType, "CMPT");
    EXPECT_FALSE(history.MakeRow(rows + 1));
}

TEST(TPCEDataSet, TradesOfTheSecondScaleUnit)
{
    CDS_TPCE set;
    set.SetBenchmarkScale(2.0);
    const E_TRADE_ROW first = Row<CTB_E_TRADE>(set, 1);
    // The first trade of the second unit repeats the trade type of trade 1 but must start later.
    const E_TRADE_ROW second = Row<CTB_E_TRADE>(set, 17280001);
    EXPECT_EQ(second.T_ID, 17280001);
    EXPECT_STREQ(second.T_TT_ID, first.T_TT_ID);
    EXPECT_GT(second.T_DTS, first.T_DTS);
    EXPECT_EQ(Row<CTB_E_TRADE>(set, 34560000).T_ID, 34560000);
    E_TRADE_ROW none{};
    EXPECT_FALSE(set.Get<CTB_E_TRADE>()->Generate(34560001, none));
    // Customers of both units trade.
    std::set<int> units;
    // A unit covers 1000 customers with ten account ids each, so dividing by 10000 gives 0 for the
    // first unit and 1 for the second.
    for (__int64 t = 17280001; t <= 17280400; ++t)
        units.insert((Row<CTB_E_TRADE>(set, t).T_CA_ID - 1) / 10000);
    EXPECT_EQ(units, (std::set<int>{0, 1}));
}

TEST(TPCEDataSet, HoldingsOfTheHistory)
{
    CDS_TPCE set;
    set.SetBenchmarkScale(0.01);
    CTB_E_HOLDING_HISTORY& history = *set.Get<CTB_E_HOLDING_HISTORY>();
    const __int64 trades = history.GetRowCount();
    ASSERT_EQ(trades, 172800);

    // Net quantity per account and symbol, from the trades themselves.
    std::map<std::pair<int, std::string>, std::pair<int, __int64>> expected;   // (qty, last trade)
    // The holdings build up only while the rows are made in turn, so the walk starts from a clean
    // state at row 1.
    history.Reset();
    ASSERT_TRUE(history.SetStartID(1));
    for (__int64 t = 1; t <= trades; ++t) {
        ASSERT_TRUE(history.MakeRow(t));
        const E_TRADE_ROW trade = Row<CTB_E_TRADE>(set, t);
        auto& e = expected[{trade.T_CA_ID, trade.T_S_SYMB}];
        // Quantities are signed, so adding them up gives the net position. The trade id is
        // overwritten each time and ends as the last trade of that account and symbol.
        e.first += history.GetRow().HH_AFTER_QTY;
        e.second = t;
    }
    EXPECT_EQ(history.GetHoldingsThrough(), trades);
    // A reference to the table's own map, so the history table must not be reset or restarted
    // before the comparisons below are finished.
    const CHoldingMap& holdings = history.GetHoldings();
    // Positions that net to zero are counted in the expected map as well, so the holdings must
    // keep them.
    ASSERT_EQ(holdings.size(), expected.size());

    std::vector<E_HOLDING_ROW> standalone;
    ForEachRow<CTB_E_HOLDING>(set, [&](const E_HOLDING_ROW& r) { standalone.push_back(r); });
    ASSERT_EQ(standalone.size(), holdings.size());
    std::set<__int64> tradeIDs;
    size_t i = 0, nonZero = 0;
    std::string lastKey;
    for (const auto& entry : holdings) {
        const E_HOLDING_ROW& h = entry.second;
        // The holding table must give its rows in the order of the map's keys.
        EXPECT_EQ(Print(h), Print(standalone[i++]));
        EXPECT_EQ(entry.first, CTB_E_HOLDING_HISTORY::HoldingKey(h.iCAID, h.strSymb));
        EXPECT_LT(lastKey, entry.first);
        lastKey = entry.first;
        const auto& e = expected.at({h.iCAID, h.strSymb});
        EXPECT_EQ(h.iQTY, e.first);
        EXPECT_EQ(h.iTID, e.second);
        EXPECT_EQ(h.mtDTS, CETrade::StartDateTime(h.iTID, 0.01));
        // A trade belongs to one account and one symbol, so it can be the last trade of only one
        // holding.
        EXPECT_TRUE(tradeIDs.insert(h.iTID).second);
        nonZero += h.iQTY != 0;
    }
    std::vector<E_HOLDING_SUMMARY_ROW> summary;
    ForEachRow<CTB_E_HOLDING_SUMMARY>(set, [&](const E_HOLDING_SUMMARY_ROW& r) { summary.push_back(r); });
    // The summary leaves out positions that net to zero, so it can be shorter than the holdings.
    ASSERT_EQ(summary.size(), nonZero);
    std::set<std::pair<int, std::string>> summaryKeys;
    for (const E_HOLDING_SUMMARY_ROW& s : summary) {
        EXPECT_TRUE(summaryKeys.emplace(s.HS_CA_ID, s.HS_S_SYMB).second);
        EXPECT_EQ(s.HS_QTY, holdings.at(CTB_E_HOLDING_HISTORY::HoldingKey(s.HS_CA_ID, s.HS_S_SYMB)).iQTY);
        EXPECT_NE(s.HS_QTY, 0);
    }

    // Rows out of turn leave the map alone; row 1 starts it again; Reset empties it.
    ASSERT_TRUE(history.MakeRow(5));
    EXPECT_EQ(history.GetHoldingsThrough(), trades);
    ASSERT_TRUE(history.MakeRow(1));
    EXPECT_EQ(history.GetHoldingsThrough(), 1);
    EXPECT_EQ(history.GetHoldings().size(), 1u);
    history.Reset();
    EXPECT_TRUE(history.GetHoldings().empty());
}
