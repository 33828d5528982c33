/*
 * Computes how much the market value of a list of securities has changed, in percent, between a
 * past market day and the last trade. Execute picks one of three sources for the list (a
 * customer's watch lists, an industry's companies or an account's holdings) and records the choice
 * in m_FrameInput by the field it fills. ExecuteFrame reads that choice back, fetches the symbols
 * with one query and runs three prepared lookups for each symbol, summing old and new values.
 */
#include "KXCoreStatics.h"

#include "CDS_TPCE.h"
#include "CPostgreSQLDriver.h"
#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

enum { MODE_WATCH_LIST, MODE_INDUSTRY, MODE_HOLDINGS };

}  // namespace

CXact_Tran_MarketWatch_PostgreSQL::CXact_Tran_MarketWatch_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_MARKET_WATCH), m_FrameInput(), m_fPctChange(0), m_nStatus(0)
{
}

// Each query returns a single column of symbols, which ExecuteFrame reads as column 0. None
// removes duplicates, so a symbol on two of a customer's watch lists is returned, and counted,
// twice.
const char* CXact_Tran_MarketWatch_PostgreSQL::GetFrameSQL(int nMode)
{
    switch (nMode) {
        case MODE_WATCH_LIST:
            return "Select WI_S_SYMB From E_WATCH_ITEM, E_WATCH_LIST Where WI_WL_ID = WL_ID And WL_C_ID = $1::bigint";
        case MODE_INDUSTRY:
            return "Select S_SYMB From E_INDUSTRY, E_COMPANY, E_SECURITY Where IN_NAME = $1::varchar And "
                   "CO_IN_ID = IN_ID And CO_ID Between $2::bigint And $3::bigint And S_CO_ID = CO_ID";
        case MODE_HOLDINGS:
            return "Select HS_S_SYMB From E_HOLDING_SUMMARY Where HS_CA_ID = $1::bigint";
    }
    return nullptr;
}

BOOL CXact_Tran_MarketWatch_PostgreSQL::PrepareStatements()
{
    // All three lookups take the symbol from m_FrameInput.symb, which ExecuteFrame overwrites for
    // each security; only the third also uses the date.
    return Prepare(m_hFrameStmt, "Select LT_PRICE From E_LAST_TRADE Where LT_S_SYMB = $1::varchar ",
                   {KXC_PG_Text(m_FrameInput.symb)}, L"MarketWatch: Statement 1 Prep") &&
           Prepare(m_hFrameStmt1, "Select S_NUM_OUT From E_SECURITY Where S_SYMB = $1::varchar",
                   {KXC_PG_Text(m_FrameInput.symb)}, L"MarketWatch: Statement 2 Prep") &&
           Prepare(m_hFrameStmt2,
                   "Select DM_CLOSE From E_DAILY_MARKET Where DM_S_SYMB = $1::varchar And DM_DATE = "
                   "to_date($2::varchar, 'YYYY-mm-dd')",
                   {KXC_PG_Text(m_FrameInput.symb), KXC_PG_Text(m_FrameInput.start_date)},
                   L"MarketWatch: Statement 3 Prep");
}

BOOL CXact_Tran_MarketWatch_PostgreSQL::Execute()
{
    // Starts from fresh input because ExecuteFrame goes by the first field it finds set: a
    // customer id left from an earlier run would hide an industry or account chosen now.
    m_FrameInput = Input();
    const int r = Random().GetRandomInt(100);
    // Values above 65 choose an account's holdings, 6 to 65 a customer's watch lists, and 5 or
    // less an industry.
    if (r > 5) {
        const int c = Random().GetRandomInt(1, Customers());
        if (r > 65)
            m_FrameInput.acct_id = std::labs(TPCE_RandomAccount(Random(), c));
        else
            m_FrameInput.cust_id = c;
    } else {
        TPCE_Copy(m_FrameInput.industry_name, szIndustryIDs[Random().GetRandomInt(1, 102) - 1][1]);
        const long companies = Companies();
        // The industry query covers at most 5000 consecutive company ids, both ends included. With
        // 12000 companies the start lies in 1 .. 7001, and 7001 + 4999 = 12000 still fits; with
        // 5000 or fewer the range is all of them.
        if (companies > 5000) {
            m_FrameInput.starting_co_id = Random().GetRandomInt(1, static_cast<int>(companies - 4999));
            m_FrameInput.ending_co_id = m_FrameInput.starting_co_id + 4999;
        } else {
            m_FrameInput.starting_co_id = 1;
            m_FrameInput.ending_co_id = companies;
        }
    }
    RandomMarketDay(m_FrameInput.start_date);
    Begin();
    m_fPctChange = 0;
    m_nStatus = 0;
    // The job records no response time of its own.
    m_Timer.SetStartTime();
    return End(ExecuteFrame());
}

bool CXact_Tran_MarketWatch_PostgreSQL::Lookup(CStatement* stmt, const wchar_t* szExecError,
                                               const wchar_t* szFetchError, double& value, bool& found)
{
    if (!stmt->Execute())
        return Error(szExecError);
    // Cleared before reading and set only by a row, so the caller can tell a missing row from a
    // stored value of 0.
    found = false;
    const Read read = ReadRows(*stmt, 1, szFetchError, [&](const CKXC_PG_Row& row) {
        value = row.Double(0);
        found = true;
        return true;
    });
    m_nBytes += 8;
    return read == READ_END;
}

bool CXact_Tran_MarketWatch_PostgreSQL::ExecuteFrame()
{
    kxpg::Result list;
    const wchar_t* const context = L"MarketWatch list";
    if (m_FrameInput.cust_id != 0)
        list = Select(GetFrameSQL(MODE_WATCH_LIST), {TPCE_Num(m_FrameInput.cust_id)}, context);
    else if (m_FrameInput.industry_name[0])
        list = Select(
            GetFrameSQL(MODE_INDUSTRY),
            {m_FrameInput.industry_name, TPCE_Num(m_FrameInput.starting_co_id), TPCE_Num(m_FrameInput.ending_co_id)},
            context);
    else
        list = Select(GetFrameSQL(MODE_HOLDINGS), {TPCE_Num(m_FrameInput.acct_id)}, context);
    if (!list)
        return false;
    double oldCap = 0, newCap = 0;
    for (int i = 0; i < PQntuples(list.get()); ++i) {
        TPCE_Copy(m_FrameInput.symb, PQgetvalue(list.get(), i, 0));
        Count(16);
        Result(m_FrameInput.symb);
        double newPrice = 0, shares = 0, oldPrice = 0;
        bool hasNew = false, hasShares = false, hasOld = false;
        if (!Lookup(m_hFrameStmt, L"MarketWatch Statement m_hFrameStmt Exec fail",
                    L"Counld not Fetch data MarketWatch #1", newPrice, hasNew) ||
            !Lookup(m_hFrameStmt1, L"MarketWatch Statement m_hFrameStmt1 Exec fail",
                    L"Counld not Fetch data MarketWatch #2", shares, hasShares) ||
            !Lookup(m_hFrameStmt2, L"MarketWatch Statement m_hFrameStmt2 Exec fail",
                    L"Counld not Fetch data MarketWatch #3", oldPrice, hasOld))
            return false;
        // Counts the three lookups, whether or not each found a row.
        m_nRows += 3;
        // A security counts only with all three values.
        if (hasNew && hasShares && hasOld) {
            const double outstanding = static_cast<double>(static_cast<long>(shares));
            oldCap += outstanding * oldPrice;
            newCap += outstanding * newPrice;
        }
        if (Cancelled())
            return false;
    }
    // For 100 shares going from 20 to 22 and 50 shares from 40 to 38, oldCap is 4000 and newCap
    // 4100, a change of 2.5 percent. An empty list, or one where no security has all three values,
    // leaves oldCap at 0: the division is skipped, the status becomes 421 and the frame still
    // succeeds.
    if (oldCap != 0) {
        m_fPctChange = (newCap / oldCap - 1) * 100;
    } else {
        m_fPctChange = 0;
        m_nStatus = 421;
    }
    return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_MarketWatch_PostgreSQL, CXact);
