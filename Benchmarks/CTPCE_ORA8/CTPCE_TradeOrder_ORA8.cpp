/*
 * Places one random order as a single transaction of four frames that pass data through member
 * fields. Frame 1 reads the account with its customer and broker, frame 2 checks the executor's
 * permission if the executor is not that customer, frame 3 prices the order drawn by DrawOrder,
 * and frame 4 inserts it. Execute keeps this sequence and ends with a commit or, for about one
 * order in a hundred, a rollback. PrepareStatements must have bound the fields before, and
 * PreIteration sets the base of the trade ids.
 */
#include "KXCoreStatics.h"

#include "CTPCE_TradeOrder_ORA8.h"

#include "CDS_TPCE.h"

#include <cstdlib>

namespace {

const char* const kFrame2[] = {
    "Select AP_ACL From E_ACCOUNT_PERMISSION ",
    "\tWhere AP_CA_ID = :acct_id And ",
    "\tAP_F_NAME = :exec_f_name And ",
    "\tAP_L_NAME = :exec_l_name And ",
    "\tAP_TAX_ID = :exec_tax_id",
};

// now_dts is read once, so the trade and its history row carry the same time. Only a non-market
// order gets a row in E_TRADE_REQUEST. T_TRADE_PRICE starts as NULL and T_TAX as 0; the tax
// estimate of frame 3 is not stored.
const char* const kFrame4[] = {
    "Declare ",
    "\tnow_dts Date; ",
    "Begin ",
    "\tnow_dts := Sysdate; ",
    "\tInsert Into E_TRADE (T_ID, T_DTS, T_ST_ID, T_TT_ID, T_IS_CASH,",
    "\t\tT_S_SYMB, T_QTY, T_BID_PRICE, T_CA_ID, T_EXEC_NAME,T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO) ",
    "\tvalues (:trade_id, now_dts, :status_id, :trade_type_id, :is_cash, :symbol, :trade_qty, ",
    "\t\t:requested_price, :acct_id, :exec_name, NULL, :charge_amount, :comm_amount ,0 ,:is_lifo);",
    "\tIf :type_is_market = 0 Then ",
    "\t\tinsert into E_TRADE_REQUEST (TR_T_ID, TR_TT_ID, TR_S_SYMB,TR_QTY, TR_BID_PRICE, TR_B_ID) ",
    "\t\t\tvalues (:trade_id, :trade_type_id, :symbol, :trade_qty, :requested_price, :broker_id);",
    "\tEnd If;",
    "\tinsert into E_TRADE_HISTORY (TH_T_ID, TH_DTS, TH_ST_ID) ",
    "\t\tvalues (:trade_id, now_dts, :status_id );",
    "End;",
};

const char kMaxTradeID[] = "Select Max(T_ID) From E_TRADE";

}  // namespace

CXact_Tran_TradeOrder_ORA8::CXact_Tran_TradeOrder_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_TRADE_ORDER), m_szExecFirstName(), m_szExecLastName(), m_szExecTaxId(),
      m_szExecName(), m_szCaName(), m_nBrokerId(0), m_nCustId(0), m_nTaxSt(0), m_nAcctId(0), m_szFirstName(),
      m_szLastName(), m_nTier(0), m_szTaxId(), m_szBrokerName(), m_szApACL(), m_nHasRows(0), m_szSymbol(),
      m_nCompanyID(0), m_szCompanyName(), m_szExchangeId(), m_szSymbolName(), m_szIssue(), m_szTradeTypeId(),
      m_dMarketPrice(0), m_dRequestPrice(0), m_nIsMarket(0), m_nIsSell(0), m_nTradeQty(0), m_dBuyValue(0),
      m_dSellValue(0), m_dTaxAmount(0), m_dCommRate(0), m_dChargeAmt(0), m_dAcctBalance(0), m_dCustAssets(0),
      m_nIsLifo(0), m_nTaxStatus(0), m_nTypeIsMargin(0), m_dNeedQty(0), m_szStatusID(), m_szPendingID(),
      m_szSubmitID(), m_fTradeID(0), m_szIsCash(), m_dCommAmt(0), m_szIsLifo()
{
    m_rand.SetSeed(m_nUserID);
    Own({&m_pFrame2Stmt, &m_pFrame4Stmt, &m_pDirectStmt, &m_pHoldListCur});
}

BOOL CXact_Tran_TradeOrder_ORA8::PrepareStatements()
{
    // The job has its user number by now; each user draws its own prices.
    m_rand.SetSeed(m_nUserID);
    const wchar_t* szAlloc = L"Error allocatiing Trade-Order Frame1 Statement.";
    // The first two statements are allocated without a text, because their SQL is formatted anew
    // for each lookup.
    return Allocate(m_pDirectStmt, szAlloc) && Allocate(m_pHoldListCur, szAlloc) && InitialFrame2() &&
           InitialFrame4();
}

BOOL CXact_Tran_TradeOrder_ORA8::InitialFrame2()
{
    m_szFrame2SQL = TPCE_Join(kFrame2);
    return Prepare(m_pFrame2Stmt, m_szFrame2SQL, L"Error allocatiing Trade-Order Frame2 Statement.",
                   L"Error preparing Trade-Order Frame2 Statement.") &&
           Bind(m_pFrame2Stmt,
                {{":acct_id", KXC_OraInt(m_nAcctId)},
                 {":exec_f_name", KXC_OraAvc(m_szExecFirstName)},
                 {":exec_l_name", KXC_OraAvc(m_szExecLastName)},
                 {":exec_tax_id", KXC_OraAvc(m_szExecTaxId)}},
                L"Error binding Trade-Order Frame2 Statement.");
}

BOOL CXact_Tran_TradeOrder_ORA8::InitialFrame4()
{
    // The bound members are filled before the run: status and final price by frame 3, type and
    // quantity by DrawOrder, the id, flags and commission by Execute.
    return Prepare(m_pFrame4Stmt, TPCE_Join(kFrame4), L"Error allocatiing Trade-Order Frame4 Statement",
                   L"Error preparing Trade-Order Frame4 Statement.") &&
           Bind(m_pFrame4Stmt,
                {{":trade_id", KXC_OraFlt(m_fTradeID)},
                 {":status_id", KXC_OraAvc(m_szStatusID)},
                 {":trade_type_id", KXC_OraAvc(m_szTradeTypeId)},
                 {":is_cash", KXC_OraAvc(m_szIsCash)},
                 {":symbol", KXC_OraAvc(m_szSymbol)},
                 {":trade_qty", KXC_OraInt(m_nTradeQty)},
                 {":requested_price", KXC_OraFlt(m_dRequestPrice)},
                 {":acct_id", KXC_OraInt(m_nAcctId)},
                 {":exec_name", KXC_OraAvc(m_szExecName)},
                 {":charge_amount", KXC_OraFlt(m_dChargeAmt)},
                 {":comm_amount", KXC_OraFlt(m_dCommAmt)},
                 {":is_lifo", KXC_OraAvc(m_szIsLifo)},
                 {":type_is_market", KXC_OraInt(m_nIsMarket)},
                 {":broker_id", KXC_OraInt(m_nBrokerId)}},
                L"Error binding Trade-Order Frame4 Statement.");
}

BOOL CXact_Tran_TradeOrder_ORA8::PreIteration()
{
    CKXOraStatement stmt;
    double fMax = 0;
    if (!Allocate(stmt, L"Error allocatiing Trade-Order Frame1 Statement.") ||
        !Prepare(stmt, kMaxTradeID, L"Error Prepare Trade-Order MAX(T_ID) Statement"))
        return FALSE;
    // The define comes before Execute because an execute with count 1 already fetches the first
    // row into it.
    sword status = stmt.DefineByPos(1, &fMax, sizeof fMax, SQLT_FLT);
    if (status == OCI_SUCCESS)
        status = stmt.Execute(1);
    if (KXC_OraReport(*m_pOra, status, KXC_OraRule::WRITE_FRAME, L"Error Execute Trade Order MAX(T_ID).") ==
        KXC_OraOutcome::FAILURE)
        return FALSE;
    // The highest stored id becomes the base for new ones, so that the inserts of frame 4 do not
    // meet an existing T_ID.
    RestartTradeIDs(static_cast<__int64>(fMax));
    return TRUE;
}

BOOL CXact_Tran_TradeOrder_ORA8::Execute()
{
    Begin();
    TPCE_Clear(m_szExecFirstName);
    TPCE_Clear(m_szExecLastName);
    TPCE_Clear(m_szExecTaxId);
    m_dRequestPrice = 0;
    CECustomer customer;
    customer.SetCustomerID(Random().GetRandomInt(1, ScaledInt(1000)));
    m_nAcctId = std::abs(customer.GetAccounts()[Random().GetRandomInt(1, customer.GetNumberOfAccounts()) - 1].nCAID);
    if (!ExecuteFrame1())
        return FALSE;

    TPCE_Copy(m_szExecFirstName, customer.GetFirstName());
    TPCE_Copy(m_szExecLastName, customer.GetLastName());
    TPCE_Copy(m_szExecTaxId, customer.GetTaxID());
    // An exact match with the customer read by frame 1 means that the account's owner is trading
    // and needs no permission. If frame 1 found no customer, its fields are empty, differ from the
    // executor's and lead to frame 2.
    if ((std::strcmp(m_szExecFirstName, m_szFirstName) != 0 || std::strcmp(m_szExecLastName, m_szLastName) != 0 ||
         std::strcmp(m_szTaxId, m_szExecTaxId) != 0) &&
        !ExecuteFrame2()) {
        m_Timer.SetEndTime(m_nRows, m_nBytes);
        return FALSE;
    }

    DrawOrder();
    TPCE_Copy(m_szPendingID, "PNDG");
    TPCE_Copy(m_szSubmitID, "SBMT");
    m_nTaxStatus = m_nTaxSt;
    if (!ExecuteFrame3())
        return FALSE;

    // The rate is used as a percentage: 0.5 on a quantity of 200 at 25.00 gives 0.005 * 200 * 25 =
    // 25. This has to wait for frame 3, which reads the rate and may replace the price.
    m_dCommAmt = m_dCommRate / 100.0 * static_cast<double>(m_nTradeQty) * m_dRequestPrice;
    TPCE_Copy(m_szExecName, std::string(m_szExecFirstName) + " " + m_szExecLastName);
    TPCE_Copy(m_szIsCash, m_nTypeIsMargin == 1 ? "N" : "Y");
    TPCE_Copy(m_szIsLifo, m_nIsLifo == 1 ? "Y" : "N");
    m_fTradeID = static_cast<double>(GenNewTradeID());
    // Still 0 when frame 1 found no account row; a broker is then drawn for the insert.
    if (m_nBrokerId == 0)
        m_nBrokerId = Random().GetRandomInt(1, ScaledInt(10));
    if (!ExecuteFrame4())
        return FALSE;

    // Only a draw of 1 rolls back, after the frames have done their work. This rollback is a
    // planned result, so Done follows it just as it follows a commit.
    const bool rollBack = Random().GetRandomInt(1, 100) <= 1;
    if (!End(!rollBack,
             rollBack ? L"TradeOrder rollback transaction failure." : L"TradeOrder commit transaction failure."))
        return FALSE;
    return Done();
}

void CXact_Tran_TradeOrder_ORA8::DrawOrder()
{
    TPCE_Clear(m_szIssue);
    TPCE_Clear(m_szCompanyName);
    TPCE_Clear(m_szPendingID);
    TPCE_Clear(m_szSubmitID);
    TPCE_Clear(m_szSymbol);
    CESymbGen symbols;
    const int s = Random().GetRandomInt(1, ScaledInt(685));
    const int r = Random().GetRandomInt(1, 100);
    const std::string symbol = symbols.GetSymbol(s);
    m_nCompanyID = symbols.GetCompanyID();
    // Draws of 41 to 100 order by symbol. The other 40 percent leave the symbol empty and give a
    // company name and issue, which sends ResolveSecurity down its second path.
    if (r > 40) {
        TPCE_Copy(m_szSymbol, symbol);
    } else {
        TPCE_Copy(m_szIssue, "COMMON");
        TPCE_Copy(m_szCompanyName, "ABC Corporation");
    }
    m_nTypeIsMargin = Random().GetRandomInt(1, 100) <= 8 ? 1 : 0;
    m_nIsLifo = Random().GetRandomInt(1, 100) <= 35 ? 1 : 0;
    const int q = Random().GetRandomInt(1, 100);
    // Four equal shares: q = 50 gives 200, q = 51 gives 400.
    m_nTradeQty = q <= 25 ? 100 : q <= 50 ? 200 : q <= 75 ? 400 : 800;
    const int t = Random().GetRandomInt(1, 100);
    // Shares of 30, 30, 20, 10 and 10 percent; t = 85 gives TLS. Frame 3 looks up in E_TRADE_TYPE
    // whether the type is a market order and whether it is a sell.
    TPCE_Copy(m_szTradeTypeId, t <= 30 ? "TMB" : t <= 60 ? "TMS" : t <= 80 ? "TLB" : t <= 90 ? "TLS" : "TSL");
    // Comes from the generator seeded with the user number, not from Random(). Frame 3 overwrites
    // it for a market order with a known last price.
    m_dRequestPrice = m_rand.UnifReal(20.0, 30.0);
}

// Three lookups in a chain: the account row gives the ids for the customer and broker queries. A
// missing row is no failure; the fields keep their cleared values and the next query runs with id
// 0.
BOOL CXact_Tran_TradeOrder_ORA8::ExecuteFrame1()
{
    TPCE_Clear(m_szCaName);
    TPCE_Clear(m_szFirstName);
    TPCE_Clear(m_szTaxId);
    TPCE_Clear(m_szLastName);
    TPCE_Clear(m_szBrokerName);
    m_nBrokerId = m_nCustId = m_nTaxSt = m_nTier = 0;

    KXString text;
    text.Format(L"Select CA_NAME,CA_B_ID,CA_C_ID,CA_TAX_ST From E_CUSTOMER_ACCOUNT Where CA_ID = %d", m_nAcctId);
    Start();
    int found = LiteralRow(m_pDirectStmt, text,
                           {KXC_OraStr(m_szCaName), KXC_OraInt(m_nBrokerId), KXC_OraInt(m_nCustId), KXC_OraInt(m_nTaxSt)},
                           L"Execute TradeOrder Frame1 stmt1 failure.", L"Fetch TradeOrder Frame1 stmt1 failure.");
    if (found < 0)
        return FALSE;
    if (found) {
        // Three integers at 4 bytes each make the 12.
        Count(TPCE_Length(m_szCaName) + 12);
        Result(m_szCaName, m_nBrokerId, m_nCustId, m_nTaxSt);
    }

    // Trim takes off blank padding, which would make the strcmp tests in Execute report a
    // difference.
    text.Format(L"Select Trim(C_F_NAME),Trim(C_L_NAME),C_TIER,Trim(C_TAX_ID) From E_CUSTOMER Where C_ID = %d",
                m_nCustId);
    found = LiteralRow(m_pDirectStmt, text,
                       {KXC_OraStr(m_szFirstName), KXC_OraStr(m_szLastName), KXC_OraInt(m_nTier), KXC_OraStr(m_szTaxId)},
                       L"Execute TradeOrder frame1 stmt2 failure.", L"Fetch TradeOrder Frame1 stmt2 failure.");
    if (found < 0)
        return FALSE;
    if (found) {
        Count(TPCE_Length(m_szFirstName) + TPCE_Length(m_szLastName) + TPCE_Length(m_szTaxId) + 4);
        Result(m_szFirstName, m_szLastName, m_nTier, m_szTaxId);
    }

    text.Format(L"Select B_NAME From E_BROKER Where B_ID = %d", m_nBrokerId);
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraStr(m_szBrokerName)}, L"Execute TradeOrder Frame1 stmt3 failure.",
                       L"Fetch TradeOrder Frame1 stmt3 failure.");
    if (found < 0)
        return FALSE;
    if (found)
        Count(TPCE_Length(m_szBrokerName));
    return TRUE;
}

BOOL CXact_Tran_TradeOrder_ORA8::ExecuteFrame2()
{
    m_nHasRows = 0;
    TPCE_Clear(m_szApACL);
    // With count 0 the query is executed but no row is fetched yet, which lets the define follow.
    if (!Write(Run(m_pFrame2Stmt, 0), L"Execute TradeOrder Frame2 failure."))
        return FALSE;
    sword status = KXC_OraDefine(m_pFrame2Stmt, {KXC_OraStr(m_szApACL)});
    // A failed define is turned into FAILED with its status kept, so define and fetch errors share
    // the report at the bottom.
    const KXC_OraFetched fetched = status == OCI_SUCCESS
                                       ? KXC_OraFetch(m_pFrame2Stmt, KXC_OraRule::WRITE_FRAME, status)
                                       : KXC_OraFetched::FAILED;
    switch (fetched) {
    case KXC_OraFetched::ROW:
        Count(TPCE_Length(m_szApACL));
        return TRUE;
    // No row means no permission and ends the order as a failure, unlike the empty lookups of
    // frame 1.
    case KXC_OraFetched::END: {
        KXString text;
        text.Format(L"TradeOrder Frame2: the executor %s %s has no permission on account %d; the order is rolled back.",
                    m_szExecFirstName, m_szExecLastName, m_nAcctId);
        return Fail(text);
    }
    case KXC_OraFetched::FAILED:
        break;
    }
    return Fail(L"Fetch TradeOrder frame2 failure.", status);
}

// Leaves the transaction open; Execute commits or rolls back afterwards.
BOOL CXact_Tran_TradeOrder_ORA8::ExecuteFrame4()
{
    return Write(Run(m_pFrame4Stmt, 1), L"Execute TradeOrder Frame4 failure.");
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeOrder_ORA8, CXact);
