// The six read-only TPC-E transactions against a loaded database: each on
// its main paths with scripted draws, what it read (rows and result lines)
// checked against SQL run directly.
#include "TPCETranTestSupport.h"

#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

using namespace tpcetran;

// Runs the read-only jobs one at a time with scripted random draws and checks what they read
// against SQL sent directly over pg. A test fetches its job by number, changes the data where it
// needs a known state, queues the draws and runs the job. It then compares the job's timer (rows
// and bytes) and often the printed lines with counts and values it queried itself. The order of
// the draws must match the order in which the job asks for them, as a missing or extra value would
// shift the later choices. The printed output gathers over several runs, so tests clear it where
// they count or index lines again.
class ReadOnly : public TranTest {};

// Two executions run in one job cycle, and both must print the same brokers and sums that the
// direct query returns, largest sum first.
TEST_F(ReadOnly, BrokerVolumeSumsThePendingRequestsOfTheDrawnBrokersInOneSector)
{
    // Requests of two brokers on security 1; the sector is its sector.
    ASSERT_TRUE(
        pg->Exec("INSERT INTO E_BROKER SELECT 2, B_ST_ID, 'Broker #2', 0, 0 FROM E_BROKER WHERE B_ID = 1 "
                 "ON CONFLICT DO NOTHING"));
    // These rows add 100 * 20.50 + 200 * 21.25 = 6300 to broker 1 and 400 * 22.00 = 8800 to broker
    // 2. The sums differ, so the descending order shows in the output.
    ASSERT_TRUE(
        pg->Exec("INSERT INTO E_TRADE_REQUEST VALUES (900000001, 'TLB', 'AAA', 100, 20.50, 1), "
                 "(900000002, 'TLS', 'AAA', 200, 21.25, 1), (900000003, 'TSL', 'AAA', 400, 22.00, 2)"));
    const std::string sector = pg->Text(
        "SELECT rtrim(SC_NAME) FROM E_SECURITY, E_COMPANY, E_INDUSTRY, E_SECTOR "
        "WHERE S_SYMB = 'AAA' AND CO_ID = S_CO_ID AND IN_ID = CO_IN_ID AND "
        "SC_ID = IN_SC_ID");
    // Stays -1 when the sector's name is not in the table, and the assertion below then prints
    // that name.
    long index = -1;
    for (long i = 0; i < 12; ++i)
        if (sector == szSectorNames[i])
            index = i;
    ASSERT_GE(index, 0) << sector;
    // Sums whatever requests the sector holds, not just the three added above, so requests already
    // loaded do not upset the comparison.
    const auto expected = pg->Rows(
        "SELECT B_NAME, SUM(TR_QTY * TR_BID_PRICE) FROM E_BROKER, E_TRADE_REQUEST, "
        "E_SECURITY, E_COMPANY, E_INDUSTRY, E_SECTOR WHERE B_ID = TR_B_ID AND "
        "TR_S_SYMB = S_SYMB AND S_CO_ID = CO_ID AND CO_IN_ID = IN_ID AND IN_SC_ID = SC_ID "
        "AND SC_NAME = '" +
        sector + "' GROUP BY B_NAME ORDER BY 2 DESC");
    ASSERT_GE(expected.size(), 2u);

    // At scale 1 the ten brokers are all drawn (count = min(21..40, 10)),
    // and again in the next execution: the unique draws start a new cycle.
    // Without the record of the loaded scale the run is not held to it.
    ASSERT_TRUE(pg->Exec("DROP TABLE KX_PROPERTIES_15"));
    user->m_pBenchmark->SetBenchmarkScale(1.0);
    auto& job = Get<CXact_Tran_BrokerVolume_PostgreSQL>(801);
    // Each execution takes two values, the one for the broker count and then the zero-based place
    // of the sector. Both 5 and 17 lead to a count above ten, which is cut to the ten brokers.
    draws.m_Values = {5, index, 17, index};
    const kxtest::JobCycleResult result = kxtest::RunJobCycle(job, &user->m_Driver, user->m_pBenchmark, 2);
    ASSERT_TRUE(result.AllSucceeded(2)) << user->m_Errors.Dump();
    EXPECT_TRUE(draws.m_Values.empty());
    std::vector<std::string> lines;
    // A row counts as the length of the broker's name plus 8 bytes for the sum.
    __int64 bytes = 0;
    for (const auto& row : expected) {
        lines.push_back(row[0] + "|" + Printed(std::stod(row[1])));
        bytes += row[0].size() + 8;
    }
    // The output holds the lines of both executions, while the timer below is compared with the
    // rows and bytes of one.
    std::vector<std::string> twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    EXPECT_EQ(Lines(), twice);
    EXPECT_EQ(job.GetTimer().GetRows(), static_cast<__int64>(expected.size()));
    EXPECT_EQ(job.GetTimer().GetBytes(), bytes);
    // After the second execution the ten input slots must be filled again, which fails if the
    // unique draws ran out after the first.
    for (int b = 1; b <= 10; ++b)
        EXPECT_NE(std::string(job.m_szBrokerInput[b - 1]), "") << b;
}

// Covers both ways to find the customer and both outcomes of the frame 2 draw. In the second place
// 50 means by id and 51 by tax id; for frame 2, 51 runs it and 50 leaves it out.
TEST_F(ReadOnly, CustomerPositionReadsTheCustomerItsAccountsAndTheirTrades)
{
    auto& job = Get<CXact_Tran_CustomerPosition_PostgreSQL>(802);
    // Customer 3 by id, then frame 2 on its first account as frame 1 lists them.
    ASSERT_TRUE(Run(job, {3, 50, 51, 1})) << user->m_Errors.Dump();
    const long long accounts = Number("SELECT count(*) FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID = 3");
    ASSERT_GT(accounts, 0);
    // Frame 1 lists ten accounts at the most, so the expected size is capped in the same way.
    ASSERT_EQ(job.m_CAIDArray.size(), static_cast<size_t>(std::min(accounts, 10LL)));
    const std::string account = std::to_string(job.m_CAIDArray[0]);
    // Two limits apply in turn: the ten earliest trades of the account, then thirty of their
    // history rows.
    const long long history =
        Number("SELECT count(*) FROM (SELECT 1 FROM (SELECT T_ID AS ID FROM E_TRADE WHERE T_CA_ID = " + account +
               " ORDER BY T_DTS LIMIT 10) t, E_TRADE_HISTORY WHERE TH_T_ID = ID LIMIT 30) h");
    EXPECT_EQ(job.GetTimer().GetRows(), 1 + static_cast<long long>(job.m_CAIDArray.size()) + history);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(job.GetTimer().GetRows()));
    EXPECT_EQ(lines[0].substr(0, lines[0].find('|')), pg->Text("SELECT C_ST_ID FROM E_CUSTOMER WHERE C_ID = 3"));
    EXPECT_EQ(lines[1].substr(0, lines[1].find('|')), account);

    // By tax id: customer 5's, with no frame 2 (the draw 50 of 0..100).
    out.str(L"");
    ASSERT_TRUE(Run(job, {3, 51, 5, 50})) << user->m_Errors.Dump();
    EXPECT_EQ(job.m_Frame1Input.cust_id, 5);
    EXPECT_EQ(job.GetTimer().GetRows(),
              1 + std::min(10LL, Number("SELECT count(*) FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID = 5")));
    EXPECT_NE(Lines()[0].find(pg->Text("SELECT C_L_NAME FROM E_CUSTOMER WHERE C_ID = 5")), std::string::npos);

    // A tax id of no customer: an empty customer row of 46 bytes, no account.
    ASSERT_TRUE(pg->Exec("DELETE FROM E_CUSTOMER WHERE C_ID = 5"));
    ASSERT_TRUE(Run(job, {3, 51, 5, 50})) << user->m_Errors.Dump();
    // The id falls back to 0 when the tax id finds nobody. The run still succeeds, and the empty
    // customer row still counts as one row.
    EXPECT_EQ(job.m_Frame1Input.cust_id, 0);
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    EXPECT_EQ(job.GetTimer().GetBytes(), 46);
}

// The first draw picks the source of the securities: 30 the watch list, 80 an account's holdings,
// 3 an industry. The last draw of 1 goes with the date 2000-01-03 in the check below.
TEST_F(ReadOnly, MarketWatchValuesEachListOfSecurities)
{
    // The industry of AAA's company, by its place in the industry table.
    const std::string industry =
        pg->Text("SELECT CO_IN_ID FROM E_COMPANY, E_SECURITY WHERE S_SYMB = 'AAA' AND CO_ID = S_CO_ID");
    // Counted from 1, unlike the sector's place in the broker volume test, because the draw for
    // the industry is one-based. That leaves 0 to mean not found.
    long industryIndex = 0;
    for (long i = 0; i < 102; ++i)
        if (industry == szIndustryIDs[i][0])
            industryIndex = i + 1;
    ASSERT_GT(industryIndex, 0);
    const long acct = Account(2, 1);
    // Clearing the account first leaves exactly two securities in its list, so that case expects 4
    // * 2 = 8 rows and 40 * 2 = 80 bytes.
    pg->Exec("DELETE FROM E_HOLDING_SUMMARY WHERE HS_CA_ID = " + std::to_string(acct));
    pg->Exec("INSERT INTO E_HOLDING_SUMMARY VALUES (" + std::to_string(acct) + ", 'AAA', 50), (" +
             std::to_string(acct) + ", 'AAB', 70)");
    // Each list is a subquery that names its symbol column sym, so the same counting and pricing
    // queries can wrap all three.
    const struct {
        const char* what;
        std::deque<long> draws;
        std::string list;
    } cases[] = {
        {"watch list",
         {30, 2, 1},
         "SELECT WI_S_SYMB AS sym FROM E_WATCH_ITEM, E_WATCH_LIST WHERE WI_WL_ID = WL_ID "
         "AND WL_C_ID = 2"},
        {"account",
         {80, 2, 1, 1},
         "SELECT HS_S_SYMB AS sym FROM E_HOLDING_SUMMARY WHERE HS_CA_ID = " + std::to_string(acct)},
        {"industry",
         {3, industryIndex, 1},
         "SELECT S_SYMB AS sym FROM E_INDUSTRY, E_COMPANY, E_SECURITY WHERE "
         "IN_ID = '" +
             industry +
             "' AND CO_IN_ID = IN_ID AND CO_ID BETWEEN 1 AND 5 "
             "AND S_CO_ID = CO_ID"},
    };
    auto& job = Get<CXact_Tran_MarketWatch_PostgreSQL>(804);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run(job, c.draws)) << user->m_Errors.Dump();
        const long long symbols = Number("SELECT count(*) FROM (" + c.list + ") l");
        ASSERT_GT(symbols, 0);
        // Each symbol costs four rows of 40 bytes together, whichever list it came from.
        EXPECT_EQ(job.GetTimer().GetRows(), 4 * symbols);
        EXPECT_EQ(job.GetTimer().GetBytes(), 40 * symbols);
        // The capitalisation on 2000-01-03 against the last trades.
        const auto caps = pg->Rows("SELECT sum(S_NUM_OUT * DM_CLOSE), sum(S_NUM_OUT * LT_PRICE) FROM (" + c.list +
                                   ") l JOIN E_SECURITY ON S_SYMB = sym JOIN E_LAST_TRADE ON LT_S_SYMB = sym JOIN "
                                   "E_DAILY_MARKET ON DM_S_SYMB = sym AND DM_DATE = '2000-01-03'");
        ASSERT_EQ(caps.size(), 1u);
        // The sums come back as one row even when nothing joins, and are then null. The job must
        // answer that case with status 421 and a change of 0 instead of dividing.
        if (caps[0][0] == "<null>") {
            EXPECT_EQ(job.m_nStatus, 421);
            EXPECT_EQ(job.m_fPctChange, 0);
        } else {
            // The change is in percent: capitalisations of 200 then and 210 now give (210 / 200 -
            // 1) * 100 = 5.
            EXPECT_NEAR(job.m_fPctChange, (std::stod(caps[0][1]) / std::stod(caps[0][0]) - 1) * 100, 1e-9);
        }
    }
}

TEST_F(ReadOnly, SecurityDetailReadsTheSixPartsOfOneSecurity)
{
    auto& job = Get<CXact_Tran_SecurityDetail_PostgreSQL>(805);
    // Security 1 (AAA), daily market from 2000-01-03 + 99 days.
    ASSERT_TRUE(Run(job, {1, 100, 5})) << user->m_Errors.Dump();
    EXPECT_STREQ(job.m_FrameInput.symbol, "AAA");
    // The day draw counts from 1, so 100 means 99 days after 2000-01-03. In the leap year 2000
    // that is 28 days to the end of January, 29 and 31 for the next two months, and 11 into April.
    EXPECT_STREQ(job.m_FrameInput.start_day, "2000-04-11");
    const std::string co = pg->Text("SELECT S_CO_ID FROM E_SECURITY WHERE S_SYMB = 'AAA'");
    EXPECT_EQ(std::to_string(job.m_FrameInput.co_id), co);
    // Each part has its own cap: 3 competitors, 20 financial rows, 20 days and 2 news items. The
    // expected counts take the smaller of the cap and what is loaded.
    const long long competitors = std::min(3LL, Number("SELECT count(*) FROM E_COMPANY_COMPETITOR, E_COMPANY, "
                                                       "E_INDUSTRY WHERE CP_CO_ID = " +
                                                       co + " AND CO_ID = CP_COMP_CO_ID AND IN_ID = CP_IN_ID"));
    const long long financials = std::min(20LL, Number("SELECT count(*) FROM E_FINANCIAL WHERE FI_CO_ID = " + co));
    const long long days = std::min(20LL, Number("SELECT count(*) FROM E_DAILY_MARKET WHERE DM_S_SYMB = 'AAA' AND "
                                                 "DM_DATE >= '2000-04-11'"));
    const long long news = std::min(
        2LL, Number("SELECT count(*) FROM E_NEWS_XREF, E_NEWS_ITEM WHERE NI_ID = NX_NI_ID AND NX_CO_ID = " + co));
    EXPECT_EQ(days, 20);
    // With all caps reached this is 1 + 3 + 20 + 20 + 1 + 2 = 47 rows. The first row is counted
    // but prints no line, hence 46 lines below.
    EXPECT_EQ(job.GetTimer().GetRows(), 1 + competitors + financials + days + 1 + news);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(competitors + financials + days + 1 + news));
    const std::string firstDay = pg->Text(
        "SELECT DM_DATE FROM E_DAILY_MARKET WHERE DM_S_SYMB = 'AAA' AND DM_DATE >= "
        "'2000-04-11' ORDER BY DM_DATE LIMIT 1");
    // The daily rows follow the competitors and financials in the output, so this index is the
    // first of them, and it must be the earliest day on or after the start day.
    EXPECT_EQ(lines[competitors + financials].substr(0, firstDay.size()), firstDay);
}

// The symbol that the security draw 2 stands for, taken from the generator so that no symbol is
// written out here.
std::string Symbol2()
{
    CESymbGen symbols;
    return symbols.GetSymbol(2);
}

// Rows a trade's detail lookups read: its settlement, its cash transaction
// (when looked up) and up to three history rows.
long long DetailRows(tpcepg::Pg& pg, const std::string& trade, bool cashLookup)
{
    // A cash trade with a settlement, a cash transaction and three history rows gives 1 + 1 + 3 =
    // 5; without the cash lookup the same trade gives 4.
    return pg.Number("SELECT count(*) FROM E_SETTLEMENT WHERE SE_T_ID = " + trade) +
           (cashLookup ? pg.Number("SELECT count(*) FROM E_CASH_TRANSACTION WHERE CT_T_ID = " + trade) : 0) +
           std::min(3LL, pg.Number("SELECT count(*) FROM E_TRADE_HISTORY WHERE TH_T_ID = " + trade));
}

// The third draw picks the frame: 10, 40, 70 and 95 lead to frames 1 to 4. The two draws before it
// go with the date 2005-01-04.
TEST_F(ReadOnly, TradeLookupFramesReadTheirTradesWithTheirDetails)
{
    auto& job = Get<CXact_Tran_TradeLookup_PostgreSQL>(806);
    // Frame 1: trades 101 to 120, with their details.
    std::deque<long> values = {1, 2, 10};
    long long expected = 0;
    for (long t = 101; t <= 120; ++t) {
        values.push_back(t);
        const std::string id = std::to_string(t);
        // One row for the trade itself plus its details. The cash transaction counts only when the
        // trade is marked as cash.
        expected += 1 + DetailRows(*pg, id, pg->Text("SELECT T_IS_CASH FROM E_TRADE WHERE T_ID = " + id) == "Y");
    }
    ASSERT_TRUE(Run(job, values)) << user->m_Errors.Dump();
    EXPECT_EQ(job.GetTimer().GetRows(), expected);

    // Frames 2 and 3 on 2005-01-04: the trades of an account and of a security.
    const long acct = Account(4, 1);
    // The second column of each query tells whether the frame looks up the cash transaction. The
    // account frame accepts 'Y' and 'y', the security frame 'Y' alone, and the server returns the
    // result as "t" or "f".
    const struct {
        const char* what;
        std::deque<long> draws;
        std::string trades;
    } frames[] = {
        {"account",
         {1, 2, 40, 4, 1},
         "SELECT T_ID, T_IS_CASH IN ('Y', 'y') FROM E_TRADE WHERE T_CA_ID = " + std::to_string(acct) +
             " AND T_DTS >= '2005-01-04' AND T_DTS <= "
             "'2005-01-05' ORDER BY T_DTS LIMIT 20"},
        {"security",
         {1, 2, 70, 2},
         "SELECT T_ID, T_IS_CASH = 'Y' FROM E_TRADE WHERE T_S_SYMB = '" + Symbol2() +
             "' AND T_DTS >= "
             "'2005-01-04' AND T_DTS <= '2005-01-05' ORDER BY T_DTS LIMIT 20"},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        const auto trades = pg->Rows(f.trades);
        ASSERT_FALSE(trades.empty());
        // Starts again for each frame, since the timer shows the rows of the latest run only.
        expected = 0;
        for (const auto& t : trades)
            expected += 1 + DetailRows(*pg, t[0], t[1] == "t");
        ASSERT_TRUE(Run(job, f.draws)) << user->m_Errors.Dump();
        EXPECT_EQ(job.GetTimer().GetRows(), expected);
    }

    // Frame 4: the holding history that follows the account's first trade.
    const long long history = Number(
        "SELECT count(*) FROM (SELECT 1 FROM E_HOLDING_HISTORY WHERE HH_H_T_ID IN (SELECT HH_H_T_ID FROM "
        "E_HOLDING_HISTORY WHERE HH_T_ID = (SELECT T_ID FROM E_TRADE WHERE T_CA_ID = " +
        std::to_string(acct) + " AND T_DTS >= '2005-01-04' ORDER BY T_DTS LIMIT 1)) LIMIT 20) h");
    // An empty history would let the row, byte and line checks below pass without frame 4 reading
    // anything.
    ASSERT_GT(history, 0);
    out.str(L"");
    ASSERT_TRUE(Run(job, {1, 2, 95, 4, 1})) << user->m_Errors.Dump();
    EXPECT_EQ(job.GetTimer().GetRows(), history);
    // Each history row counts as 32 bytes and prints one line.
    EXPECT_EQ(job.GetTimer().GetBytes(), 32 * history);
    EXPECT_EQ(Lines().size(), static_cast<size_t>(history));
}

TEST_F(ReadOnly, TradeStatusListsTheNewestFiftyTradesAndTheNames)
{
    auto& job = Get<CXact_Tran_TradeStatus_PostgreSQL>(809);
    // The account's trades, all of a loaded security.
    const std::string acct = std::to_string(Account(6, 1));
    ASSERT_TRUE(pg->Exec("UPDATE E_TRADE SET T_S_SYMB = 'AAA' WHERE T_CA_ID = " + acct));
    ASSERT_TRUE(Run(job, {6, 1})) << user->m_Errors.Dump();
    const long long trades = Number("SELECT count(*) FROM E_TRADE WHERE T_CA_ID = " + acct);
    // More than fifty trades are needed here, or the limit of fifty would not be tested.
    ASSERT_GT(trades, 50);
    EXPECT_EQ(job.GetTimer().GetRows(), 51);
    // Fifty trades of 344 bytes and one names row of 163 make 17363 bytes.
    EXPECT_EQ(job.GetTimer().GetBytes(), 50 * 344 + 163);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 51u);
    // Newest first (trades of one day share their date).
    EXPECT_EQ(pg->Text("SELECT T_DTS FROM E_TRADE WHERE T_ID = " + lines[0].substr(0, lines[0].find('|'))),
              pg->Text("SELECT max(T_DTS) FROM E_TRADE WHERE T_CA_ID = " + acct));
    const auto names = pg->Rows(
        "SELECT C_F_NAME, C_L_NAME, B_NAME FROM E_CUSTOMER_ACCOUNT, E_CUSTOMER, E_BROKER "
        "WHERE CA_ID = " +
        acct + " AND C_ID = CA_C_ID AND B_ID = CA_B_ID");
    ASSERT_EQ(names.size(), 1u);
    // The names row is printed after the fifty trades, so it is the last line, at index 50.
    EXPECT_EQ(lines[50], names[0][0] + "|" + names[0][1] + "|" + names[0][2]);

    // An account without trades: the names alone.
    ASSERT_TRUE(pg->Exec("DELETE FROM E_TRADE WHERE T_CA_ID = " + acct));
    ASSERT_TRUE(Run(job, {6, 1})) << user->m_Errors.Dump();
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    EXPECT_EQ(job.GetTimer().GetBytes(), 163);
}

TEST_F(ReadOnly, CancelEndsTheExecutionAndLeavesTheConnectionUsable)
{
    auto& job = Get<CXact_Tran_TradeStatus_PostgreSQL>(809);
    ASSERT_TRUE(pg->Exec("UPDATE E_TRADE SET T_S_SYMB = 'AAA' WHERE T_CA_ID = " + std::to_string(Account(6, 1))));
    // The request is made before the run starts and stays set until ResetCancel, so the run must
    // stop without reading a row, yet still end its timer.
    job.RequestCancel();
    EXPECT_FALSE(Run(job, {6, 1}));
    EXPECT_EQ(job.GetTimer().GetRows(), 0);
    EXPECT_TRUE(job.GetTimer().HasEnded());
    job.ResetCancel();
    // The same job and connection must then deliver the full result, fifty trades and the names
    // row.
    EXPECT_TRUE(Run(job, {6, 1})) << user->m_Errors.Dump();
    EXPECT_EQ(job.GetTimer().GetRows(), 51);
}

TEST_F(ReadOnly, AFailedStatementIsReportedAndPreparedAgainNextTime)
{
    auto& job = Get<CXact_Tran_TradeStatus_PostgreSQL>(809);
    // With the broker table renamed the job's second statement cannot be prepared. The same job
    // object must prepare it anew once the table is back, and not keep the failed state.
    ASSERT_TRUE(pg->Exec("ALTER TABLE E_BROKER RENAME TO E_BROKER_AWAY"));
    EXPECT_FALSE(Run(job, {6, 1}));
    EXPECT_TRUE(user->m_Errors.Contains(L"Could not prepare statement #2 for TradeStatus")) << user->m_Errors.Dump();
    ASSERT_TRUE(pg->Exec("ALTER TABLE E_BROKER_AWAY RENAME TO E_BROKER"));
    EXPECT_TRUE(Run(job, {6, 1})) << user->m_Errors.Dump();
}

}  // namespace
