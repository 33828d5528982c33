/*
 * Looks up trades and writes their details, by one of four search methods that Execute picks with
 * a weighted random draw. Frames 1 to 3 find trades by id, by account or by symbol, and pass each
 * one to FetchOutput for its settlement, cash transaction and history; frame 4 reads holding
 * history only. The statements take their parameters from member fields, so a frame sets
 * m_nTradeID, m_nAccountID or m_szSymbol before it runs the statement. A failed statement makes
 * the frame false, and Execute hands that to End.
 */
#include "KXCoreStatics.h"

#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

// The number of ids frame 1 draws and the row limit the other frames pass to RunRows. It matches
// the "limit 20" written in their SQL, so the two have to change together.
const int kMaxTrades = 20;

// The statement of frame n (1-4).
const char* const kFrameSQL[4] = {
    "Select T_BID_PRICE, T_EXEC_NAME, T_IS_CASH, TT_IS_MRKT, T_TRADE_PRICE From E_TRADE, E_TRADE_TYPE Where "
    "T_ID = $1::bigint And T_TT_ID = TT_ID",
    "Select T_BID_PRICE, T_EXEC_NAME, T_IS_CASH, T_ID, T_TRADE_PRICE FROM E_TRADE "
    "Where T_CA_ID = $1::int And T_DTS >= TO_DATE($2::varchar, 'YYYY-mm-dd') And T_DTS <= TO_DATE($3::varchar, "
    "'YYYY-mm-dd') Order By T_DTS asc limit 20",
    "Select T_CA_ID, T_EXEC_NAME, T_IS_CASH, T_TRADE_PRICE, T_QTY, T_DTS, T_ID, T_TT_ID FROM E_TRADE "
    " Where T_S_SYMB = $1::varchar and T_DTS >= TO_DATE($2::varchar, 'YYYY-mm-dd') and T_DTS <= "
    "TO_DATE($3::varchar, 'YYYY-mm-dd') order by T_DTS Limit 20",
    "Select HH_H_T_ID, HH_T_ID, HH_BEFORE_QTY, HH_AFTER_QTY FROM E_HOLDING_HISTORY Where HH_H_T_ID In "
    "(Select HH_H_T_ID From E_HOLDING_HISTORY Where HH_T_ID = (Select T_ID From E_TRADE Where T_CA_ID = $1::int  "
    "And T_DTS >= TO_DATE($2::varchar, 'YYYY-mm-dd') Order By T_DTS Asc limit 1)) limit 20",
};

// These three message arrays run parallel to kFrameSQL: index 0 belongs to frame 1, index 3 to
// frame 4.
const wchar_t* const kPrepError[4] = {
    L"Could not prepare statement for TradeLookup Frame#1", L"Could not prepare statement for TradeLookup Frame#2",
    L"Could not prepare statement for TradeLookup Frame#3", L"Could not prepare statement for TradeLookup Frame#4"};
const wchar_t* const kExecError[4] = {
    L"Could not execute TradeLookup Frame#1", L"Could not execute TradeLookup Frame#2",
    L"Could not execute TradeLookup Frame#3", L"Could not execute TradeLookup Frame#4"};
const wchar_t* const kFetchError[4] = {L"Could not fetch TradeLookup Frame#1", L"Could not fetch TradeLookup Frame#2",
                                       L"Could not fetch TradeLookup Frame#3", L"Could not fetch TradeLookup Frame#4"};

// A trade a frame found, looked up in detail afterwards.
struct Found {
    __int64 id;
    bool cash;
};

}  // namespace

CXact_Tran_TradeLookup_PostgreSQL::CXact_Tran_TradeLookup_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_TRADE_LOOKUP), m_nTradeID(0), m_szStartDate(), m_szEndDate(),
      m_nAccountID(0), m_szSymbol()
{
}

BOOL CXact_Tran_TradeLookup_PostgreSQL::Execute()
{
    Begin();
    // Drawn before the frame is chosen, although frame 1 does not use the dates and frame 4 uses
    // only the start.
    RandomTradeDates(m_szStartDate, m_szEndDate);
    const int f = Random().GetRandomInt(1, 100);
    Start();
    bool ok;
    // Draws 1 to 30, 31 to 60 and 61 to 90 give frames 1, 2 and 3 a share of 30% each, and 91 to
    // 100 leaves 10% for frame 4. A draw of 31, for example, is the first to go to frame 2.
    if (f < 31)
        ok = ExecuteFrame1();
    else if (f <= 60)
        ok = ExecuteFrame2();
    else if (f <= 90)
        ok = ExecuteFrame3();
    else
        ok = ExecuteFrame4();
    return End(ok);
}

// Looks up to 20 random trade ids one at a time, each followed by its details. An id without a
// trade ends the frame early but still as a success.
bool CXact_Tran_TradeLookup_PostgreSQL::ExecuteFrame1()
{
    // A reference to the member's slot, so that a statement set up through it stays in
    // m_pFrameStmt for later runs.
    CStatement*& stmt = m_pFrameStmt[0];
    if (!Ensure(stmt, kFrameSQL[0], {KXC_PG_Long(m_nTradeID)}, kPrepError[0]))
        return false;
    // All ids are drawn before the first lookup, so the number of random draws stays the same
    // wherever the frame stops.
    __int64 ids[kMaxTrades];
    for (__int64& id : ids)
        id = RandomTradeID();
    for (__int64 id : ids) {
        // This member is the $1 of the frame's statement and of the three in FetchOutput, so it
        // must be set before either runs.
        m_nTradeID = static_cast<long>(id);
        // Reset for each trade; a flag left over from the trade before would hide a missing one.
        bool found = false, cash = false;
        if (!RunRows(stmt, kExecError[0], kFetchError[0], 1, [&](const CKXC_PG_Row& row) {
                found = true;
                char exec[66], isCash[2], isMarket[2];
                row.Copy(1, exec);
                row.Copy(2, isCash);
                row.Copy(3, isMarket);
                // Decides whether FetchOutput also reads the cash transaction.
                cash = std::strcmp(isCash, "Y") == 0;
                Count(86);
                Result(row.Double(0), exec, isCash, isMarket, row.Double(4));
                return !Cancelled();
            }))
            return false;
        // The first trade that does not exist ends the frame.
        if (!found)
            return true;
        if (!FetchOutput(cash))
            return false;
    }
    return true;
}

// Finds up to 20 trades of a random account between the two dates, oldest first. The rows are
// gathered before any is written, so the detail statements run only after the frame's own read has
// ended.
bool CXact_Tran_TradeLookup_PostgreSQL::ExecuteFrame2()
{
    // The absolute value keeps the account number positive: -43 would be looked up as 43.
    m_nAccountID = std::labs(RandomAccount());
    CStatement*& stmt = m_pFrameStmt[1];
    if (!Ensure(stmt, kFrameSQL[1], {KXC_PG_Long(m_nAccountID), KXC_PG_Text(m_szStartDate), KXC_PG_Text(m_szEndDate)},
                kPrepError[1]))
        return false;
    struct Row {
        double bid, price;
        char exec[66], cash[2];
        __int64 id;
    };
    std::vector<Row> rows;
    if (!RunRows(stmt, kExecError[1], kFetchError[1], kMaxTrades, [&rows](const CKXC_PG_Row& row) {
            Row r = Row();
            r.bid = row.Double(0);
            row.Copy(1, r.exec);
            row.Copy(2, r.cash);
            // Parsed from the text as a 64-bit integer, because a double holds whole numbers
            // exactly only up to 2^53.
            r.id = std::strtoll(row.Text(3), nullptr, 10);
            r.price = row.Double(4);
            rows.push_back(r);
            return true;
        }))
        return false;
    for (const Row& r : rows) {
        if (Cancelled())
            return false;
        Count(92);
        Result(r.bid, r.exec, r.cash, r.id, r.price);
        // Selects the trade whose details FetchOutput reads next.
        m_nTradeID = static_cast<long>(r.id);
        // Accepts the flag in either case, where frames 1 and 3 accept only a capital Y.
        if (!FetchOutput(r.cash[0] == 'Y' || r.cash[0] == 'y'))
            return false;
    }
    return true;
}

// Like frame 2, but searches by a random security's symbol instead of an account. The rows are
// again collected first and their details read afterwards.
bool CXact_Tran_TradeLookup_PostgreSQL::ExecuteFrame3()
{
    TPCE_Copy(m_szSymbol, Symbol(Random().GetRandomInt(1, Securities())));
    CStatement*& stmt = m_pFrameStmt[2];
    if (!Ensure(stmt, kFrameSQL[2], {KXC_PG_Text(m_szSymbol), KXC_PG_Text(m_szStartDate), KXC_PG_Text(m_szEndDate)},
                kPrepError[2]))
        return false;
    struct Row {
        long account;
        char exec[66], cash[2], dts[30], type[5];
        double price, qty;
        __int64 id;
    };
    std::vector<Row> rows;
    if (!RunRows(stmt, kExecError[2], kFetchError[2], kMaxTrades, [&rows](const CKXC_PG_Row& row) {
            // Value-initialized, so every field starts at zero before the columns are copied in.
            Row r = Row();
            r.account = static_cast<long>(row.Double(0));
            row.Copy(1, r.exec);
            row.Copy(2, r.cash);
            r.price = row.Double(3);
            r.qty = row.Double(4);
            row.Copy(5, r.dts);
            r.id = std::strtoll(row.Text(6), nullptr, 10);
            row.Copy(7, r.type);
            rows.push_back(r);
            return true;
        }))
        return false;
    for (const Row& r : rows) {
        if (Cancelled())
            return false;
        Count(131);
        Result(r.account, r.exec, r.cash, r.price, r.qty, r.id, r.type);
        m_nTradeID = static_cast<long>(r.id);
        if (!FetchOutput(std::strcmp(r.cash, "Y") == 0))
            return false;
    }
    return true;
}

// The innermost select takes the account's first trade on or after the start date, the middle one
// the holdings that trade touched, and the outer one the history rows of those holdings. If the
// account has no such trade, the comparison is with null, no row matches and the frame still
// succeeds. No trade details are read here.
bool CXact_Tran_TradeLookup_PostgreSQL::ExecuteFrame4()
{
    m_nAccountID = std::labs(RandomAccount());
    CStatement*& stmt = m_pFrameStmt[3];
    if (!Ensure(stmt, kFrameSQL[3], {KXC_PG_Long(m_nAccountID), KXC_PG_Text(m_szStartDate)}, kPrepError[3]))
        return false;
    return RunRows(stmt, kExecError[3], kFetchError[3], kMaxTrades, [this](const CKXC_PG_Row& row) {
        Count(32);
        Result(row.Double(0), row.Double(1), row.Double(2), row.Double(3));
        return true;
    });
}

// Reads the details of the trade in m_nTradeID, which the caller must have set. All three
// statements are set up even when bCash is false; the flag only decides whether the cash
// transaction is run.
bool CXact_Tran_TradeLookup_PostgreSQL::FetchOutput(bool bCash)
{
    if (!Ensure(m_pSettlement,
                "SELECT SE_AMT, SE_CASH_DUE_DATE, SE_CASH_TYPE From E_SETTLEMENT Where SE_T_ID = $1::bigint",
                {KXC_PG_Long(m_nTradeID)}, L"Could not prepare statement for TradeLookup output#1") ||
        !Ensure(m_pCashTransaction, "Select CT_AMT, CT_DTS, CT_NAME FROM E_CASH_TRANSACTION WHERE CT_T_ID = $1::bigint",
                {KXC_PG_Long(m_nTradeID)}, L"Could not prepare statement for TradeLookup output#2") ||
        !Ensure(m_pTradeHistory,
                "Select TH_DTS, TH_ST_ID FROM E_TRADE_HISTORY WHERE TH_T_ID = $1::bigint Order by TH_DTS limit 3",
                {KXC_PG_Long(m_nTradeID)}, L"Could not prepare statement for TradeLookup output#3"))
        return false;

    struct Detail {
        // Refers to the member pointer itself, so RunRows works on the same slot that Ensure
        // filled.
        CStatement*& stmt;
        const wchar_t* exec;
        const wchar_t* fetch;
        bool wanted;
    };
    // The position in this array selects the row limit and the columns in the loop below, so the
    // order must not change on its own.
    Detail details[] = {
        {m_pSettlement, L"Could not execute TradeLookup output#1", L"Could not fetch TradeLookup output#1", true},
        {m_pCashTransaction, L"Could not execute TradeLookup output#2", L"Could not fetch TradeLookup output#2", bCash},
        {m_pTradeHistory, L"Could not execute TradeLookup output#3", L"Could not fetch TradeLookup output#3", true},
    };
    for (int n = 0; n < 3; ++n) {
        Detail& d = details[n];
        if (!d.wanted)
            continue;
        // A trade's settlement and cash transaction are limited to one row, its history to three,
        // the same limit as in the SQL.
        const bool read = RunRows(d.stmt, d.exec, d.fetch, n == 2 ? 3 : 1, [this, n](const CKXC_PG_Row& row) {
            if (n == 0) {
                Count(79);
                Result(row.Double(0), row.Text(2));
            } else if (n == 1) {
                Count(139);
                Result(row.Double(0), row.Text(2));
            } else {
                Count(35);
                Result(row.Text(1));
            }
            return true;
        });
        if (!read)
            return false;
    }
    return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeLookup_PostgreSQL, CXact);
