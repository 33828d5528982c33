/*
 * Values a list of securities twice, at a past day's close and at the last trade, and works out
 * the change in percent. Execute draws the inputs, runs a PL/SQL block that opens one of three
 * symbol lists as a cursor, then fetches symbol by symbol and has ReadSymbol run three single-row
 * queries for each. The steps are linked by a shared buffer: the cursor fetches into m_szSymbol,
 * which is also bound as :symbol in those queries. The cursor's define has to follow the block,
 * since the block is what opens it.
 */
#include "KXCoreStatics.h"

#include "CTPCE_MarketWatch_ORA8.h"

#include "CDS_TPCE.h"

namespace {

// The first non-zero id wins, customer before account; the industry query runs when both are 0.
// DrawInputs therefore sets at most one of them.
const char* const kFrame1[] = {
    "Begin ",
    "\tIf :cust_id <> 0 Then ",
    "\t\tOpen :stock_list For Select WI_S_SYMB From E_WATCH_ITEM, E_WATCH_LIST ",
    "\t\t  Where WI_WL_ID = WL_ID And WL_C_ID = :cust_id;",
    "\tElsif :acct_id <> 0 Then ",
    "\t\tOpen :stock_list For Select HS_S_SYMB From E_HOLDING_SUMMARY Where HS_CA_ID = :acct_id;",
    "\tElse ",
    "\t\tOpen :stock_list For Select S_SYMB From E_INDUSTRY, E_COMPANY, E_SECURITY Where IN_NAME = :industry_name "
    "and ",
    "\t\t\tCO_IN_ID = IN_ID and CO_ID between :starting_co_id and :ending_co_id and S_CO_ID = CO_ID;",
    "\tEnd If;",
    "End;",
};

const char kLastTrade[] = "SELECT  LT_PRICE FROM  E_LAST_TRADE WHERE LT_S_SYMB = :symbol";
const char kSecurity[] = "SELECT  S_NUM_OUT FROM E_SECURITY WHERE S_SYMB  = :symbol";
// The mask has to match the text that TPCE_FormatDate leaves in m_szDMDate, ten characters such as
// 03/15/2004.
const char kDailyMarket[] =
    "SELECT  DM_CLOSE  FROM  E_DAILY_MARKET WHERE DM_S_SYMB = :symbol AND DM_DATE = to_date(:dm_date,'mm/dd/YYYY')";

}  // namespace

CXact_Tran_MarketWatch_ORA8::CXact_Tran_MarketWatch_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_MARKET_WATCH), m_nCustomerID(0), m_nAccountID(0), m_szIndustryName(),
      m_nStartingCOID(0), m_nEndingCOID(0), m_szDMDate(), m_szSymbol(), m_fOldMktCap(0), m_fNewMktCap(0),
      m_fPctChange(0)
{
    Own({&m_pFrame1Stmt, &m_pLastTradeStmt, &m_pDailyMarketStmt, &m_pSecurityStmt, &m_pStockListStmt});
}

BOOL CXact_Tran_MarketWatch_ORA8::PrepareStatements()
{
    const wchar_t* szAlloc = L"Error allocating MarketWatch Frame 1 Statement";
    const wchar_t* szPrepare = L"Error preparing MarketWatch Frame 1 Statement";
    const wchar_t* szBind = L"Error binding MarketWatch Frame 1 Statement";
    m_szSQL = TPCE_Join(kFrame1);
    // m_pStockListStmt is allocated but not prepared: it is bound to :stock_list, and the block's
    // Open gives it its query.
    for (CKXOraStatement* stmt : {&m_pFrame1Stmt, &m_pLastTradeStmt, &m_pDailyMarketStmt, &m_pSecurityStmt,
                                  &m_pStockListStmt})
        if (!Allocate(*stmt, szAlloc))
            return FALSE;
    if (!Prepare(m_pFrame1Stmt, m_szSQL, szPrepare) || !Prepare(m_pDailyMarketStmt, kDailyMarket, szPrepare) ||
        !Prepare(m_pLastTradeStmt, kLastTrade, szPrepare) || !Prepare(m_pSecurityStmt, kSecurity, szPrepare))
        return FALSE;
    return Bind(m_pFrame1Stmt,
                {{":cust_id", KXC_OraInt(m_nCustomerID)},
                 {":stock_list", KXC_OraCursor(m_pStockListStmt)},
                 {":acct_id", KXC_OraInt(m_nAccountID)},
                 {":industry_name", KXC_OraAvc(m_szIndustryName)},
                 {":starting_co_id", KXC_OraInt(m_nStartingCOID)},
                 {":ending_co_id", KXC_OraInt(m_nEndingCOID)}},
                szBind) &&
           Bind(m_pLastTradeStmt, {{":symbol", KXC_OraAvc(m_szSymbol)}}, szBind) &&
           Bind(m_pSecurityStmt, {{":symbol", KXC_OraAvc(m_szSymbol)}}, szBind) &&
           Bind(m_pDailyMarketStmt, {{":symbol", KXC_OraAvc(m_szSymbol)}, {":dm_date", KXC_OraStr(m_szDMDate)}}, szBind);
}

void CXact_Tran_MarketWatch_ORA8::DrawInputs()
{
    // Cleared first because the block picks its list by which id is non-zero: a customer id kept
    // from the last run would hide an account drawn now.
    m_nCustomerID = m_nAccountID = m_nStartingCOID = m_nEndingCOID = 0;
    TPCE_Clear(m_szIndustryName);
    const int r = Random().GetRandomInt(100);
    if (r <= 5) {
        TPCE_Copy(m_szIndustryName, szIndustryIDs[Random().GetRandomInt(1, 102) - 1][1]);
        const int n = ScaledProduct(500.0);
        // The range spans at most 5000 companies. With n = 12000 the start lies in 1 to 7001, so
        // the end, 4999 further on, is at most 12000; with n = 3000 the whole range 1 to 3000 is
        // taken.
        if (n > 5000) {
            m_nStartingCOID = Random().GetRandomInt(1, n - 4999);
            m_nEndingCOID = m_nStartingCOID + 4999;
        } else {
            m_nStartingCOID = 1;
            m_nEndingCOID = n;
        }
    } else {
        const int c = Random().GetRandomInt(1, ScaledProduct(1000.0));
        // Draws of 6 to 65 use the customer's watch lists, higher ones an account drawn for that
        // customer.
        if (r <= 65)
            m_nCustomerID = c;
        else
            m_nAccountID = TPCE_RandomAccount(Random(), c);
    }
    kxDateTime date = dtE_DM_StartDate;
    // A draw of 1 keeps the start date itself; 1305 moves it 1304 days on.
    date += kxDateTimeSpan(Random().GetRandomInt(1, 1305) - 1, 0, 0, 0);
    TPCE_FormatDate(date, m_szDMDate, sizeof m_szDMDate);
}

bool CXact_Tran_MarketWatch_ORA8::ReadSymbol(double& fPrice, double& fShares, double& fClose)
{
    // A symbol without a row is valued at 0, never at the previous symbol's values.
    fPrice = fShares = fClose = 0;
    // Execute(1) also fetches the row, into the variables that the caller has defined and passes
    // here by reference. OCI_NO_DATA is let through and leaves the 0 set above, so a security
    // without a close on that day adds nothing to the old value but still counts in the new one.
    for (CKXOraStatement* stmt : {&m_pLastTradeStmt, &m_pSecurityStmt, &m_pDailyMarketStmt}) {
        const sword status = stmt->Execute(1);
        if (status != OCI_NO_DATA && KXC_OraFailed(status)) {
            ReadFailed(status);
            return false;
        }
        Count(8);
    }
    return true;
}

BOOL CXact_Tran_MarketWatch_ORA8::Execute()
{
    DrawInputs();
    Begin();
    TPCE_Clear(m_szSymbol);
    m_fOldMktCap = m_fNewMktCap = m_fPctChange = 0;
    double fPrice = 0, fShares = 0, fClose = 0;

    Start();
    sword status = Run(m_pFrame1Stmt, 1);
    if (KXC_OraFailed(status))
        return ReadFailed(status);
    // The defines for price, shares and close point at local variables of this call, so they have
    // to be made again on every run.
    status = KXC_OraDefine(m_pStockListStmt, {KXC_OraAvc(m_szSymbol)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pLastTradeStmt, {KXC_OraFlt(fPrice)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pSecurityStmt, {KXC_OraFlt(fShares)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pDailyMarketStmt, {KXC_OraFlt(fClose)});
    if (status != OCI_SUCCESS)
        return ReadFailed(L"Error defining MarketWatch Frame 1 columns", status);
    for (;;) {
        const KXC_OraFetched fetched = KXC_OraFetch(m_pStockListStmt, KXC_OraRule::STRICT, status);
        if (fetched == KXC_OraFetched::END)
            break;
        if (fetched == KXC_OraFetched::FAILED)
            return ReadFailed(status);
        Count(static_cast<__int64>(std::strlen(m_szSymbol)));
        if (!ReadSymbol(fPrice, fShares, fClose))
            return FALSE;
        m_fOldMktCap += fShares * fClose;
        m_fNewMktCap += fShares * fPrice;
        Result(m_szSymbol, fPrice, fShares, fClose);
        if (Cancelled())
            return FALSE;
    }
    // From 200 to 210 gives (1.05 - 1) * 100 = 5. An old value of 0, as with an empty list, gives
    // 0 instead of a division by zero.
    m_fPctChange = m_fOldMktCap != 0 ? (m_fNewMktCap / m_fOldMktCap - 1) * 100 : 0;
    return Done();
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_MarketWatch_ORA8, CXact);
