/*
 * Runs one of three randomly picked frames per call, each handling up to 20 trades in one
 * transaction. Execute resets the update counters and draws the date window and the update limit.
 * The chosen frame finds its trades, runs its update block while the limit allows, and reads
 * related rows through three shared readers. Readers and update blocks are bound to members, so
 * m_fTradeID and the other inputs must be set before each run. A database error goes through Fail,
 * which rolls back, and the frame returns FALSE; otherwise End commits and Done closes the timing.
 */
#include "KXCoreStatics.h"

#include "CTPCE_TradeUpdate_ORA8.h"

#include "CDS_TPCE.h"

namespace {

const char kHistory[] =
    "Select to_char(TH_DTS,'mm/dd/YYYY'),TH_ST_ID From E_TRADE_HISTORY Where TH_T_ID = :trade_id order by TH_DTS";
// A null CT_NAME is replaced by a single zero character, so the reader sees an empty C string
// instead of a null.
const char kCashTransaction[] = "Select CT_AMT,to_char(CT_DTS,'mm/dd/YYYY') ,Nvl(CT_NAME,chr(0)) From "
                                "E_CASH_TRANSACTION Where CT_T_ID = :trade_id";
const char kSettlement[] = "Select SE_AMT,to_char(SE_CASH_DUE_DATE,'mm/dd/YYYY'),SE_CASH_TYPE From E_SETTLEMENT Where "
                           "SE_T_ID = :trade_id";

// Toggles an ' X ' inside the executor's name: 'Ann Lee' becomes 'Ann X Lee', and the next update
// turns it back. Trim comes first because the second Replace would also turn padding blanks into '
// X '. Once :num_update reaches :max_updates the block does nothing, so with a limit of 3 and one
// row updated per trade, the first 3 trades are changed and the other 17 are only read.
const char* const kFrame1[] = {
    "Declare ex_name Varchar2(65); ",
    "Begin ",
    "\tIf :num_update < :max_updates Then ",
    "\t\tSelect Trim(T_EXEC_NAME) Into ex_name From E_TRADE Where T_ID = :trade_id; ",
    "\t\t:num_found := :num_found + SQL%ROWCOUNT;",
    "\t\tIf ex_name Like '% X %' Then ",
    "\t\t\tex_name := Replace(ex_name,' X ', ' ');",
    "\t\tElse ",
    "\t\t\tex_name := Replace(ex_name,' ', ' X ');",
    "\t\tEnd If;",
    "\t\tUpdate E_TRADE Set T_EXEC_NAME = ex_name Where T_ID = :trade_id;",
    "\t\t:num_update := :num_update + SQL%ROWCOUNT;",
    "\tEnd If;",
    "End;",
};
const char* const kFrame1Trade[] = {
    "Select T_BID_PRICE,T_EXEC_NAME,Case When T_IS_CASH = 'Y' Then 1 Else 0 End,TT_IS_MRKT,NVL(T_TRADE_PRICE,0) ",
    " From E_TRADE,E_TRADE_TYPE Where T_ID = :trade_id And T_TT_ID = TT_ID",
};

// The bound dates carry no time of day, so the window runs from midnight at the start of the first
// day to midnight at the start of the last day. Rownum caps the rows at :max_trades, which matches
// the array size in ExecuteFrame2.
const char* const kFrame2Trades[] = {
    "Select T_BID_PRICE,T_EXEC_NAME,Decode(T_IS_CASH,'Y',1,'N',0),T_ID,NVL(T_TRADE_PRICE,0) From E_TRADE ",
    " Where T_CA_ID = :acct_id And T_DTS >= to_date(:start_dts,'mm/dd/YYYY') ",
    " And T_DTS <= to_date(:end_dts,'mm/dd/YYYY') And Rownum <= :max_trades order by T_DTS asc",
};
// Switches SE_CASH_TYPE between a long and a short form within the pair that :is_cash selects. For
// a cash trade 'Cash Account' becomes 'Cash', and any other value becomes 'Cash Account'. Trailing
// blanks do not disturb the comparison because cash_type is a CHAR.
const char* const kFrame2Settlement[] = {
    "Declare cash_type char(40); ",
    "Begin ",
    "\tSelect SE_CASH_TYPE Into cash_type From E_SETTLEMENT Where SE_T_ID = :trade_id; ",
    "\tIf :is_cash = 1 Then ",
    "\t\tIf cash_type = 'Cash Account' Then ",
    "\t\t\tcash_type := 'Cash'; ",
    "\t\tElse ",
    "\t\t\tcash_type := 'Cash Account';",
    "\t\tEnd If;",
    "\tElse ",
    "\t\tIf cash_type = 'Margin Account' Then ",
    "\t\t\tcash_type := 'Margin'; ",
    "\t\tElse ",
    "\t\t\tcash_type := 'Margin Account'; ",
    "\t\tEnd If; ",
    "\tEnd If; ",
    "\tUpdate E_SETTLEMENT Set SE_CASH_TYPE = cash_type Where SE_T_ID = :trade_id;",
    "\t:row_updated := SQL%ROWCOUNT;",
    "End;",
};

const char* const kFrame3Trades[] = {
    "Select T_CA_ID,T_EXEC_NAME,Decode(T_IS_CASH,'Y',1, 'N',0),NVL(T_TRADE_PRICE,0) "
    "TRADE_PRICE,T_QTY,Trim(S_NAME),to_char(T_DTS,'mm/dd/YYYY'),T_ID,T_TT_ID,TT_NAME ",
    " From E_TRADE,E_TRADE_TYPE,E_SECURITY ",
    " Where T_S_SYMB = :symbol ",
    " And T_DTS >= to_date(:start_dts,'mm/dd/YYYY') ",
    " And T_DTS <= to_date(:end_dts,'mm/dd/YYYY') ",
    " And TT_ID = T_TT_ID ",
    " And S_SYMB = T_S_SYMB ",
    " And Rownum <= :max_trades ",
    " Order By T_DTS Asc",
};
const char* const kFrame3CashTransaction[] = {
    "Declare ct_name char(100); ",
    "Begin ",
    "\tSelect CT_NAME Into ct_name From E_CASH_TRANSACTION Where CT_T_ID = :trade_id;",
    "\tIf ct_name Like '% shares of %' Then ",
    "\t\tct_name := :type_name || ' ' || :quantity || ' Shares of ' || :s_name; ",
    "\tElse ",
    "\t\tct_name := :type_name || ' ' || :quantity || ' shares of ' || :s_name; ",
    "\tEnd If; ",
    "\tUpdate E_CASH_TRANSACTION Set CT_NAME = ct_name Where CT_T_ID = :trade_id;",
    "\t:rows := SQL%Rowcount;",
    "End;",
};

}  // namespace

CXact_Tran_TradeUpdate_ORA8::CXact_Tran_TradeUpdate_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_TRADE_UPDATE), m_nMaxTrades(kTrades), m_nNumFound(0), m_nNumUpdated(0),
      m_nMaxUpdates(0), m_fTradeID(0), m_nAcctID(0), m_nIsCash(0), m_nRowsUpdated(0), m_szStartDts(), m_szEndDts(),
      m_szSymbol(), m_szSymbName(), m_szTradeType(), m_nQty(0)
{
    // A new statement member has to be added here as well, or PostBenchmark will not free it.
    Own({&m_pFrame1Stmt, &m_pFrame1JoinStmt, &m_pFrame2TradeStmt, &m_pFrame2UpdateSettStmt, &m_pTradeHisotryStmt,
         &m_pCashTranStmt, &m_pSettlementStmt, &m_pFrame3Stmt, &m_pUpdateCashTranStmt});
}

BOOL CXact_Tran_TradeUpdate_ORA8::PrepareStatements()
{
    const wchar_t* szAlloc = L"Error allocating TradeUpdate Statement";
    const wchar_t* szPrepare = L"Error preparing TradeUpdate Frame 1 Statement";
    if (!Allocate(m_pTradeHisotryStmt, szAlloc) || !Allocate(m_pCashTranStmt, szAlloc) ||
        !Allocate(m_pSettlementStmt, szAlloc) || !Prepare(m_pTradeHisotryStmt, kHistory, szPrepare) ||
        !Prepare(m_pCashTranStmt, kCashTransaction, szPrepare) || !Prepare(m_pSettlementStmt, kSettlement, szPrepare))
        return FALSE;
    // One bind description serves all three readers because each selects by m_fTradeID; whichever
    // trade a frame puts there is the one they read.
    const KXC_ORA8_BIND tradeID = {":trade_id", KXC_OraFlt(m_fTradeID)};
    const wchar_t* szBind = L"Error binding TradeUpdate Statement";
    return Bind(m_pTradeHisotryStmt, {tradeID}, szBind) && Bind(m_pCashTranStmt, {tradeID}, szBind) &&
           Bind(m_pSettlementStmt, {tradeID}, szBind) && InitFrame1() && InitFrame2() && InitFrame3();
}

// The block adds to :num_update and :num_found itself, so running it changes m_nNumUpdated and
// m_nNumFound. Frames 2 and 3 instead get the row count of a single run in m_nRowsUpdated and add
// it up in C++.
BOOL CXact_Tran_TradeUpdate_ORA8::InitFrame1()
{
    const wchar_t* szAlloc = L"Error allocating TradeUpdate Frame 1 Statement";
    const wchar_t* szPrepare = L"Error preparing TradeUpdate Frame 1 Statement";
    const wchar_t* szBind = L"Error binding TradeUpdate Frame 1 Statement";
    return Allocate(m_pFrame1Stmt, szAlloc) && Allocate(m_pFrame1JoinStmt, szAlloc) &&
           Prepare(m_pFrame1Stmt, TPCE_Join(kFrame1), szPrepare) &&
           Prepare(m_pFrame1JoinStmt, TPCE_Join(kFrame1Trade), szPrepare) &&
           Bind(m_pFrame1Stmt,
                {{":num_update", KXC_OraInt(m_nNumUpdated)},
                 {":max_updates", KXC_OraInt(m_nMaxUpdates)},
                 {":trade_id", KXC_OraFlt(m_fTradeID)},
                 {":num_found", KXC_OraInt(m_nNumFound)}},
                szBind) &&
           Bind(m_pFrame1JoinStmt, {{":trade_id", KXC_OraFlt(m_fTradeID)}}, szBind);
}

BOOL CXact_Tran_TradeUpdate_ORA8::InitFrame2()
{
    const wchar_t* szAlloc = L"Error allocating TradeUpdate Frame 2 Statement";
    const wchar_t* szPrepare = L"Error preparing TradeUpdate Frame 2 Statement";
    const wchar_t* szBind = L"Error binding TradeUpdate Frame 2 Statement";
    return Allocate(m_pFrame2TradeStmt, szAlloc) && Allocate(m_pFrame2UpdateSettStmt, szAlloc) &&
           Prepare(m_pFrame2TradeStmt, TPCE_Join(kFrame2Trades), szPrepare) &&
           Prepare(m_pFrame2UpdateSettStmt, TPCE_Join(kFrame2Settlement), szPrepare) &&
           Bind(m_pFrame2TradeStmt,
                {{":acct_id", KXC_OraInt(m_nAcctID)},
                 {":start_dts", KXC_OraAvc(m_szStartDts)},
                 {":end_dts", KXC_OraAvc(m_szEndDts)},
                 {":max_trades", KXC_OraInt(m_nMaxTrades)}},
                szBind) &&
           Bind(m_pFrame2UpdateSettStmt,
                {{":trade_id", KXC_OraFlt(m_fTradeID)},
                 {":is_cash", KXC_OraInt(m_nIsCash)},
                 {":row_updated", KXC_OraInt(m_nRowsUpdated)}},
                szBind);
}

// The type name, quantity and security name are inputs of the update block and describe the
// current trade. :rows shares m_nRowsUpdated with frame 2's block, which works because one Execute
// runs a single frame.
BOOL CXact_Tran_TradeUpdate_ORA8::InitFrame3()
{
    const wchar_t* szAlloc = L"Error allocating TradeUpdate Frame 3 Statement";
    const wchar_t* szPrepare = L"Error preparing TradeUpdate Frame 3 Statement";
    const wchar_t* szBind = L"Error binding TradeUpdate Frame 3 Statement";
    return Allocate(m_pFrame3Stmt, szAlloc) && Allocate(m_pUpdateCashTranStmt, szAlloc) &&
           Prepare(m_pFrame3Stmt, TPCE_Join(kFrame3Trades), szPrepare) &&
           Prepare(m_pUpdateCashTranStmt, TPCE_Join(kFrame3CashTransaction), szPrepare) &&
           Bind(m_pFrame3Stmt,
                {{":symbol", KXC_OraAvc(m_szSymbol)},
                 {":start_dts", KXC_OraAvc(m_szStartDts)},
                 {":end_dts", KXC_OraAvc(m_szEndDts)},
                 {":max_trades", KXC_OraInt(m_nMaxTrades)}},
                szBind) &&
           Bind(m_pUpdateCashTranStmt,
                {{":trade_id", KXC_OraFlt(m_fTradeID)},
                 {":type_name", KXC_OraStr(m_szTradeType)},
                 {":quantity", KXC_OraInt(m_nQty)},
                 {":s_name", KXC_OraStr(m_szSymbName)},
                 {":rows", KXC_OraInt(m_nRowsUpdated)}},
                szBind);
}

BOOL CXact_Tran_TradeUpdate_ORA8::Execute()
{
    Begin();
    // Counts calendar years as 365 days each. With a trade start in 2000 and a current date in
    // 2005, n is 1825 and the window opens d days after the trade start date, with d drawn from 1
    // to 1825.
    const int n = (kxDateTime::Now().GetYear() - dtE_TradeStartDate.GetYear()) * 365;
    const int d = Random().GetRandomInt(1, n);
    TPCE_FormatDate(dtE_TradeStartDate + kxDateTimeSpan(d, 0, 0, 0), m_szStartDts, sizeof m_szStartDts);
    TPCE_FormatDate(kxDateTime::Now(), m_szEndDts, sizeof m_szEndDts);
    m_nMaxUpdates = Random().GetRandomInt(1, 20);
    m_nRowsUpdated = 0;
    m_nNumUpdated = 0;
    m_nMaxTrades = kTrades;
    // One draw from 1 to 100 splits the calls about evenly: up to 33 takes frame 1, 34 to 66 frame
    // 2 and 67 to 100 frame 3.
    const int f = Random().GetRandomInt(1, 100);
    if (f <= 33)
        return ExecuteFrame1();
    if (f <= 66)
        return ExecuteFrame2();
    return ExecuteFrame3();
}

BOOL CXact_Tran_TradeUpdate_ORA8::ExecuteFrame1()
{
    __int64 ids[kTrades];
    // The ids are drawn before Start, so generating them is not part of the measured time.
    for (int i = 0; i < m_nMaxTrades; ++i)
        ids[i] = TPCE_RandomTradeID(Random(), Scale());
    double fBidPrice = 0, fTradePrice = 0;
    char szExecName[65] = {};
    int nIsCash = -1, nIsMarket = -1;
    // These locals last for the whole frame, so one define before the loop serves every run. The
    // result is checked after Start because Fail sets the timer's end time.
    const sword defined = KXC_OraDefine(m_pFrame1JoinStmt, {KXC_OraFlt(fBidPrice), KXC_OraAvc(szExecName), KXC_OraInt(nIsCash),
                                                     KXC_OraInt(nIsMarket), KXC_OraFlt(fTradePrice)});
    Start();
    if (defined != OCI_SUCCESS)
        return Fail(L"Execute TradeUpdate get tradeinfo failure.", defined);
    for (int i = 0; i < m_nMaxTrades; ++i) {
        m_fTradeID = static_cast<double>(ids[i]);
        // The update runs before the read, so the joined row shows the name as this transaction
        // left it.
        if (!Write(Run(m_pFrame1Stmt, 1), L"Execute TradeUpdate Frame1 failure."))
            return FALSE;
        // One iteration lets the execute itself fetch the row into the buffers defined above.
        // OCI_NO_DATA means the join found nothing, and then no row is counted or passed on.
        const sword status = Run(m_pFrame1JoinStmt, 1);
        if (!Write(status, L"Execute TradeUpdate get tradeinfo failure."))
            return FALSE;
        if (status != OCI_NO_DATA) {
            Count(TPCE_Length(szExecName) + 24);
            Result(fBidPrice, szExecName, nIsCash, nIsMarket, fTradePrice);
        }
        if (!FetchSettlement() || (nIsCash == 1 && !FetchCashTrans()) || !FetchTradeHistory() || Cancelled())
            return FALSE;
    }
    // Done runs only after a successful commit, so the measured time includes the commit.
    return End(true, L"TradeUpdate Frame1 commit failure") && Done();
}

// Takes the whole result in one array fetch before the per-trade work begins. Fewer rows than
// asked for is normal, and the row count tells how many array elements are valid. A count of 0
// leads to an empty loop and a plain commit in the caller.
int CXact_Tran_TradeUpdate_ORA8::FetchTrades(CKXOraStatement& stmt, const wchar_t* szFetch)
{
    if (!Write(stmt.Fetch(static_cast<ub4>(m_nMaxTrades)), szFetch))
        return -1;
    ub4 rows = 0;
    if (!Write(stmt.RowCount(rows), szFetch))
        return -1;
    // The callers' arrays have kTrades elements, so the clamp keeps their loops inside them.
    return static_cast<int>(std::min<ub4>(rows, static_cast<ub4>(kTrades)));
}

BOOL CXact_Tran_TradeUpdate_ORA8::ExecuteFrame2()
{
    m_nNumUpdated = m_nNumFound = 0;
    m_nRowsUpdated = 0;
    m_nAcctID = TPCE_RandomAccount(Random(), Random().GetRandomInt(1, ScaledProduct(1000.0)));
    Start();
    // Executing with 0 iterations fetches nothing yet; the rows arrive in FetchTrades, once the
    // arrays have been defined.
    if (!Write(Run(m_pFrame2TradeStmt, 0), L"Execute TradeUpdate Frame2 failure."))
        return FALSE;
    double fBidPrice[kTrades] = {}, fTradeID[kTrades] = {}, fTradePrice[kTrades] = {};
    char szExecName[kTrades][65] = {};
    int nIsCash[kTrades] = {};
    const sword defined = KXC_OraDefineArrays(m_pFrame2TradeStmt, {KXC_OraFlt(fBidPrice[0]), KXC_OraAvc(szExecName[0]),
                                                            KXC_OraInt(nIsCash[0]), KXC_OraFlt(fTradeID[0]),
                                                            KXC_OraFlt(fTradePrice[0])});
    if (defined != OCI_SUCCESS)
        return Fail(L"Fetch TradeUpdate Frame2 failure.", defined);
    const int k = FetchTrades(m_pFrame2TradeStmt, L"Fetch TradeUpdate Frame2 failure.");
    if (k < 0)
        return FALSE;
    for (int i = 0; i < k; ++i) {
        m_fTradeID = fTradeID[i];
        m_nIsCash = nIsCash[i];
        // The limit is compared with the rows changed so far. With m_nMaxUpdates at 5 and one
        // settlement row per trade, trades 0 to 4 are updated and the rest are only read.
        if (m_nNumUpdated < m_nMaxUpdates) {
            if (!Write(Run(m_pFrame2UpdateSettStmt, 1), L"TradeUpdate frmae2 update settlement failure."))
                return FALSE;
            m_nNumUpdated += static_cast<int>(m_nRowsUpdated);
        }
        // The settlement is read after the update, so the result carries the cash type as it now
        // stands.
        if (!FetchSettlement() || (m_nIsCash == 1 && !FetchCashTrans()) || !FetchTradeHistory())
            return FALSE;
        Count(TPCE_Length(szExecName[i]) + 28);
        Result(fBidPrice[i], szExecName[i], nIsCash[i], static_cast<long long>(fTradeID[i]), fTradePrice[i]);
        if (Cancelled())
            return FALSE;
    }
    return End(true, L"TradeUpdate Frame2 commit failure") && Done();
}

BOOL CXact_Tran_TradeUpdate_ORA8::ExecuteFrame3()
{
    TPCE_Clear(m_szTradeType);
    TPCE_Clear(m_szSymbName);
    m_nNumUpdated = 0;
    m_nRowsUpdated = 0;
    CESymbGen symbols;
    TPCE_Copy(m_szSymbol, symbols.GetSymbol(Random().GetRandomInt(1, ScaledProduct(685.0))));
    Start();
    if (!Write(Run(m_pFrame3Stmt, 0), L"Execute TradeUpdate Frame3 failure."))
        return FALSE;
    __int64 nAcctID[kTrades] = {};
    char szExecName[kTrades][65] = {};
    int nIsCash[kTrades] = {}, nQty[kTrades] = {};
    double fTradePrice[kTrades] = {}, fTradeID[kTrades] = {};
    char szSName[kTrades][71] = {}, szDate[kTrades][13] = {}, szTypeID[kTrades][4] = {}, szTypeName[kTrades][13] = {};
    const sword defined = KXC_OraDefineArrays(
        m_pFrame3Stmt, {KXC_OraInt(nAcctID[0]), KXC_OraAvc(szExecName[0]), KXC_OraInt(nIsCash[0]), KXC_OraFlt(fTradePrice[0]),
                        KXC_OraInt(nQty[0]), KXC_OraStr(szSName[0]), KXC_OraStr(szDate[0]), KXC_OraFlt(fTradeID[0]),
                        KXC_OraAvc(szTypeID[0]), KXC_OraAvc(szTypeName[0])});
    if (defined != OCI_SUCCESS)
        return Fail(L"TradeUpdate Fetch Frame3 failure.", defined);
    const int k = FetchTrades(m_pFrame3Stmt, L"TradeUpdate Fetch Frame3 failure.");
    if (k < 0)
        return FALSE;
    for (int i = 0; i < k; ++i) {
        m_fTradeID = fTradeID[i];
        m_nIsCash = nIsCash[i];
        m_nQty = nQty[i];
        // The update block takes type, name and quantity from members, so the current row is
        // copied out of the arrays first.
        TPCE_Copy(m_szTradeType, szTypeName[i]);
        TPCE_Copy(m_szSymbName, szSName[i]);
        if (!FetchSettlement())
            return FALSE;
        if (m_nIsCash == 1 && m_nNumUpdated < m_nMaxUpdates) {
            if (!Write(Run(m_pUpdateCashTranStmt, 1), L"TradeUpdate Frame3 update cash transaction failure."))
                return FALSE;
            m_nNumUpdated += static_cast<int>(m_nRowsUpdated);
        }
        // Unlike the other frames, this one looks for a cash transaction whatever m_nIsCash says.
        // A trade without one gives no row, which FetchAmountRow treats as success.
        if (!FetchCashTrans() || !FetchTradeHistory())
            return FALSE;
        // The 32 covers account id, trade id and price at 8 bytes each, and cash flag and quantity
        // at 4 each.
        Count(TPCE_Length(szExecName[i]) + TPCE_Length(szDate[i]) + TPCE_Length(szTypeID[i]) +
              TPCE_Length(szTypeName[i]) + 32);
        Result(static_cast<long long>(nAcctID[i]), static_cast<long long>(fTradeID[i]), szExecName[i], nIsCash[i],
               fTradePrice[i], nQty[i], szDate[i], szTypeID[i], szTypeName[i]);
        if (Cancelled())
            return FALSE;
    }
    return End(true, L"TradeUpdate Frame3 commit failure") && Done();
}

BOOL CXact_Tran_TradeUpdate_ORA8::FetchSettlement()
{
    // 41 is one more than the 40 characters that the frame 2 block allows a cash type.
    return FetchAmountRow(m_pSettlementStmt, 41, L"Execute TradeUpdate fetch SETTLEMENT failure.",
                          L"Fetch TradeUpdate SETTLEMENT failure.");
}

BOOL CXact_Tran_TradeUpdate_ORA8::FetchCashTrans()
{
    return FetchAmountRow(m_pCashTranStmt, 101, L"Execute TradeUpdate FetchCashTrans failure.",
                          L"TradeUpdate Fetch cashtran failure.");
}

// Serves settlements and cash transactions alike, because both queries return amount, date and
// name in that order. Rows after the first are ignored, and finding no row is also a success, so
// the caller simply goes on.
BOOL CXact_Tran_TradeUpdate_ORA8::FetchAmountRow(CKXOraStatement& stmt, sb4 nNameSize, const wchar_t* szExecute,
                                                 const wchar_t* szFetch)
{
    double fAmount = 0;
    char szDate[13] = {}, szName[101] = {};
    KXC_ORA8_BUFFER name = KXC_OraAvc(szName);
    name.size = std::min<sb4>(nNameSize, name.size);
    // The buffers live on this call's stack, so the statement has to be defined anew in every call
    // before it is fetched.
    const sword defined = KXC_OraDefine(stmt, {KXC_OraFlt(fAmount), KXC_OraStr(szDate), name});
    if (defined != OCI_SUCCESS)
        return Fail(szFetch, defined);
    if (!Write(Run(stmt, 0), szExecute))
        return FALSE;
    sword status = OCI_SUCCESS;
    switch (KXC_OraFetch(stmt, KXC_OraRule::WRITE_FRAME, status)) {
    case KXC_OraFetched::ROW:
        Count(TPCE_Length(szName) + TPCE_Length(szDate) + 8);
        Result(szName, szDate, fAmount);
        return TRUE;
    case KXC_OraFetched::END:
        return TRUE;
    case KXC_OraFetched::FAILED:
        break;
    }
    return Fail(szFetch, status);
}

BOOL CXact_Tran_TradeUpdate_ORA8::FetchTradeHistory()
{
    char szDate[13] = {}, szStatus[5] = {};
    const wchar_t* szFetch = L"TradeUpdate Fetch Tradehistory failure.";
    const sword defined = KXC_OraDefine(m_pTradeHisotryStmt, {KXC_OraAvc(szDate), KXC_OraAvc(szStatus)});
    if (defined != OCI_SUCCESS)
        return Fail(szFetch, defined);
    if (!Write(Run(m_pTradeHisotryStmt, 0), L"Execute TradeUpdate Fetch Tradehistory failure."))
        return FALSE;
    for (;;) {
        // Only a plain row is taken from the history.
        sword status = OCI_SUCCESS;
        // Here continue goes on with the for loop, while break only leaves the switch and so
        // reaches the Fail below it. A trade without history returns TRUE at the first fetch.
        switch (KXC_OraFetch(m_pTradeHisotryStmt, KXC_OraRule::STRICT, status)) {
        case KXC_OraFetched::ROW:
            Count(TPCE_Length(szDate) + TPCE_Length(szStatus));
            Result(szDate, szStatus);
            continue;
        case KXC_OraFetched::END:
            return TRUE;
        case KXC_OraFetched::FAILED:
            break;
        }
        return Fail(szFetch, status);
    }
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeUpdate_ORA8, CXact);
