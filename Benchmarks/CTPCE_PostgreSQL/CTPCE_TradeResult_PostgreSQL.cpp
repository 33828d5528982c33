/*
 * Books the result of a randomly chosen trade in PostgreSQL within one transaction. Execute reads
 * the trade, applies it to the account's position and holdings, works out tax and commission, then
 * records completion, settlement and, for cash trades, the balance. Values pass between frames
 * through output structs and the m_Frame2Input, m_Frame5Input and m_Frame6Input members, so the
 * frames must keep their order. The early frames wait for their answers; the last two are sent
 * together with the commit and read afterwards. PreIteration restarts the trade ids that Execute
 * draws from.
 */
#include "KXCoreStatics.h"

#include <algorithm>

#include "CDS_TPCE.h"
#include "CPostgreSQLDriver.h"
#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

// Trade-Result's ids come from its own streams, apart from Trade-Order's.
const int kStream = 1;

}  // namespace

CXact_Tran_TradeResult_PostgreSQL::CXact_Tran_TradeResult_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_TRADE_RESULT), m_nFrame1TradeID(0), m_Frame2Input(), m_Frame5Input(),
      m_Frame6Input()
{
}

BOOL CXact_Tran_TradeResult_PostgreSQL::PreBenchmark()
{
    // Seeded once the user is known, so that users price differently.
    m_rand.SetSeed(GetUserID());
    return CTPCE_Tran_Base_PostgreSQL::PreBenchmark();
}

// Restarts the id stream from the highest id found in the holding history and the settlements,
// both of which receive new ids from Execute. With maxima of 500 and 480 the stream restarts from
// 500.
BOOL CXact_Tran_TradeResult_PostgreSQL::PreIteration()
{
    const kxpg::Result max = Select(
        "Select Max(HH_T_ID) ,(select max(SE_T_ID) FROM E_SETTLEMENT) as SE_T_ID From "
        "E_HOLDING_HISTORY",
        {}, L"Error Execute TradeResult MAX(HH_T_ID) Statement.");
    if (!max)
        return FALSE;
    __int64 highest = 0;
    // Max over an empty table is null, which PQgetvalue returns as an empty string and strtoll
    // turns into 0, so empty tables need no case of their own.
    if (PQntuples(max.get()) > 0)
        for (int c = 0; c < 2; ++c)
            highest = std::max(highest, static_cast<__int64>(std::strtoll(PQgetvalue(max.get(), 0, c), nullptr, 10)));
    RestartTradeIDs(highest, kStream);
    return TRUE;
}

// Once the transaction is open, a failing frame leads to RollBack, so no part of the trade stays
// behind. A trade that does not exist is committed instead, as nothing has been changed by then.
BOOL CXact_Tran_TradeResult_PostgreSQL::Execute()
{
    Begin();
    m_Frame2Input = Frame2Input();
    m_Frame5Input = Frame5Input();
    m_Frame6Input = Frame6Input();
    if (!BeginTransaction())
        return End(FALSE);
    Start();
    const __int64 traded = RandomTradeID();
    m_nFrame1TradeID = static_cast<long>(traded);
    Frame1Output f1 = Frame1Output();
    if (!ExecuteFrame1(f1))
        return RollBack();
    // Frame 1 succeeded as a query but found no trade. This is checked before GenNewTradeID, so no
    // new id is used up.
    if (f1.status == -811) {
        KXString text;
        text.Format(L"TradeResult: trade %lld does not exist.", traded);
        Error(text);
        m_Transaction.Commit();
        return End(FALSE);
    }

    const __int64 newID = GenNewTradeID();
    // The LIFO choice comes from the generated trade with the new id, not from the T_LIFO that
    // frame 1 read. Account, symbol and quantity do come from frame 1.
    CETrade trade;
    trade.SetTradeID(newID, Scale());
    Frame2Input& f2 = m_Frame2Input;
    f2.acct_id = f1.acct_id;
    f2.hs_qty = f1.hs_qty;
    TPCE_Copy(f2.symbol, f1.symbol);
    f2.trade_price = TPCE_Cents(m_rand.UnifReal(20.0, 30.0));
    TPCE_Copy(f2.is_lifo, trade.GetIsLIFO() ? "1" : "0");
    f2.trade_id = newID;
    f2.trade_qty = f1.trade_qty;
    f2.type_is_sell[0] = f1.type_is_sell[0];
    Frame2Output out2 = Frame2Output();
    if (!ExecuteFrame2(out2))
        return RollBack();

    // The tax is recorded on the trade read in frame 1.
    double tax = 0;
    // Only a gain is taxed, and only for tax status 1 or 2. Both values start at 0 and change only
    // when frame 2 uses up holdings, so a trade that just opens a position skips frame 3.
    if ((out2.tax_status == 1 || out2.tax_status == 2) && out2.sell_value > out2.buy_value &&
        !ExecuteFrame3(out2, traded, tax))
        return RollBack();

    // Both keep these defaults if frame 4 finds no matching rows: no commission and an empty
    // security name.
    double commRate = 0;
    char securityName[71] = "";
    if (!ExecuteFrame4(out2.cust_id, f1, commRate, securityName))
        return RollBack();

    Frame5Input& f5 = m_Frame5Input;
    f5.broker_id = out2.broker_id;
    f5.trade_price = f2.trade_price;
    // The rate is a percentage: 0.5 on 100 shares at 25.00 gives 0.5 / 100 * 2500 = 12.50.
    f5.comm_amount = TPCE_Cents(commRate / 100.0 * (f1.trade_qty * f2.trade_price));
    f5.trade_id = static_cast<long>(newID);
    // Frames 5 and 6 and the commit go out together: nothing they answer is
    // needed before the next is sent.
    Ticket completed[3];
    if (!SendFrame5(completed))
        return RollBack();

    const double value = f1.trade_qty * f2.trade_price;
    // Signed from the account's side. With a value of 2500, a charge of 5 and a commission of
    // 12.50, a sale brings in 2482.50 and a purchase costs -2517.50.
    double amount =
        f1.type_is_sell[0] == '1' ? value - f1.charge - f5.comm_amount : -(value + f1.charge + f5.comm_amount);
    // Status 2 has its tax stored on the trade too, but only status 1 has it withheld here. A tax
    // of 30 turns 2482.50 into 2452.50.
    if (out2.tax_status == 1)
        amount -= tax;
    Frame6Input& f6 = m_Frame6Input;
    f6.acct_id = f1.acct_id;
    f6.se_amount = TPCE_Cents(amount);
    f6.trade_id = newID;
    f6.trade_qty = f1.trade_qty;
    TPCE_CopyTrimmed(f6.type_name, f1.type_name);
    TPCE_Copy(f6.trade_is_cash, f1.trade_is_cash);
    TPCE_CopyTrimmed(f6.s_name, securityName);
    SendFrame6();
    // Sent before any answer is read, so an error in frame 5 or 6 shows up only in the reads
    // below. PostgreSQL ends a failed transaction with a rollback even when told to commit, so
    // half of the work cannot be kept.
    m_Transaction.SendCommit();
    if (!ReadFrame5(completed) || !m_Transaction.ReadSent())
        return RollBack();
    return Commit();
}

// Reads the trade, its type and the account's position in the symbol. The left join keeps a trade
// whose account has no position, and the CASE gives it 0. False means that the statement failed; a
// missing trade returns true with status -811.
bool CXact_Tran_TradeResult_PostgreSQL::ExecuteFrame1(Frame1Output& out)
{
    if (!Ensure(m_pFrame1Stmt,
                "Select T.*, CASE WHEN HS_QTY IS NULL THEN 0 ELSE HS_QTY END AS HS_QTY From (Select T_CA_ID, T_TT_ID, "
                "T_S_SYMB, T_QTY, T_CHRG, T_LIFO, T_IS_CASH, TT_NAME, TT_IS_SELL, TT_IS_MRKT From E_TRADE, "
                "E_TRADE_TYPE  Where T_ID = $1::bigint And TT_ID = T_TT_ID) as T Left Join E_HOLDING_SUMMARY  On "
                "HS_S_SYMB = T_S_SYMB And HS_CA_ID = T_CA_ID",
                {KXC_PG_Long(m_nFrame1TradeID)}, L"Could not prepare statement for TreadResult Frame#1"))
        return false;
    bool found = false;
    if (!RunRows(m_pFrame1Stmt, L"Could not execute TradeResult Frame#1",
                 L"Could not retrieve data from TradeResult Frame#1", 1, [&](const CKXC_PG_Row& row) {
                     found = true;
                     out.acct_id = row.Long(0);
                     row.Copy(1, out.type_id);
                     TPCE_CopyTrimmed(out.symbol, row.Text(2));
                     out.trade_qty = row.Long(3);
                     out.charge = row.Double(4);
                     row.Copy(5, out.is_lifo);
                     row.Copy(6, out.trade_is_cash);
                     row.Copy(7, out.type_name);
                     row.Copy(8, out.type_is_sell);
                     row.Copy(9, out.type_is_market);
                     out.hs_qty = row.Long(10);
                     return true;
                 }))
        return false;
    if (!found) {
        out.status = -811;
        return true;
    }
    Count(61);
    Result(out.acct_id, out.type_id, out.symbol, out.trade_qty, out.charge, out.is_lifo, out.trade_is_cash,
           out.type_name, out.type_is_sell, out.type_is_market, out.hs_qty);
    return true;
}

// Brings the summary row to nAfter. ExecuteFrame2 reads a missing row as 0, so from 0 a row is
// inserted: 100 after buying 100, -100 after selling 100 short. in.hs_qty must therefore be the
// locked quantity, not the one from frame 1.
bool CXact_Tran_TradeResult_PostgreSQL::UpdateSummary(bool bSell, long nAfter)
{
    const Frame2Input& in = m_Frame2Input;
    const std::string account = TPCE_Num(in.acct_id);
    if (in.hs_qty == 0)
        return Change(
            "Insert Into E_HOLDING_SUMMARY (HS_CA_ID, HS_S_SYMB, HS_QTY) Values($1::bigint, $2::varchar, "
            "$3::bigint)",
            {account, in.symbol, TPCE_Num(nAfter)},
            bSell ? L"Could not add data into holding_summary TradeResult Frame#2"
                  : L"Could not Add data TradeResult Frame#2.1");
    // No update for a position that ends at 0: ExecuteFrame2 deletes its row after the holdings
    // are used up.
    if (nAfter == 0)
        return true;
    return Change(
        "UPDATE E_HOLDING_SUMMARY Set HS_QTY = $1::bigint Where HS_CA_ID = $2::bigint And HS_S_SYMB = "
        "$3::varchar",
        {TPCE_Num(nAfter), account, in.symbol},
        bSell ? L"Could not update holding_summary TradeResult Frame#2" : L"Could not Add data TradeResult Frame#2.2");
}

// Uses up holdings one by one until nNeed is covered or the list ends; what remains in nNeed
// becomes a new holding in ExecuteFrame2. Each one used gets a history row, then is deleted or
// reduced. If 120 are needed from holdings of 100 and 50, the first is logged as 100 to 0 and
// deleted, the second as 50 to 30 and updated.
bool CXact_Tran_TradeResult_PostgreSQL::TakeHoldings(bool bSell, __int64& nNeed, Frame2Output& out)
{
    const Frame2Input& in = m_Frame2Input;
    const std::string account = TPCE_Num(in.acct_id), newID = TPCE_Num(in.trade_id);
    // LIFO takes the newest holding first, otherwise the oldest. The order decides which holding
    // prices enter the buy and sell values, and through them the tax.
    const kxpg::Result holdings =
        Select(in.is_lifo[0] == '1' ? "Select H_T_ID, H_QTY, H_PRICE From E_HOLDING Where H_CA_ID = $1::bigint And "
                                      "H_S_SYMB = $2::varchar Order By H_DTS Desc"
                                    : "Select H_T_ID, H_QTY, H_PRICE From E_HOLDING Where H_CA_ID = $1::bigint And "
                                      "H_S_SYMB = $2::varchar Order By H_DTS Asc",
               {account, in.symbol},
               bSell ? L"Could not execute TradeResult Frame#2 hold_list" : L"Could not execute TradeResult Frame#2.3");
    if (!holdings)
        return false;
    const wchar_t* const failed =
        bSell ? L"Could not add date in TradeResult Frame#2" : L"Could not Add data TradeResult Frame#2.4";
    for (int r = 0; r < PQntuples(holdings.get()) && nNeed > 0; ++r) {
        if (Cancelled())
            return false;
        const std::string holding = PQgetvalue(holdings.get(), r, 0);
        const __int64 qty = std::strtoll(PQgetvalue(holdings.get(), r, 1), nullptr, 10);
        const double price = std::strtod(PQgetvalue(holdings.get(), r, 2), nullptr);
        const TPCE_HOLDING_TAKE take =
            TPCE_TakeHolding(bSell, nNeed, qty, price, in.trade_price, out.buy_value, out.sell_value);
        if (!Change("Insert Into E_HOLDING_HISTORY (HH_H_T_ID, HH_T_ID, HH_BEFORE_QTY, HH_AFTER_QTY) "
                    "Values($1::bigint, $2::bigint, $3::bigint, $4::bigint)",
                    {holding, newID, TPCE_Num(qty), TPCE_Num(take.nAfter)}, failed))
            return false;
        const bool changed = take.bClosed ? Change("Delete From E_HOLDING Where H_T_ID = $1::bigint", {holding}, failed)
                                          : Change("Update E_HOLDING Set H_QTY = $1::bigint Where H_T_ID = $2::bigint",
                                                   {TPCE_Num(take.nAfter), holding}, failed);
        if (!changed)
            return false;
        Count(0);
    }
    return true;
}

// Changes the summary first, then uses up holdings of the opposite direction and opens a new
// holding for the rest. With 50 held, selling 80 sets the summary to -30, closes the 50 and opens
// a holding of -30.
bool CXact_Tran_TradeResult_PostgreSQL::ExecuteFrame2(Frame2Output& out)
{
    const Frame2Input& in = m_Frame2Input;
    const std::string account = TPCE_Num(in.acct_id), newID = TPCE_Num(in.trade_id);
    const kxpg::Result owner = Select(
        "Select CA_B_ID, CA_C_ID, CA_TAX_ST From E_CUSTOMER_ACCOUNT Where CA_ID = "
        "$1::bigint",
        {account}, L"Could not Fetch TradeResult Frame#2.1");
    if (!owner)
        return false;
    if (PQntuples(owner.get()) > 0) {
        out.broker_id = std::strtol(PQgetvalue(owner.get(), 0, 0), nullptr, 10);
        out.cust_id = std::strtol(PQgetvalue(owner.get(), 0, 1), nullptr, 10);
        out.tax_status = std::strtol(PQgetvalue(owner.get(), 0, 2), nullptr, 10);
        Count(12);
    }

    // The position as it is now, locked until the end of the transaction:
    // another user may have changed it since frame 1 read it.
    const kxpg::Result position = Select(
        "Select HS_QTY From E_HOLDING_SUMMARY Where HS_CA_ID = $1::bigint And "
        "HS_S_SYMB = $2::varchar For Update",
        {account, in.symbol}, L"Could not Fetch TradeResult Frame#2.1");
    if (!position)
        return false;
    const char* current = TPCE_First(position);
    // Replaces the quantity from frame 1. Since in refers to the same struct, held and
    // UpdateSummary both work from this value.
    m_Frame2Input.hs_qty = current ? std::strtol(current, nullptr, 10) : 0;
    const bool sell = in.type_is_sell[0] == '1';
    const long held = in.hs_qty;
    const long after = sell ? held - in.trade_qty : held + in.trade_qty;
    if (!UpdateSummary(sell, after))
        return false;
    __int64 need = in.trade_qty;
    // A sell closes long holdings, a buy covers short ones.
    if ((sell ? held > 0 : held < 0) && !TakeHoldings(sell, need, out))
        return false;
    // This trade opens the new holding itself, hence its id in both history columns and a quantity
    // of 0 before it.
    if (need > 0) {
        const __int64 qty = sell ? -need : need;
        return Change(
                   "Insert Into E_HOLDING_HISTORY (HH_H_T_ID, HH_T_ID, HH_BEFORE_QTY, HH_AFTER_QTY) "
                   "Values($1::bigint, $1::bigint, 0, $2::bigint)",
                   {newID, TPCE_Num(qty)},
                   sell ? L"Could not Add data TradeResult Frame#2.2" : L"Could not Add data TradeResult Frame#2.5") &&
               Change(
                   "Insert Into E_HOLDING (H_T_ID, H_CA_ID, H_S_SYMB, H_DTS, H_PRICE, H_QTY) Values($1::bigint, "
                   "$2::bigint, $3::varchar, CURRENT_DATE, $4::float, $5::bigint)",
                   {newID, account, in.symbol, TPCE_Real(in.trade_price), TPCE_Num(qty)},
                   sell ? L"Could not Add data TradeResult Frame#2.2" : L"Could not Add data TradeResult Frame#2.5");
    }
    if (after == 0)
        return Change("Delete From E_HOLDING_SUMMARY Where HS_CA_ID = $1::bigint And HS_S_SYMB = $2::varchar",
                      {account, in.symbol},
                      sell ? L"Could not delete E_HOLDING_SUMMARY TradeResult Frame#2.2"
                           : L"Could not Add data TradeResult Frame#2.6");
    return true;
}

// Taxes the gain at the sum of the customer's rates and stores the tax on trade nTradeID. These
// rates are fractions, unlike the commission rate: a gain of 500 with rates adding up to 0.3 gives
// 150. Without a rate, tax stays 0 and the trade is not updated.
bool CXact_Tran_TradeResult_PostgreSQL::ExecuteFrame3(const Frame2Output& in, __int64 nTradeID, double& tax)
{
    const kxpg::Result rate = Select(
        "Select Sum(TX_RATE) From E_TAXRATE Where TX_ID In (Select CX_TX_ID From "
        "E_CUSTOMER_TAXRATE Where CX_C_ID = $1::bigint)",
        {TPCE_Num(in.cust_id)}, L"Could not fetch TradeResult Frame#3.1");
    if (!rate)
        return false;
    const char* sum = TPCE_First(rate);
    if (!sum)
        return true;
    Count(0);
    tax = TPCE_Cents((in.sell_value - in.buy_value) * std::strtod(sum, nullptr));
    return Change("Update E_TRADE Set T_TAX = $1::float Where T_ID = $2::bigint", {TPCE_Real(tax), TPCE_Num(nTradeID)},
                  L"Could not execute TradeResult Frame#3.2");
}

// Looks up the security first, because its exchange is one of the keys to the commission rate,
// along with customer tier, trade type and a quantity range that includes the trade's. A missing
// row in either query leaves the caller's defaults and still returns true.
bool CXact_Tran_TradeResult_PostgreSQL::ExecuteFrame4(long nCustomer, const Frame1Output& trade, double& commRate,
                                                      char (&s_name)[71])
{
    const kxpg::Result security = Select("Select S_EX_ID, S_NAME From E_SECURITY Where S_SYMB = $1::varchar",
                                         {trade.symbol}, L"Could not fetch TradeResult Frame#4.1");
    if (!security)
        return false;
    if (PQntuples(security.get()) == 0)
        return true;
    char exchange[7];
    TPCE_CopyTrimmed(exchange, PQgetvalue(security.get(), 0, 0));
    TPCE_Copy(s_name, PQgetvalue(security.get(), 0, 1));
    Count(0);
    const kxpg::Result rate = Select(
        "Select CR_RATE From E_CUSTOMER, E_COMMISSION_RATE Where C_ID = $1::bigint And CR_C_TIER = C_TIER And "
        "CR_TT_ID = $2::varchar And CR_EX_ID = $3::varchar And CR_FROM_QTY <= $4::bigint And CR_TO_QTY >= "
        "$4::bigint limit 1",
        {TPCE_Num(nCustomer), trade.type_id, exchange, TPCE_Num(trade.trade_qty)},
        L"Could not execute TradeResult Frame#4.2");
    if (!rate)
        return false;
    if (const char* value = TPCE_First(rate)) {
        commRate = std::strtod(value, nullptr);
        Count(0);
    }
    return true;
}

namespace {

const wchar_t* const kFrame5Failed[3] = {L"Could not execute statement for TradeResult Frame#5.1",
                                         L"Could not execute statement for TradeResult Frame#5.2",
                                         L"Could not execute statement for TradeResult Frame#5.3"};

}  // namespace

// Sends the trade's completion, its history row and the broker's totals without waiting for
// answers. All three statements are prepared before the first is sent, so a failed prepare leaves
// none of them under way. The tickets must go to ReadFrame5.
bool CXact_Tran_TradeResult_PostgreSQL::SendFrame5(Ticket (&sent)[3])
{
    Frame5Input& in = m_Frame5Input;
    if (!Ensure(m_pFrame5Stmt[0],
                "Update E_TRADE Set T_COMM = $1::float, T_DTS = CURRENT_DATE, T_ST_ID = 'CMPT', T_TRADE_PRICE = "
                "$2::float Where T_ID = $3::bigint",
                {KXC_PG_Double(in.comm_amount), KXC_PG_Double(in.trade_price), KXC_PG_Long(in.trade_id)},
                L"Could not Prepare TradeResult Frame #5.1") ||
        !Ensure(m_pFrame5Stmt[1],
                "Insert Into E_TRADE_HISTORY(TH_T_ID, TH_DTS, TH_ST_ID) Values($1::bigint, CURRENT_DATE, 'CMPT')",
                {KXC_PG_Long(in.trade_id)}, L"Could not Prepare TradeResult Frame #5.2") ||
        !Ensure(m_pFrame5Stmt[2],
                "Update E_BROKER Set B_COMM_TOTAL = B_COMM_TOTAL + $1::float, B_NUM_TRADES = B_NUM_TRADES + 1 Where "
                "B_ID = $2::int",
                {KXC_PG_Double(in.comm_amount), KXC_PG_Long(in.broker_id)},
                L"Could not Prepare TradeResult Frame #5.3"))
        return false;
    for (int n = 0; n < 3; ++n)
        sent[n] = m_Transaction.Send(m_pFrame5Stmt[n], kFrame5Failed[n]);
    return true;
}

// Reads the answers in the order of sending and adds the rows they changed to m_nRows. The first
// failure ends the loop and makes Execute roll back.
bool CXact_Tran_TradeResult_PostgreSQL::ReadFrame5(const Ticket (&sent)[3])
{
    for (Ticket ticket : sent) {
        kxpg::Result result;
        if (!m_Transaction.Read(ticket, &result))
            return false;
        m_nRows += CStatement::GetAffectRowCount(result.get());
    }
    return true;
}

// Every trade gets a settlement; only a cash trade also moves the balance and gets a cash
// transaction. The amount is already signed, so adding it is right for both directions: 10000 plus
// -2517.50 leaves 7482.50. The tickets are not kept, so Execute learns of failures through
// ReadSent.
void CXact_Tran_TradeResult_PostgreSQL::SendFrame6()
{
    const Frame6Input& in = m_Frame6Input;
    const bool cash = in.trade_is_cash[0] == 'Y';
    const std::string id = TPCE_Num(in.trade_id), amount = TPCE_Real(in.se_amount);
    const wchar_t* const failed = L"Could not send TradeResult Frame#6";
    m_Transaction.Send(
        "Insert Into E_SETTLEMENT(SE_T_ID, SE_CASH_TYPE, SE_CASH_DUE_DATE, SE_AMT) Values($1::bigint, "
        "$2::varchar, CURRENT_DATE, $3::float)",
        {id, cash ? "Cash Account" : "Margin", amount}, failed);
    if (!cash)
        return;
    char name[101];
    // Gives, for instance, "Limit Buy 100 shares of ABC", cut off at 100 characters. Frame 3 of
    // Trade-Update searches this name for " shares of ", so the wording has to agree.
    std::snprintf(name, sizeof name, "%s %ld shares of %s", in.type_name, in.trade_qty, in.s_name);
    m_Transaction.Send("Update E_CUSTOMER_ACCOUNT Set CA_BAL = CA_BAL + $1::float Where CA_ID = $2::bigint",
                       {amount, TPCE_Num(in.acct_id)}, failed);
    m_Transaction.Send(
        "Insert Into E_CASH_TRANSACTION(CT_DTS, CT_T_ID, CT_AMT, CT_NAME) Values(CURRENT_DATE, "
        "$1::bigint, $2::float, $3::varchar)",
        {id, amount, name}, failed);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeResult_PostgreSQL, CXact);
