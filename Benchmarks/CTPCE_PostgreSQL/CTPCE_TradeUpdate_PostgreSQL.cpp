/*
 * Changes up to 20 trades, or records that belong to them, and reads them back, all in one
 * transaction. Execute picks one of three frames at random: the first alters executor names of
 * random trades, the second settlement types of one account's trades, the third cash transaction
 * names of trades in one security. Each frame sets m_nCurrentTradeID for a trade before running
 * the statements and shared Fetch methods that depend on it. The changes switch between two
 * wordings, so repeated runs keep finding something to change.
 */
#include "KXCoreStatics.h"

#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

// The list queries of frames 2 and 3 repeat this 20 as a literal limit in their SQL, so a change
// has to be made there as well.
const int kMaxTrades = 20;
// Caps the changed rows in frames 1 and 2. If it were set below kMaxTrades, the later trades would
// still be read but no longer updated.
const int kMaxUpdates = 20;

}  // namespace

CXact_Tran_TradeUpdate_PostgreSQL::CXact_Tran_TradeUpdate_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_TRADE_UPDATE), m_nCurrentTradeID(0), m_nAccountID(0), m_szStartDate(),
      m_szEndDate(), m_szSymbol(), m_szCashName()
{
}

BOOL CXact_Tran_TradeUpdate_PostgreSQL::Execute()
{
    Begin();
    if (!BeginTransaction())
        return End(FALSE);
    const int r = Random().GetRandomInt(1, 100);
    Start();
    // Of the numbers 1 to 100, 1 to 33 run frame 1, 34 to 66 frame 2 and 67 to 100 frame 3, so the
    // shares are 33, 33 and 34 percent.
    const bool ok = r < 34 ? ExecuteFrame1() : r >= 67 ? ExecuteFrame3() : ExecuteFrame2();
    return ok ? Commit() : RollBack();
}

// Reads the settlement of the trade in m_nCurrentTradeID, which the caller must have set. A trade
// without a settlement yields no row and still counts as success.
bool CXact_Tran_TradeUpdate_PostgreSQL::FetchSettlement()
{
    if (!Ensure(m_pSettlement,
                "Select SE_AMT, TO_CHAR(SE_CASH_DUE_DATE, 'YYYY-mm-dd'), SE_CASH_TYPE From E_SETTLEMENT Where "
                "SE_T_ID = $1::bigint",
                {KXC_PG_Long(m_nCurrentTradeID)}, L"Could not prepare statement for TradeUpdate E_SETTLEMENT"))
        return false;
    return RunRows(m_pSettlement, L"Execute TradeUpdate get E_SETTLEMENT Info failure.",
                   L"Could not fetch TradeUpdate  E_SETTLEMENT", 1, [this](const CKXC_PG_Row& row) {
                       Count(49);
                       Result(row.Double(0), row.Text(2));
                       return true;
                   });
}

// Callers use this only for trades whose cash flag is 'Y'. Like the settlement, it is looked up by
// m_nCurrentTradeID, and finding no row is not an error.
bool CXact_Tran_TradeUpdate_PostgreSQL::FetchCashTransaction()
{
    if (!Ensure(m_pCashTransaction, "Select CT_AMT, CT_DTS, CT_NAME From E_CASH_TRANSACTION Where CT_T_ID = $1::bigint",
                {KXC_PG_Long(m_nCurrentTradeID)}, L"Could not prepare statement for TradeUpdate E_CASH_TRANSACTION"))
        return false;
    return RunRows(m_pCashTransaction, L"Execute TradeUpdate get E_CASH_TRANSACTION Info failure.",
                   L"Could not fetch TradeUpdate  E_CASH_TRANSACTION", 1, [this](const CKXC_PG_Row& row) {
                       Count(139);
                       Result(row.Double(0), row.Text(2));
                       return true;
                   });
}

bool CXact_Tran_TradeUpdate_PostgreSQL::FetchTradeHistory()
{
    if (!Ensure(m_pTradeHistory,
                "Select TO_CHAR(TH_DTS, 'YYYY-mm-dd'), TH_ST_ID From E_TRADE_HISTORY Where TH_T_ID = $1::bigint "
                "limit 3",
                {KXC_PG_Long(m_nCurrentTradeID)}, L"Could not prepare statement for TradeUpdate E_TRADE_HISTORY"))
        return false;
    return RunRows(m_pTradeHistory, L"Execute TradeUpdate get E_TRADE_HISTORY Info failure.",
                   L"Could not fetch TradeUpdate  E_TRADE_HISTORY", 0, [this](const CKXC_PG_Row& row) {
                       Count(35);
                       Result(row.Text(1));
                       // Ends the reading early when the run is cancelled, as up to three rows may
                       // come back for a trade.
                       return !Cancelled();
                   });
}

// Updates each trade's executor name before reading the trade, so the name reported is the new
// one. The update swaps single spaces and ' X ': "Ann Lee" becomes "Ann X Lee", and the next
// update turns it back. Left(..., 64) limits the growing name to what exec[65] can hold with its
// terminator.
bool CXact_Tran_TradeUpdate_PostgreSQL::ExecuteFrame1()
{
    if (!Ensure(m_pFrame1UpdateStmt,
                "Update E_TRADE Set T_EXEC_NAME = Left((Select Case When a.T_EXEC_NAME Like '% X %' Then "
                "Replace(a.T_EXEC_NAME, ' X ',' ') Else Replace(a.T_EXEC_NAME, ' ',' X ') End From E_TRADE as a "
                "Where a.T_ID = $1::bigint), 64)  Where T_ID = $2::bigint",
                {KXC_PG_Long(m_nCurrentTradeID), KXC_PG_Long(m_nCurrentTradeID)},
                L"Could not prepare statement for TradeUpdate Frame#1.1") ||
        !Ensure(m_pFrame1Stmt,
                "Select T_BID_PRICE, T_EXEC_NAME, T_IS_CASH, TT_IS_MRKT, T_TRADE_PRICE From E_TRADE, E_TRADE_TYPE  "
                "Where T_ID = $1::bigint And T_TT_ID = TT_ID ",
                {KXC_PG_Long(m_nCurrentTradeID)}, L"Could not prepare statement for TradeUpdate Frame#1.2"))
        return false;
    // The ids are all drawn before the first update. Nothing removes duplicates, so a trade drawn
    // twice has its name switched and switched back.
    __int64 ids[kMaxTrades];
    for (__int64& id : ids)
        id = RandomTradeID();
    int updated = 0;
    for (__int64 id : ids) {
        if (Cancelled())
            return false;
        // The statements were set up before this assignment and take the id from the member when
        // they run, so it must come before Run and the Fetch calls.
        m_nCurrentTradeID = static_cast<long>(id);
        if (updated < kMaxUpdates) {
            if (!Run(m_pFrame1UpdateStmt, L"Could not Execute TradeUpdate Frame#1.1")) {
                Drop(m_pFrame1UpdateStmt);
                return false;
            }
            updated += m_pFrame1UpdateStmt->GetAffectRowCount();
            m_nRows += m_pFrame1UpdateStmt->GetAffectRowCount();
            // The row count is taken first; then the statement's remaining results are cleared
            // before other statements run.
            m_pFrame1UpdateStmt->DiscardPendingResults();
        }
        // Declared inside the loop so that it starts empty for each trade. If the trade does not
        // exist, the flag stays empty and the cash transaction is skipped instead of following the
        // previous trade's flag.
        char cash[2] = "";
        const bool read = RunRows(m_pFrame1Stmt, L"Could not Execute TradeUpdate Frame#1.2",
                                  L"Could not fetch TradeUpdate Frame#1.2", 1, [&](const CKXC_PG_Row& row) {
                                      char exec[65], market[2];
                                      row.Copy(1, exec);
                                      row.Copy(2, cash);
                                      row.Copy(3, market);
                                      Count(85);
                                      Result(row.Double(0), exec, cash, market, row.Double(4));
                                      return true;
                                  });
        if (!read || !FetchSettlement() || (cash[0] == 'Y' && !FetchCashTransaction()) || !FetchTradeHistory())
            return false;
    }
    return true;
}

// Lists an account's earliest 20 trades within a range of dates, then switches each settlement
// type and reads the related records. A cash trade alternates between 'Cash Account' and 'Cash',
// any other between 'Margin Account' and 'Margin'; a type that is neither of its pair becomes the
// longer form.
bool CXact_Tran_TradeUpdate_PostgreSQL::ExecuteFrame2()
{
    if (!Ensure(m_pFrame2UpdateStmt,
                "Update E_SETTLEMENT Set SE_CASH_TYPE = (Select Case  When T_IS_CASH = 'Y' Then Case When "
                "SE_CASH_TYPE = 'Cash Account' Then 'Cash' Else 'Cash Account' End   Else Case When SE_CASH_TYPE = "
                "'Margin Account' Then 'Margin' Else 'Margin Account' End End  From E_SETTLEMENT, E_TRADE Where "
                "SE_T_ID = T_ID And T_ID = $1::bigint)  Where SE_T_ID = $2::bigint",
                {KXC_PG_Long(m_nCurrentTradeID), KXC_PG_Long(m_nCurrentTradeID)},
                L"Could not prepare statement for TradeUpdate Frame#2.1") ||
        !Ensure(m_pFrame2Stmt,
                "Select T_BID_PRICE, T_EXEC_NAME, T_IS_CASH, T_ID, CASE WHEN T_TRADE_PRICE IS NULL THEN 0 ELSE "
                "T_TRADE_PRICE END From E_TRADE   Where T_CA_ID = $1::int And T_DTS >= to_date($2::varchar, "
                "'YYYY-mm-dd') And T_DTS <= TO_DATE($3::varchar, 'YYYY-mm-dd') Order By T_DTS Asc limit 20 ",
                {KXC_PG_Long(m_nAccountID), KXC_PG_Text(m_szStartDate), KXC_PG_Text(m_szEndDate)},
                L"Could not prepare statement for TradeUpdate Frame#2.2"))
        return false;
    // Dates and account are filled in after Ensure, which was given the members themselves, but
    // they must be in place before the list query runs.
    RandomTradeDates(m_szStartDate, m_szEndDate);
    m_nAccountID = std::labs(RandomAccount());
    struct Listed {
        long id;
        char cash[2];
    };
    // The list is copied out in full before the loop, which runs further statements for each
    // trade. The cash flag stays valid, since the update touches the settlement and not the trade.
    std::vector<Listed> trades;
    if (!RunRows(m_pFrame2Stmt, L"Execute TradeUpdate Frame2 statement1 failure",
                 L"Fetch TradeUpdate Frame2 statement1 failure", kMaxTrades, [&trades](const CKXC_PG_Row& row) {
                     Listed t = Listed();
                     t.id = std::strtol(row.Text(3), nullptr, 10);
                     row.Copy(2, t.cash);
                     trades.push_back(t);
                     return true;
                 }))
        return false;
    int updated = 0;
    for (const Listed& t : trades) {
        if (Cancelled())
            return false;
        m_nCurrentTradeID = t.id;
        if (updated < kMaxUpdates) {
            if (!Run(m_pFrame2UpdateStmt, L"Execute TradeUpdate Frame2 statement2 failure")) {
                Drop(m_pFrame2UpdateStmt);
                return false;
            }
            updated += m_pFrame2UpdateStmt->GetAffectRowCount();
            m_nRows += m_pFrame2UpdateStmt->GetAffectRowCount();
            m_pFrame2UpdateStmt->DiscardPendingResults();
        }
        if (!FetchSettlement() || (t.cash[0] == 'Y' && !FetchCashTransaction()) || !FetchTradeHistory())
            return false;
    }
    return true;
}

// Lists up to 20 trades of a random security within a range of dates and rewrites the cash
// transaction names of the cash trades. The query has no ordering, so the server decides which 20
// are returned when more match. No update counter is needed, because each listed trade leads to at
// most one run of the update.
bool CXact_Tran_TradeUpdate_PostgreSQL::ExecuteFrame3()
{
    if (!Ensure(m_pFrame3Stmt,
                "Select T_CA_ID, T_EXEC_NAME, T_IS_CASH, CASE WHEN T_TRADE_PRICE IS NULL THEN 0 ELSE T_TRADE_PRICE "
                "END, T_QTY, S_NAME, T_DTS, T_ID, T_TT_ID, TT_NAME   From E_TRADE, E_TRADE_TYPE, E_SECURITY  Where "
                "T_S_SYMB = $1::varchar And T_DTS >= TO_DATE($2::varchar, 'YYYY-mm-dd') And T_DTS <= "
                "TO_DATE($3::varchar, 'YYYY-mm-dd') And   TT_ID = T_TT_ID And S_SYMB = T_S_SYMB Limit 20",
                {KXC_PG_Text(m_szSymbol), KXC_PG_Text(m_szStartDate), KXC_PG_Text(m_szEndDate)},
                L"Could not prepare statement for TradeUpdate Frame#3.1") ||
        !Ensure(m_pFrame3UpdateStmt, "Update E_CASH_TRANSACTION Set CT_NAME = $1::varchar Where CT_T_ID = $2::bigint",
                {KXC_PG_Text(m_szCashName), KXC_PG_Long(m_nCurrentTradeID)},
                L"Could not prepare statement for TradeUpdate Frame#3.2") ||
        !Ensure(m_pFrame3Stmt_2, "Select CT_NAME From E_CASH_TRANSACTION Where CT_T_ID = $1::bigint",
                {KXC_PG_Long(m_nCurrentTradeID)}, L"Could not prepare statement for TradeUpdate Frame#3.3"))
        return false;
    RandomTradeDates(m_szStartDate, m_szEndDate);
    TPCE_Copy(m_szSymbol, Symbol(Random().GetRandomInt(1, Securities())));
    struct Listed {
        long account, qty, id;
        char exec[65], cash[2], s_name[71], dts[30], type_id[4], type_name[13];
        double price;
    };
    std::vector<Listed> trades;
    if (!RunRows(m_pFrame3Stmt, L"Execute TradeUpdate Frame3.1 statement failure.",
                 L"Fetch TradeUpdate Frame3.1 statement failure.", kMaxTrades, [&trades](const CKXC_PG_Row& row) {
                     Listed t = Listed();
                     t.account = row.Long(0);
                     row.Copy(1, t.exec);
                     row.Copy(2, t.cash);
                     t.price = row.Double(3);
                     t.qty = row.Long(4);
                     row.Copy(5, t.s_name);
                     row.Copy(6, t.dts);
                     t.id = row.Long(7);
                     row.Copy(8, t.type_id);
                     row.Copy(9, t.type_name);
                     trades.push_back(t);
                     return true;
                 }))
        return false;
    for (const Listed& t : trades) {
        if (Cancelled())
            return false;
        Count(54 + TPCE_Length(t.exec) + TPCE_Length(t.cash) + TPCE_Length(t.s_name) + TPCE_Length(t.type_id) +
              TPCE_Length(t.type_name));
        Result(t.account, t.exec, t.cash, t.price, t.qty, t.s_name, static_cast<__int64>(t.id), t.type_id, t.type_name);
        m_nCurrentTradeID = t.id;
        if (!FetchSettlement())
            return false;
        if (t.cash[0] == 'Y') {
            // Stays false when the trade has no cash transaction. The update is then skipped,
            // which also keeps m_szCashName from being used with the name built for an earlier
            // trade.
            bool found = false;
            const bool named =
                RunRows(m_pFrame3Stmt_2, L"Execute TradeUpdate Frame3.3 statement failure.",
                        L"Fetch TradeUpdate Frame3.3 statement failure.", 1, [&](const CKXC_PG_Row& row) {
                            found = true;
                            // The wording of the name goes back and forth.
                            const bool lower = std::strstr(row.Text(0), " shares of ") != nullptr;
                            char type[13], security[71];
                            TPCE_CopyTrimmed(type, t.type_name);
                            TPCE_CopyTrimmed(security, t.s_name);
                            // The name is built anew from the trade's type, quantity and security;
                            // the old text only decides the wording. strstr is case-sensitive, so
                            // "Limit Buy 100 shares of ABC" becomes "Limit Buy 100 Shares of ABC"
                            // and the next run restores the small letter. Both parts are trimmed
                            // to keep column padding out of the name.
                            std::snprintf(m_szCashName, 101, lower ? "%s %ld Shares of %s" : "%s %ld shares of %s",
                                          type, t.qty, security);
                            return true;
                        });
            if (!named)
                return false;
            if (found) {
                // Runs only after the callback has filled m_szCashName, which is the statement's
                // first parameter.
                if (!Run(m_pFrame3UpdateStmt, L"Execute TradeUpdate Frame3.2 statement failure.")) {
                    Drop(m_pFrame3UpdateStmt);
                    return false;
                }
                m_nRows += m_pFrame3UpdateStmt->GetAffectRowCount();
                m_pFrame3UpdateStmt->DiscardPendingResults();
            }
            // Comes after the update so that Result receives the new name.
            if (!FetchCashTransaction())
                return false;
        }
        if (!FetchTradeHistory())
            return false;
    }
    return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeUpdate_PostgreSQL, CXact);
