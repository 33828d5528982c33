/*
 * Draws one trade-lookup request at random and runs it as a PL/SQL block that hands its rows back
 * through ref cursors. PrepareStatements binds the four blocks once to member fields; Execute then
 * writes a date range to those fields and picks a frame by percentage. The frame adds its own
 * input, runs its block through RunFrame and reads the cursors. Frames 1 to 3 share four cursor
 * handles, so the rows of one run must be read before the next run.
 */
#include "KXCoreStatics.h"

#include "CTPCE_TradeLookup_ORA8.h"

#include "CDS_TPCE.h"

namespace {

// The twenty ids become one collection, so that four queries can filter on the same list.
// :maxtrades is bound once for all its occurrences, as a named placeholder in a PL/SQL block is.
// The history query allows three rows per trade: 60 for a limit of 20.
const char* const kFrame1[] = {
    "DECLARE ",
    "    trades  E_TradeList; ",
    "BEGIN ",
    "    trades := E_TradeList(:trade1, :trade2, :trade3, :trade4, :trade5, :trade6, :trade7, :trade8, :trade9, "
    ":trade10 ",
    "        , :trade11, :trade12, :trade13, :trade14, :trade15, :trade16, :trade17, :trade18, :trade19, :trade20); ",
    "    OPEN :t_cursor for SELECT  T_EXEC_NAME,T_BID_PRICE,T_TRADE_PRICE, T_IS_CASH,TT_IS_MRKT ",
    "       FROM E_TRADE, E_TRADE_TYPE ",
    "        WHERE T_ID IN (SELECT * from TABLE(Cast(trades as E_TradeList))) and T_TT_ID = TT_ID ",
    "        AND ROWNUM <= :maxtrades; ",
    "    OPEN :se_cursor for SELECT SE_CASH_TYPE, SE_CASH_DUE_DATE, SE_AMT ",
    "        FROM E_SETTLEMENT ",
    "        WHERE SE_T_ID  IN (SELECT * from TABLE(Cast(trades as E_TradeList))) ",
    "        AND ROWNUM <= :maxtrades; ",
    "    OPEN :ct_cursor for SELECT CT_AMT, CT_NAME, CT_DTS ",
    "        FROM E_CASH_TRANSACTION, E_TRADE ",
    "        WHERE CT_T_ID  IN (SELECT * from TABLE(Cast(trades as E_TradeList)))  ",
    "        AND T_ID = CT_T_ID  AND  T_IS_CASH = 'Y' ",
    "        AND ROWNUM <= :maxtrades; ",
    "    OPEN :th_cursor for SELECT TH_DTS, TH_ST_ID  ",
    "        FROM    E_TRADE_HISTORY ",
    "       WHERE   TH_T_ID IN (SELECT * from TABLE(Cast(trades as E_TradeList)))  ",
    "           AND ROWNUM <= (3 * :maxtrades) ",
    "        ORDER   BY TH_DTS; ",
    "END; ",
};

// Frames 2 and 3: the trades of an account (2) or of a security (3) in a
// date range; they differ in one piece.
const char kFrame2Where[] = "        WHERE   T_CA_ID     =  :acct_id  ";
const char kFrame3Where[] = "        WHERE   T_S_SYMB     =  :symbol  ";
// BULK COLLECT leaves an empty collection when no trade matches, where a plain SELECT INTO would
// raise NO_DATA_FOUND. The four cursors are then still opened and return no rows.
const char* const kFrame2Head[] = {
    "DECLARE ",
    "    trades  E_TradeList; ",
    "BEGIN ",
    "    SELECT  T_ID ",
    "        BULK COLLECT INTO trades  ",
    "        FROM    E_TRADE ",
};
// Begins with AND, so the piece joined before it must bring the WHERE. The dates arrive as text
// and must have the form mm/dd/YYYY.
const char* const kFrame2Tail[] = {
    "              AND  T_DTS BETWEEN TO_DATE(:start_trade_dts,'mm/dd/YYYY') AND "
    "TO_DATE(:end_trade_dts,'mm/dd/YYYY') ",
    "              AND ROWNUM <= :maxtrades ",
    "        ORDER   BY T_DTS; ",
    "     OPEN :t_cursor for SELECT T_ID, T_EXEC_NAME,T_BID_PRICE,T_TRADE_PRICE, T_IS_CASH,TT_IS_MRKT ",
    "        FROM E_TRADE, E_TRADE_TYPE ",
    "        WHERE T_ID IN (SELECT * from TABLE(Cast(trades as E_TradeList))) and T_TT_ID = TT_ID ",
    "        AND ROWNUM <= :maxtrades; ",
    "     OPEN :se_cursor for SELECT SE_CASH_TYPE, SE_CASH_DUE_DATE, SE_AMT ",
    "        FROM E_SETTLEMENT ",
    "        WHERE SE_T_ID  IN (SELECT * from TABLE(Cast(trades as E_TradeList))) ",
    "        AND ROWNUM <= :maxtrades; ",
    "     OPEN :ct_cursor for SELECT T_ID,  T_IS_CASH, CT_AMT, CT_NAME, CT_DTS ",
    "        FROM E_CASH_TRANSACTION, E_TRADE ",
    "        WHERE CT_T_ID  IN (SELECT * from TABLE(Cast(trades as E_TradeList)))  ",
    "        AND T_ID = CT_T_ID  AND  T_IS_CASH = 'Y' ",
    "        AND ROWNUM <= :maxtrades; ",
    "     OPEN :th_cursor for SELECT TH_DTS, TH_ST_ID  ",
    "       FROM    E_TRADE_HISTORY ",
    "       WHERE   TH_T_ID IN (SELECT * from TABLE(Cast(trades as E_TradeList)))  ",
    "           AND ROWNUM <= (3 * :maxtrades) ",
    "       ORDER   BY TH_DTS; ",
    "END; ",
};

// Reads the id of one trade of the account, then opens the cursor on that trade's holding history.
// Without a matching trade SELECT INTO raises NO_DATA_FOUND and the OPEN is not reached, so the
// cursor may be read only after the block succeeded.
const char* const kFrame4[] = {
    "DECLARE ",
    "    tradeid     INT; ",
    "BEGIN ",
    "    SELECT  T_ID INTO    tradeid ",
    "    FROM    E_TRADE ",
    "    WHERE   T_CA_ID     =  :acct_id  ",
    "        AND T_DTS       >= to_date(:start_trade_dts,'mm/dd/YYYY')  ",
    "        AND ROWNUM <= 1 ",
    "    ORDER   BY T_DTS ASC; ",
    "    OPEN :hh_cursor for SELECT  HH_H_T_ID,HH_T_ID, HH_BEFORE_QTY, HH_AFTER_QTY ",
    "    FROM    E_HOLDING_HISTORY ",
    "    WHERE   HH_H_T_ID = tradeid ",
    "         AND ROWNUM <= :maxtrades; ",
    "END; ",
};

std::string RangeFrame(const char* where) { return TPCE_Join(kFrame2Head) + where + TPCE_Join(kFrame2Tail); }

}  // namespace

CXact_Tran_TradeLookup_ORA8::CXact_Tran_TradeLookup_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_TRADE_LOOKUP), m_fTradeID(), m_nMaxTrades(kTrades), m_szExecName(),
      m_szSECashType(), m_fCTAmount(0), m_szTHDTS(), m_nAcctID(0), m_szStartTradeDate(), m_szEndTradeDate(),
      m_szSymbol(), m_fHH_H_T_ID(0), m_fHH_T_ID(0), m_nBeforeQty(0), m_nAfterQty(0)
{
    Own({&m_pFrame1Stmt, &m_pTCursor, &m_pSECursor, &m_pCTCursor, &m_pTHCursor, &m_pFrame2Stmt, &m_pFrame3Stmt,
         &m_pFrame4Stmt, &m_pHHCursor});
}

// The frames do not bind again; they pass their input by writing to the bound members before a
// run. A member that changes its type or size needs its bind checked here.
BOOL CXact_Tran_TradeLookup_ORA8::PrepareStatements()
{
    // A cursor handle must be allocated before it can be bound as the target of an OPEN. The
    // statements of frames 2 to 4 are absent because their Prepare calls also take an allocation
    // message.
    for (CKXOraStatement* stmt : {&m_pFrame1Stmt, &m_pTCursor, &m_pSECursor, &m_pCTCursor, &m_pTHCursor, &m_pHHCursor})
        if (!Allocate(*stmt, L"Error allocating TradeLookup Frame 1 Statement"))
            return FALSE;
    const KXC_ORA8_BIND maxTrades = {":maxtrades", KXC_OraInt(m_nMaxTrades)};
    const KXC_ORA8_BIND cursors[] = {{":t_cursor", KXC_OraCursor(m_pTCursor)},
                                      {":se_cursor", KXC_OraCursor(m_pSECursor)},
                                      {":ct_cursor", KXC_OraCursor(m_pCTCursor)},
                                      {":th_cursor", KXC_OraCursor(m_pTHCursor)}};
    const KXC_ORA8_BIND start = {":start_trade_dts", KXC_OraStr(m_szStartTradeDate)};
    const KXC_ORA8_BIND end = {":end_trade_dts", KXC_OraStr(m_szEndTradeDate)};

    m_szSQL = TPCE_Join(kFrame1);
    if (!Prepare(m_pFrame1Stmt, m_szSQL, L"Error preparing TradeLookup Frame 1 Statement"))
        return FALSE;
    const wchar_t* szBind1 = L"Error binding TradeLookup Frame 1 Statement";
    // k starts at 0 and the placeholders at 1: k = 0 binds :trade1, k = 19 binds :trade20. kTrades
    // must match the names written out in kFrame1.
    for (int k = 0; k < kTrades; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, ":trade%d", k + 1);
        if (!Bind(m_pFrame1Stmt, {{name, KXC_OraFlt(m_fTradeID[k])}}, szBind1))
            return FALSE;
    }
    if (!Bind(m_pFrame1Stmt, {maxTrades, cursors[0], cursors[1], cursors[2], cursors[3]}, szBind1))
        return FALSE;

    if (!Prepare(m_pFrame2Stmt, RangeFrame(kFrame2Where), L"Error allocating TradeLookup Frame 2 Statement",
                 L"Error preparing TradeLookup Frame 2 Statement") ||
        !Bind(m_pFrame2Stmt,
              {{":acct_id", KXC_OraInt(m_nAcctID)}, start, end, maxTrades, cursors[0], cursors[1], cursors[2],
               cursors[3]},
              L"Error binding TradeLookup Frame 2 Statement"))
        return FALSE;
    if (!Prepare(m_pFrame3Stmt, RangeFrame(kFrame3Where), L"Error allocating TradeLookup Frame 3 Statement",
                 L"Error preparing TradeLookup Frame 3 Statement") ||
        !Bind(m_pFrame3Stmt,
              {{":symbol", KXC_OraStr(m_szSymbol)}, start, end, maxTrades, cursors[0], cursors[1], cursors[2],
               cursors[3]},
              L"Error binding TradeLookup Frame 3 Statement"))
        return FALSE;
    // This block has no :end_trade_dts and none of the four common cursors, so they are not bound;
    // OCI rejects a bind to a name that the text lacks.
    return Prepare(m_pFrame4Stmt, TPCE_Join(kFrame4), L"Error allocating TradeLookup Frame 4 Statement",
                   L"Error preparing TradeLookup Frame 4 Statement") &&
           Bind(m_pFrame4Stmt,
                {{":acct_id", KXC_OraInt(m_nAcctID)}, start, maxTrades, {":hh_cursor", KXC_OraCursor(m_pHHCursor)}},
                L"Error binding TradeLookup Frame 4 Statement");
}

BOOL CXact_Tran_TradeLookup_ORA8::Execute()
{
    // Calendar years times 365, leap days left out: a start five years back gives n = 1825. The
    // current year must be later than the start year, or n is 0 and the range from 1 to n is
    // empty.
    const int n = (kxDateTime::Now().GetYear() - dtE_TradeStartDate.GetYear()) * 365;
    const int d1 = Random().GetRandomInt(1, n);
    // Drawing from d1 upward keeps the end from falling before the start: with n = 1825 and d1 =
    // 400, d2 lies between 400 and 1825.
    const int d2 = Random().GetRandomInt(d1, n);
    TPCE_FormatDate(dtE_TradeStartDate + kxDateTimeSpan(d1, 0, 0, 0), m_szStartTradeDate, sizeof m_szStartTradeDate);
    TPCE_FormatDate(dtE_TradeStartDate + kxDateTimeSpan(d2, 0, 0, 0), m_szEndTradeDate, sizeof m_szEndTradeDate);
    m_nMaxTrades = kTrades;
    // Shares of 30, 30, 30 and 10 percent: 60 still goes to frame 2, 61 to frame 3, and 91 to 100
    // go to frame 4.
    const int f = Random().GetRandomInt(1, 100);
    if (f <= 30)
        return ExecuteFrame1();
    if (f <= 60)
        return ExecuteFrame2();
    if (f <= 90)
        return ExecuteFrame3();
    return ExecuteFrame4();
}

bool CXact_Tran_TradeLookup_ORA8::RunFrame(CKXOraStatement& stmt)
{
    Begin();
    Start();
    // The count is 1 because OCI has to run a PL/SQL block at least once, while a query may start
    // with 0. The block itself opens the ref cursors, so the callers just define and fetch.
    const sword status = Run(stmt, 1);
    if (!KXC_OraFailed(status))
        return true;
    ReadFailed(status, false);
    return false;
}

BOOL CXact_Tran_TradeLookup_ORA8::ExecuteFrame1()
{
    m_nMaxTrades = kTrades;
    // A repeated or unknown id only shortens the result, since the IN filter yields a trade once
    // however often it is listed. A double holds whole numbers exactly up to 2^53.
    for (double& id : m_fTradeID)
        id = static_cast<double>(TPCE_RandomTradeID(Random(), Scale()));
    return RunFrame(m_pFrame1Stmt) && FetchTradeLookupOutput();
}

BOOL CXact_Tran_TradeLookup_ORA8::ExecuteFrame2()
{
    m_nAcctID = TPCE_RandomAccount(Random(), Random().GetRandomInt(1, ScaledInt(1000)));
    return RunFrame(m_pFrame2Stmt) && FetchTradeLookupOutput();
}

BOOL CXact_Tran_TradeLookup_ORA8::ExecuteFrame3()
{
    CESymbGen symbols;
    TPCE_Copy(m_szSymbol, symbols.GetSymbol(Random().GetRandomInt(1, ScaledInt(685))));
    return RunFrame(m_pFrame3Stmt) && FetchTradeLookupOutput();
}

BOOL CXact_Tran_TradeLookup_ORA8::ExecuteFrame4()
{
    m_nAcctID = TPCE_RandomAccount(Random(), Random().GetRandomInt(1, ScaledInt(1000)));
    if (!RunFrame(m_pFrame4Stmt))
        return FALSE;
    // Defined after the block has run, because the cursor has no select list until the OPEN, and
    // before the first fetch, which needs the targets.
    const sword status = KXC_OraDefine(m_pHHCursor, {KXC_OraFlt(m_fHH_H_T_ID), KXC_OraFlt(m_fHH_T_ID), KXC_OraInt(m_nBeforeQty),
                                              KXC_OraInt(m_nAfterQty)});
    if (status != OCI_SUCCESS)
        return ReadFailed(L"Error defining TradeLookup Frame 4 cursor", status);
    // 24 bytes a row: two 8-byte ids and two 4-byte quantities.
    return FetchAll(
               m_pHHCursor, KXC_OraRule::STRICT, [] { return static_cast<__int64>(24); },
               [this] {
                   Result(static_cast<long long>(m_fHH_H_T_ID), static_cast<long long>(m_fHH_T_ID), m_nBeforeQty,
                          m_nAfterQty);
               }) &&
           Done();
}

BOOL CXact_Tran_TradeLookup_ORA8::FetchTradeLookupOutput()
{
    // The first define that fails keeps its status and skips the others, so one check after the
    // chain reports it.
    sword status = KXC_OraDefine(m_pTCursor, {KXC_OraStr(m_szExecName)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pSECursor, {KXC_OraStr(m_szSECashType)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pCTCursor, {KXC_OraFlt(m_fCTAmount)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pTHCursor, {KXC_OraStr(m_szTHDTS)});
    if (status != OCI_SUCCESS)
        return ReadFailed(L"Error defining TradeLookup cursors", status);
    const KXC_OraRule strict = KXC_OraRule::STRICT;
    // The cursors are read one after another, and && stops at the first failure, so Done is not
    // called for a partial read. Text counts by its length, the amount as 8 bytes.
    return FetchAll(
               m_pTCursor, strict, [this] { return TPCE_Length(m_szExecName); }, [this] { Result(m_szExecName); }) &&
           FetchAll(
               m_pSECursor, strict, [this] { return TPCE_Length(m_szSECashType); },
               [this] { Result(m_szSECashType); }) &&
           FetchAll(
               m_pCTCursor, strict, [] { return static_cast<__int64>(8); }, [this] { Result(m_fCTAmount); }) &&
           FetchAll(
               m_pTHCursor, strict, [this] { return TPCE_Length(m_szTHDTS); }, [this] { Result(m_szTHDTS); }) &&
           Done();
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeLookup_ORA8, CXact);
