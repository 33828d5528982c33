/*
 * Runs the Trade-Result transaction: Execute() draws a trade id, reads that trade, books it into
 * the holdings under a newly generated id, works out tax, commission and settlement amount, and
 * commits at the end of frame 6. The frames pass their data through members, many of them bound
 * once to prepared statements, so a member must hold its value before the statement that uses it
 * runs. m_fTradeID changes its meaning on the way: it is the drawn id in frames 1 and 3 and the
 * new id in frames 2, 5 and 6. A frame that returns FALSE stops the run there.
 */
#include "KXCoreStatics.h"

#include "CTPCE_TradeResult_ORA8.h"

#include "CDS_TPCE.h"

#include <algorithm>

namespace {

const char kAccount[] = "Select CA_B_ID,CA_C_ID,CA_TAX_ST From E_CUSTOMER_ACCOUNT Where CA_ID = :acct_id";
const char kTaxRate[] = "Select Sum(TX_RATE) From E_TAXRATE Where TX_ID In(Select CX_TX_ID From E_CUSTOMER_TAXRATE "
                        "Where CX_C_ID = :cust_id)";
const char kTaxUpdate[] = "Update E_TRADE Set T_TAX = :tax_amount Where T_ID = :trade_id";
// Each MAX without a Group By gives exactly one row, even on an empty table, so the join is one
// row as well, with null for a table that has no rows.
const char kMaxima[] = "Select T1.HH_T_ID, T2.SE_T_ID From (Select MAX(HH_T_ID) HH_T_ID FROM E_HOLDING_HISTORY) T1, "
                       "(SELECT MAX(SE_T_ID) SE_T_ID FROM E_SETTLEMENT) T2";

const char* const kFrame5[] = {
    "Begin ",
    "\tUpdate E_Trade Set T_COMM = :comm_amount, T_DTS = To_Date(:trade_dts,'mm/dd/YYYY'),",
    "\tT_ST_ID = :comp_id,T_TRADE_PRICE = :trade_price ",
    "\tWhere T_ID = :trade_id;",
    "\tInsert Into E_TRADE_HISTORY(TH_T_ID,TH_DTS,TH_ST_ID) Values(",
    "\t:trade_id,to_date(:trade_dts,'mm/dd/YYYY'),:comp_id);",
    "\tUpdate E_BROKER Set B_COMM_TOTAL = B_COMM_TOTAL + :comm_amount,",
    "\tB_NUM_TRADES = B_NUM_TRADES + 1 Where B_ID = :broker_id;",
    "End;",
};

// Both kinds of trade get a settlement row, but only a cash trade changes the account balance and
// writes a cash transaction. The numbers and names are formatted into the text; the amount alone
// is a bind, used in three places.
const wchar_t kFrame6[] = L"Declare cash_type varchar2(40);"
                          L" bal number(10,2);"
                          L"Begin "
                          L"\tIf %d = 1 Then "
                          L"\t\tcash_type := 'Cash Account';"
                          L"\tElse "
                          L"\t\tcash_type := 'Margin';"
                          L"\tEnd If;"
                          L"\tInsert Into E_SETTLEMENT (SE_T_ID,SE_CASH_TYPE,SE_CASH_DUE_DATE,SE_AMT) "
                          L"\tvalues (%lld, cash_type,to_date('%s','mm/dd/YYYY'), :amt);"
                          L"\tIf %d = 1 Then "
                          L"\t\tUpdate E_CUSTOMER_ACCOUNT Set CA_BAL = CA_BAL + :amt Where CA_ID = %ld;"
                          L"\t\tInsert Into E_CASH_TRANSACTION (CT_DTS,CT_T_ID,CT_AMT,CT_NAME) "
                          L"\t\tValues (to_date('%s','mm/dd/YYYY'), %lld, :amt, '%s %ld shares of %s');"
                          L"\tEnd If;"
                          L"\tSelect CA_BAL Into bal From E_CUSTOMER_ACCOUNT Where CA_ID = %ld;"
                          L"End;";

}  // namespace

CXact_Tran_TradeResult_ORA8::CXact_Tran_TradeResult_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_TRADE_RESULT), m_fTradeID(0), m_nAcctID(0), m_dCharge(0), m_nHsQty(0),
      m_nIsLifo(0), m_nStatus(0), m_szSymbol(), m_nTradeIsCash(0), m_nTradeQty(0), m_nIsMarket(0), m_nIsSell(0),
      m_szTradeTypeName(), m_szTradeTypeID(), m_nBrokerID(0), m_dBuyValue(0), m_nCustomerID(0), m_dSellValue(0),
      m_nTaxStatus(0), m_dTradePrice(0), m_szTradeDate(), m_dTaxAmount(0), m_dCommRate(0), m_szSecurityName(),
      m_dCommAmount(0), m_szCompleteID(), m_szDueDate(), m_dSeAmount(0), m_dCustomerBal(0)
{
    m_rand.SetSeed(m_nUserID);
    Own({&m_pCustAcctCur, &m_pHoldListCur, &m_pFrame3Stmt1, &m_pFrame3Stmt2, &m_pFrame5Stmt, &m_pDirectStmt});
}

// Frames 2, 3 and 5 have statements prepared here once and run again for each trade. m_pDirectStmt
// is only allocated, since it carries the literal texts, which differ from trade to trade.
BOOL CXact_Tran_TradeResult_ORA8::PrepareStatements()
{
    // The job has its user number by now; each user draws its own prices.
    m_rand.SetSeed(m_nUserID);
    return Allocate(m_pDirectStmt, L"Error allocatiing Trade-Result Statement") && InitFrame2() && InitFrame3() &&
           InitFrame5();
}

// The account id is bound before any trade is read; frame 1 fills the member later, and the
// statement picks it up when it runs. The hold list is only allocated, as WalkHoldings() formats
// its text for each account and symbol.
BOOL CXact_Tran_TradeResult_ORA8::InitFrame2()
{
    const wchar_t* szAlloc = L"Error allocatiing Trade-Result Frame2 Statement";
    if (!Allocate(m_pCustAcctCur, szAlloc) || !Allocate(m_pHoldListCur, szAlloc) ||
        !Prepare(m_pCustAcctCur, kAccount, L"Error preparing Trade-Result Frame2 Statement") ||
        !Bind(m_pCustAcctCur, {{":acct_id", KXC_OraInt(m_nAcctID)}}, L"Error binding Trade-Result Frame2 Statement"))
        return FALSE;
    const sword status =
        KXC_OraDefine(m_pCustAcctCur, {KXC_OraInt(m_nBrokerID), KXC_OraInt(m_nCustomerID), KXC_OraInt(m_nTaxStatus)});
    if (status == OCI_SUCCESS)
        return TRUE;
    Report(L"Error defining Trade-Result Frame2 Statement", status);
    return FALSE;
}

// The tax rate query gets no output here, because its target is a local of ExecuteFrame3(), which
// defines it on each run.
BOOL CXact_Tran_TradeResult_ORA8::InitFrame3()
{
    const wchar_t* szAlloc = L"Error allocatiing Trade-Result Frame3 Statement";
    const wchar_t* szPrepare = L"Error preparing Trade-Result Frame3 Statement";
    const wchar_t* szBind = L"Error binding Trade-Result Frame3 Statement";
    return Allocate(m_pFrame3Stmt1, szAlloc) && Allocate(m_pFrame3Stmt2, szAlloc) &&
           Prepare(m_pFrame3Stmt1, kTaxRate, szPrepare) && Prepare(m_pFrame3Stmt2, kTaxUpdate, szPrepare) &&
           Bind(m_pFrame3Stmt1, {{":cust_id", KXC_OraInt(m_nCustomerID)}}, szBind) &&
           Bind(m_pFrame3Stmt2, {{":tax_amount", KXC_OraFlt(m_dTaxAmount)}, {":trade_id", KXC_OraFlt(m_fTradeID)}},
                szBind);
}

// Four of the six names occur twice in the block. Binding by name serves both places, so each is
// given once.
BOOL CXact_Tran_TradeResult_ORA8::InitFrame5()
{
    return Prepare(m_pFrame5Stmt, TPCE_Join(kFrame5), L"Error allocatiing Trade-Result Frame5 Statement",
                   L"Error preparing Trade-Result Frame5 Statement") &&
           Bind(m_pFrame5Stmt,
                {{":comm_amount", KXC_OraFlt(m_dCommAmount)},
                 {":trade_dts", KXC_OraAvc(m_szTradeDate)},
                 {":comp_id", KXC_OraAvc(m_szCompleteID)},
                 {":trade_price", KXC_OraFlt(m_dTradePrice)},
                 {":trade_id", KXC_OraFlt(m_fTradeID)},
                 {":broker_id", KXC_OraInt(m_nBrokerID)}},
                L"Error binding Trade-Result Frame5 Statement");
}

// Frames 2 and 6 write the new ids into the holding history and the settlements, so the id stream
// is restarted from the highest id found in either. With maxima of 500 and 480 it gets 500; a null
// maximum, marked by indicator -1, counts as 0.
BOOL CXact_Tran_TradeResult_ORA8::PreIteration()
{
    CKXOraStatement stmt;
    double fHistory = 0.0, fSettlement = 0.0;
    sb2 indHistory = 0, indSettlement = 0;
    if (!Allocate(stmt, L"Error allocatiing Trade-Result MAX(HH_T_ID) Statement") ||
        !Prepare(stmt, kMaxima, L"Error Prepare Trade-Result MAX(HH_T_ID) Statement"))
        return FALSE;
    // The outputs are defined before the execute because executing a query with a count of 1
    // fetches its first row at once; no separate fetch follows.
    sword status = KXC_OraDefine(stmt, {KXC_OraFlt(fHistory, &indHistory), KXC_OraFlt(fSettlement, &indSettlement)});
    if (status == OCI_SUCCESS)
        status = stmt.Execute(1);
    if (KXC_OraReport(*m_pOra, status, KXC_OraRule::WRITE_FRAME, L"Error Execute TradeResult MAX(HH_T_ID).") ==
        KXC_OraOutcome::FAILURE)
        return FALSE;
    const double fMax = std::max(indHistory == -1 ? 0.0 : fHistory, indSettlement == -1 ? 0.0 : fSettlement);
    RestartTradeIDs(static_cast<__int64>(fMax));
    return TRUE;
}

BOOL CXact_Tran_TradeResult_ORA8::Execute()
{
    Begin();
    const __int64 nTradeID = TPCE_RandomTradeID(Random(), Scale());
    m_fTradeID = static_cast<double>(nTradeID);
    Start();
    if (!ExecuteFrame1())
        return FALSE;

    // The new id is taken only after frame 1 has found the drawn trade, so a trade that is missing
    // uses up no id. nTradeID keeps the drawn id for frame 3.
    const __int64 nNewID = GenNewTradeID();
    m_fTradeID = static_cast<double>(nNewID);
    CETrade trade;
    trade.SetTradeID(nNewID, Scale());
    m_Date = kxDateTime::Now();
    TPCE_FormatDate(m_Date, m_szTradeDate, sizeof m_szTradeDate);
    // This replaces the flag frame 1 read from T_LIFO. Frame 2 walks the holdings newest first
    // when it is 1 and oldest first otherwise.
    m_nIsLifo = trade.GetIsLIFO() ? 1 : 0;
    m_dTradePrice = m_rand.UnifReal(20.0, 30.0);
    if (!ExecuteFrame2())
        return FALSE;

    // Frame 3 may be skipped, and the amount of the trade before must not carry over into this
    // one.
    m_dTaxAmount = 0.0;
    // The tax update of frame 3 is bound to m_fTradeID, so the drawn id has to be back in place
    // before it runs.
    m_fTradeID = static_cast<double>(nTradeID);
    if ((m_nTaxStatus == 1 || m_nTaxStatus == 2) && m_dSellValue > m_dBuyValue && !ExecuteFrame3())
        return FALSE;
    // Frame 4 accepts a missing rate row, and the commission is then 0 instead of one at the last
    // trade's rate.
    m_dCommRate = 0.0;
    if (!ExecuteFrame4())
        return FALSE;

    TPCE_Copy(m_szCompleteID, "CMPT");
    m_fTradeID = static_cast<double>(nNewID);
    const double fValue = static_cast<double>(m_nTradeQty) * m_dTradePrice;
    m_dCommAmount = m_dCommRate / 100.0 * fValue;
    if (!ExecuteFrame5())
        return FALSE;

    TPCE_FormatDate(m_Date + kxDateTimeSpan(2, 0, 0, 0), m_szDueDate, sizeof m_szDueDate);
    // Selling 200 at 25.00 is worth 5000; at a rate of 0.5 the commission is 25, and with a charge
    // of 10 the account receives 4965. The same trade as a buy gives -5035, since charge and
    // commission add to the cost.
    m_dSeAmount = m_nIsSell == 1 ? fValue - m_dCharge - m_dCommAmount : -(fValue + m_dCharge + m_dCommAmount);
    // Tax is worked out for status 1 and 2 alike, but only status 1 has it taken from the
    // settlement.
    if (m_nTaxStatus == 1)
        m_dSeAmount -= m_dTaxAmount;
    return ExecuteFrame6() && Done();
}

// The members are reset first because a query that finds no row leaves its targets alone. A
// missing trade fails the transaction. A missing trade type does not: the name stays empty and the
// sell flag 0, so frame 2 books a buy.
BOOL CXact_Tran_TradeResult_ORA8::ExecuteFrame1()
{
    TPCE_Clear(m_szTradeTypeID);
    TPCE_Clear(m_szTradeTypeName);
    m_nHsQty = 0;
    m_nIsSell = m_nIsMarket = m_nIsLifo = m_nStatus = 0;
    m_nAcctID = 0;
    m_nTradeQty = 0;
    m_dCharge = 0.0;

    const __int64 nTradeID = static_cast<__int64>(m_fTradeID);
    KXString text;
    text.Format(L"Select T_CA_ID,T_TT_ID,T_S_SYMB,T_QTY,T_CHRG,Decode(T_LIFO, 'Y', 1, 'N', 0),Decode(T_IS_CASH, "
                L"'Y', 1, 'N', 0) From E_TRADE Where T_ID = %lld",
                nTradeID);
    int found = LiteralRow(m_pDirectStmt, text,
                           {KXC_OraInt(m_nAcctID), KXC_OraAvc(m_szTradeTypeID), KXC_OraAvc(m_szSymbol),
                            KXC_OraInt(m_nTradeQty), KXC_OraFlt(m_dCharge), KXC_OraInt(m_nIsLifo), KXC_OraInt(m_nTradeIsCash)},
                           L"Execute TradeResult Frame1 stmt1 failure.", L"Fetch TradeResult Frame1 stmt1 failure.");
    if (found < 0)
        return FALSE;
    if (found == 0) {
        text.Format(L"TradeResult Frame1: trade %lld was not found; nothing is completed.", nTradeID);
        return Fail(text);
    }
    Count(TPCE_Length(m_szTradeTypeID) + TPCE_Length(m_szSymbol) + 32);
    Result(static_cast<long long>(m_nAcctID), m_szTradeTypeID, m_szSymbol, static_cast<long long>(m_nTradeQty),
           m_dCharge, m_nIsLifo, m_nTradeIsCash);

    text.Format(L"Select TT_NAME,TT_IS_SELL, TT_IS_MRKT FROM E_TRADE_TYPE Where TT_ID = '%s'",
                KXC_OraQuote(m_szTradeTypeID));
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraAvc(m_szTradeTypeName), KXC_OraInt(m_nIsSell), KXC_OraInt(m_nIsMarket)},
                       L"Execute TradeResult Frame1 stmt2 failure.", L"Fetch TradeResult Frame1 stmt2 failure.");
    if (found < 0)
        return FALSE;
    if (found) {
        Count(TPCE_Length(m_szTradeTypeName) + 8);
        Result(m_szTradeTypeName, m_nIsSell, m_nIsMarket);
    }

    text.Format(L"Select NVL(HS_QTY, 0) From E_HOLDING_SUMMARY Where HS_CA_ID = %ld And HS_S_SYMB = '%s'", m_nAcctID,
                KXC_OraQuote(m_szSymbol));
    return LiteralRow(m_pDirectStmt, text, {KXC_OraInt(m_nHsQty)}, L"Execute TradeResult Frame1 stmt3 failure.",
                      L"Fetch TradeResult Frame1 stmt3 failure.") >= 0;
}

BOOL CXact_Tran_TradeResult_ORA8::ExecuteFrame3()
{
    double fRate = 0.0;
    // Sum over no rows still returns one row, holding null. The indicator is then -1, and a
    // customer without tax rates is taxed at 0.
    sb2 ind = 0;
    m_dTaxAmount = 0.0;
    const wchar_t* szFetch = L"Fetch TradeResult Frame3 stmt1 failure.";
    if (!Write(Run(m_pFrame3Stmt1, 0), L"Execute TradeResult Frame3 stmt1 failure."))
        return FALSE;
    sword status = KXC_OraDefine(m_pFrame3Stmt1, {KXC_OraFlt(fRate, &ind)});
    const KXC_OraFetched fetched = status == OCI_SUCCESS
                                       ? KXC_OraFetch(m_pFrame3Stmt1, KXC_OraRule::WRITE_FRAME, status)
                                       : KXC_OraFetched::FAILED;
    if (fetched == KXC_OraFetched::FAILED)
        return Fail(szFetch, status);
    if (fetched == KXC_OraFetched::ROW)
        Count(8);
    if (ind == -1)
        fRate = 0.0;
    // Proceeds of 5000 against a cost of 4600 at a rate of 0.10 give a tax of 40. The update that
    // follows is bound to this member, so it has to be set first.
    m_dTaxAmount = (m_dSellValue - m_dBuyValue) * fRate;
    return Write(Run(m_pFrame3Stmt2, 1), L"Execute TradeResult Frame3 stmt2 failure.");
}

// The lookups build on each other: the exchange of the security and the tier of the customer
// select the commission rate. None of the rows has to exist; the search goes on with an empty
// exchange or tier 0. The security name is kept for the cash transaction text of frame 6.
BOOL CXact_Tran_TradeResult_ORA8::ExecuteFrame4()
{
    TPCE_Clear(m_szSecurityName);
    char szExchange[7] = {};
    int nTier = 0;
    KXString text;
    text.Format(L"Select S_EX_ID,S_NAME From E_SECURITY Where S_SYMB = '%s'", KXC_OraQuote(m_szSymbol));
    int found = LiteralRow(m_pDirectStmt, text, {KXC_OraAvc(szExchange), KXC_OraAvc(m_szSecurityName)},
                           L"Execute TradeResult frame4 stmt1 failure.", L"fetch TradeResult Frame4 stmt1 failure");
    if (found < 0)
        return FALSE;
    if (found) {
        Count(TPCE_Length(szExchange) + TPCE_Length(m_szSecurityName));
        Result(szExchange, m_szSecurityName);
    }
    text.Format(L"Select C_TIER From E_CUSTOMER Where C_ID = %ld", m_nCustomerID);
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraInt(nTier)}, L"Execute TradeResult Frame4 stmt2 failure.",
                       L"fetch TradeResult Frame4 stmt2 failure");
    if (found < 0)
        return FALSE;
    if (found)
        Count(4);
    // Both ends of a quantity range belong to it, so 500 matches a range of 101 to 500. Rownum
    // keeps the result to one row if several ranges fit.
    text.Format(L"Select CR_RATE From E_COMMISSION_RATE Where CR_C_TIER = %d And CR_TT_ID = '%s' And CR_EX_ID = '%s' "
                L"And CR_FROM_QTY <= %ld And CR_TO_QTY >= %ld And Rownum <= 1",
                nTier, KXC_OraQuote(m_szTradeTypeID), KXC_OraQuote(szExchange), m_nTradeQty, m_nTradeQty);
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(m_dCommRate)}, L"Execute TradeResult Frame4 stmt3 failure.",
                       L"Fetch TradeResult Frame4 stmt3 failure.");
    if (found < 0)
        return FALSE;
    if (found)
        Count(8);
    return TRUE;
}

BOOL CXact_Tran_TradeResult_ORA8::ExecuteFrame5()
{
    return Write(Run(m_pFrame5Stmt, 1), L"Exeucte TradeResult Frame5 failure.");
}

// The arguments must follow the order of the placeholders in kFrame6, where the cash flag, the new
// id and the account each occur twice. The commit runs only when the block has succeeded, and it
// also releases the summary row that frame 2 locked.
BOOL CXact_Tran_TradeResult_ORA8::ExecuteFrame6()
{
    m_dCustomerBal = 0.0;
    const __int64 nNewID = static_cast<__int64>(m_fTradeID);
    KXString text;
    text.Format(kFrame6, m_nTradeIsCash, nNewID, m_szDueDate, m_nTradeIsCash, m_nAcctID, m_szTradeDate, nNewID,
                KXC_OraQuote(m_szTradeTypeName), m_nTradeQty, KXC_OraQuote(m_szSecurityName), m_nAcctID);
    return Literal(
               m_pDirectStmt, text, 1, L"Execute TradeResult Frame6 failure.",
               [this] { return m_pDirectStmt.BindByName(":amt", &m_dSeAmount, sizeof m_dSeAmount, SQLT_FLT); },
               false) &&
           End(true, L"TradeResult commit transaction failure.");
}

// Registers the class with the wxWidgets run-time type information, so an object can be created
// from the class name; this needs the constructor without arguments.
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeResult_ORA8, CXact);
