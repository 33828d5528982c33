/*
 * Enters one new trade order in a single database transaction, in four steps. Frame 1 reads the
 * account with its customer and broker, frame 2 checks the executor's permission unless the
 * executor is the customer, frame 3 prices the order and works out tax, commission and assets, and
 * frame 4 inserts the trade. Execute carries each frame's output into the input of the next, and a
 * frame that fails rolls the transaction back. PreIteration has to run before Execute, as it makes
 * new trade ids continue after the largest one stored.
 */
#include "KXCoreStatics.h"

#include "CDS_TPCE.h"
#include "CPostgreSQLDriver.h"
#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

// Trade-Order's ids come from its own streams, apart from Trade-Result's.
const int kStream = 0;

}  // namespace

CXact_Tran_TradeOrder_PostgreSQL::CXact_Tran_TradeOrder_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_TRADE_ORDER), m_nFrame1AcctID(0), m_Frame2Input(), m_Frame3Input(),
      m_Frame4Input()
{
}

// m_rand supplies the requested prices in Execute. A fixed seed, set before the base class does
// its own preparation, starts that sequence at the same point for each benchmark.
BOOL CXact_Tran_TradeOrder_PostgreSQL::PreBenchmark()
{
    m_rand.SetSeed(490);
    return CTPCE_Tran_Base_PostgreSQL::PreBenchmark();
}

// Only frames 1 and 2 use prepared statements; frames 3 and 4 send their SQL as text. The
// parameters are member fields, which Execute fills in before it runs the statement concerned.
BOOL CXact_Tran_TradeOrder_PostgreSQL::PrepareStatements()
{
    return Prepare(m_hFrame1Stmt,
                   "SELECT CA_NAME, CA_B_ID, CA_C_ID, CA_TAX_ST, C_F_NAME, C_L_NAME, C_TIER, C_TAX_ID, B_NAME FROM "
                   "E_CUSTOMER_ACCOUNT, E_CUSTOMER, E_BROKER  Where C_ID = CA_C_ID And  CA_B_ID = B_ID And CA_ID = "
                   "$1::int",
                   {KXC_PG_Long(m_nFrame1AcctID)}, L"TradeOrder: Statement 1 Prep") &&
           Prepare(m_hFrame2Stmt,
                   "Select AP_ACL From E_ACCOUNT_PERMISSION Where AP_CA_ID = $1::int And AP_F_NAME = $2::varchar And "
                   "AP_L_NAME = $3::varchar And AP_TAX_ID = $4::varchar",
                   {KXC_PG_Long(m_Frame2Input.acct_id), KXC_PG_Text(m_Frame2Input.exec_f_name),
                    KXC_PG_Text(m_Frame2Input.exec_l_name), KXC_PG_Text(m_Frame2Input.exec_tax_id)},
                   L"TradeOrder: Statement 2 Prep");
}

// Restarts the trade ids above the largest T_ID in the table, so that the ids of this iteration do
// not collide with stored trades. A failed query stops the iteration here.
BOOL CXact_Tran_TradeOrder_PostgreSQL::PreIteration()
{
    const kxpg::Result max = Select("Select Max(T_ID) From E_TRADE", {}, L"Error getting max(t_id) from E_TRADE.");
    if (!max)
        return FALSE;
    // Max over an empty table is null. The empty text then parses as 0, and the ids start from
    // there.
    const char* value = TPCE_First(max);
    RestartTradeIDs(static_cast<__int64>(std::strtod(value ? value : "", nullptr)), kStream);
    return TRUE;
}

// Everything about the order that is not drawn at random follows from its new trade id, through
// CETrade. The frames run strictly in order, because each needs values the one before has read.
BOOL CXact_Tran_TradeOrder_PostgreSQL::Execute()
{
    Begin();
    // The inputs are members and would otherwise keep the previous order's values. ReadSecurity
    // relies on this, since an empty symbol tells it to search by company name.
    m_Frame2Input = Frame2Input();
    m_Frame3Input = Frame3Input();
    m_Frame4Input = Frame4Input();
    const __int64 tradeID = GenNewTradeID();
    CETrade trade;
    // The getters used from here on describe this id, so the call has to come before the first of
    // them.
    trade.SetTradeID(tradeID, Scale());
    const long account = trade.GetCAID();
    // The parameter of frame 1's statement, so it must be set before ExecuteFrame1.
    m_nFrame1AcctID = account;
    // Without an open transaction there is nothing to undo, hence End here and RollBack after each
    // later failure.
    if (!BeginTransaction())
        return End(FALSE);
    Start();
    Frame1Output f1 = Frame1Output();
    if (!ExecuteFrame1(f1))
        return RollBack();

    // Filled before the ownership test, because these fields are both what the test compares and
    // the parameters of frame 2's statement.
    Frame2Input& f2 = m_Frame2Input;
    TPCE_Copy(f2.exec_f_name, trade.GetCustomerFirstName());
    TPCE_Copy(f2.exec_l_name, trade.GetCustomerLastName());
    TPCE_Copy(f2.exec_tax_id, trade.GetTaxID());
    f2.acct_id = account;
    // The executor owns the account: no permission to look up.
    char owner[3][31];
    // Trimmed because strcmp would take a padding blank for a difference, as in "Ann  " against
    // "Ann". Each buffer has room for 30 characters and the terminator.
    TPCE_CopyTrimmed(owner[0], f1.cust_f_name);
    TPCE_CopyTrimmed(owner[1], f1.cust_l_name);
    TPCE_CopyTrimmed(owner[2], f1.tax_id);
    // First name, last name and tax id must all match; one difference is enough to make the
    // permission lookup necessary.
    const bool owns = std::strcmp(owner[0], f2.exec_f_name) == 0 && std::strcmp(owner[1], f2.exec_l_name) == 0 &&
                      std::strcmp(owner[2], f2.exec_tax_id) == 0;
    int permission = 0;
    if (!owns && !ExecuteFrame2(permission))
        return RollBack();

    Frame3Input& f3 = m_Frame3Input;
    f3.acct_id = account;
    f3.cust_id = f1.cust_id;
    f3.cust_tier = f1.cust_tier;
    f3.tax_status = f1.tax_status;
    f3.is_lifo = trade.GetIsLIFO() ? 1 : 0;
    // Draws 41 to 100, 60% of the orders, name the security by symbol. The other 40% give issue
    // and company name and leave the symbol empty for ReadSecurity to fill in.
    if (Random().GetRandomInt(1, 100) > 40) {
        TPCE_Copy(f3.symbol, trade.GetSymb());
    } else {
        TPCE_Copy(f3.issue, "COMMON");
        TPCE_Copy(f3.co_name, "ABC Corporation");
    }
    // Draws 1 to 8 make 8% of the orders margin orders.
    f3.type_is_margin = Random().GetRandomInt(1, 100) <= 8 ? 1 : 0;
    f3.trade_qty = trade.GetQty();
    TPCE_Copy(f3.trade_type, trade.GetTradeType());
    // Starts out zeroed, so a rate or charge that frame 3 does not find counts as 0 in the amounts
    // below.
    Frame3Output out3 = Frame3Output();
    if (!ExecuteFrame3(out3))
        return RollBack();

    const double price = TPCE_Cents(m_rand.UnifReal(20.0, 30.0));
    Frame4Input& f4 = m_Frame4Input;
    f4.trade_id = tradeID;
    f4.acct_id = account;
    f4.broker_id = f1.broker_id;
    f4.requested_price = price;
    // The rate is a percentage: 100 shares at 24.00 with a rate of 0.25 give 100 * 0.0025 * 24 =
    // 6.00.
    f4.comm_amount = trade.GetQty() * (out3.comm_rate / 100.0) * price;
    f4.charge_amount = out3.charge_amount;
    // An order is either on margin or in cash, so this is the opposite of the margin flag.
    TPCE_Copy(f4.is_cash, f3.type_is_margin ? "N" : "Y");
    f4.trade_qty = trade.GetQty();
    // Copies one character; the terminator after it comes from the reset at the top of Execute.
    f4.type_is_market[0] = out3.type_is_market[0];
    TPCE_Copy(f4.is_lifo, trade.GetIsLIFO() ? "Y" : "N");
    TPCE_Copy(f4.status_id, out3.status_id);
    TPCE_Copy(f4.trade_type_id, trade.GetTradeType());
    // The security frame 3 valued, however it was named.
    TPCE_Copy(f4.symbol, f3.symbol);
    // snprintf cuts a name that is too long for the field and still terminates it.
    std::snprintf(f4.exec_name, sizeof f4.exec_name, "%s %s", f2.exec_f_name, f2.exec_l_name);
    if (!ExecuteFrame4())
        return RollBack();
    // One order in a hundred on average is undone on purpose, after all its inserts have been
    // made. The TRUE sets this rollback apart from those that follow a failure.
    if (Random().GetRandomInt(1, 100) <= 1)
        return RollBack(TRUE);
    return Commit();
}

// Returns false only when the statement or its read fails. An account that is not found is
// reported through out.status and leaves the other fields as they were.
bool CXact_Tran_TradeOrder_PostgreSQL::ExecuteFrame1(Frame1Output& out)
{
    if (!Run(m_hFrame1Stmt, L"Failed execute TradeOrder Frame#1"))
        return false;
    bool found = false;
    const Read read = ReadRows(*m_hFrame1Stmt, 1, L"Could not fetch TradeOrder Frame#1", [&](const CKXC_PG_Row& row) {
        found = true;
        row.Copy(0, out.acct_name);
        out.broker_id = row.Long(1);
        out.cust_id = row.Long(2);
        out.tax_status = row.Long(3);
        row.Copy(4, out.cust_f_name);
        row.Copy(5, out.cust_l_name);
        out.cust_tier = row.Long(6);
        row.Copy(7, out.tax_id);
        row.Copy(8, out.broker_name);
        return true;
    });
    if (read != READ_END)
        return false;
    if (!found) {
        out.status = -711;
        return true;
    }
    // Counted once the read has ended, so a failed read or a missing account adds nothing.
    m_nRows += 1;
    m_nBytes += 267;
    Result(out.acct_name, out.broker_id, out.cust_id, out.tax_status, out.cust_f_name, out.cust_l_name, out.cust_tier,
           out.tax_id, out.broker_name);
    return true;
}

// Like frame 1, it keeps failure and absence apart: false means the statement or its read failed,
// while a missing permission only sets status.
bool CXact_Tran_TradeOrder_PostgreSQL::ExecuteFrame2(int& status)
{
    if (!Run(m_hFrame2Stmt, L"TradeOrder Statement m_hFrame2Stmt Exec fail"))
        return false;
    bool found = false;
    // The row's content is not looked at; that there is one is the answer.
    if (ReadRows(*m_hFrame2Stmt, 1, L"Counld not Fetch TradeOrder Frame#2", [&found](const CKXC_PG_Row&) {
            found = true;
            return true;
        }) != READ_END)
        return false;
    if (found)
        Count(6);
    else
        status = -721;
    return true;
}

// Finds the security by symbol or by company name and issue, and fills in whichever of symbol and
// company name the order lacked. Later queries and frame 4 can then use the symbol in both cases.
// Finding no security fails the frame.
bool CXact_Tran_TradeOrder_PostgreSQL::ReadSecurity(Frame3Output& out)
{
    Frame3Input& in = m_Frame3Input;
    const bool bySymbol = in.symbol[0] != '\0';
    const kxpg::Result security =
        bySymbol ? Select(
                       "Select S_CO_ID, S_EX_ID, S_NAME, CO_NAME From E_SECURITY, E_COMPANY Where S_SYMB = "
                       "$1::varchar And CO_ID = S_CO_ID",
                       {in.symbol}, L"Could not execute statment TradeOrder Frame#3")
                 : Select(
                       "Select CO_ID, S_EX_ID, S_NAME, S_SYMB From E_SECURITY, E_COMPANY Where CO_NAME = "
                       "$1::varchar And S_CO_ID = CO_ID and S_ISSUE = $2::varchar",
                       {in.co_name, in.issue}, L"Could not execute statment TradeOrder Frame#3");
    if (!security)
        return false;
    if (PQntuples(security.get()) == 0) {
        m_pPG->HandleWarningMsg(L"Could not fetch statment TradeOrder Frame#3", FALSE);
        return false;
    }
    // Trimmed because it is used as a parameter in the commission query of ExecuteFrame3.
    TPCE_CopyTrimmed(out.ex_id, PQgetvalue(security.get(), 0, 1));
    TPCE_Copy(out.s_name, PQgetvalue(security.get(), 0, 2));
    // The two queries differ in their fourth column: the first returns the company name, the
    // second the symbol. The value goes into the input member, not into out.
    if (bySymbol)
        TPCE_Copy(in.co_name, PQgetvalue(security.get(), 0, 3));
    else
        TPCE_CopyTrimmed(in.symbol, PQgetvalue(security.get(), 0, 3));
    Count(102);
    return true;
}

// Values the holdings that this order would close. That is the case for a sale from a positive
// position or a purchase against a negative one; with a holding of 500, a sale reads the holdings
// and a purchase returns at once with both values unchanged.
bool CXact_Tran_TradeOrder_PostgreSQL::ValueHoldings(long nHolding, Frame3Output& out)
{
    Frame3Input& in = m_Frame3Input;
    const bool sell = std::strcmp(out.type_is_sell, "1") == 0;
    if (!((sell && nHolding > 0) || (!sell && nHolding < 0)))
        return true;
    // Last in, first out takes the newest holdings first, otherwise the oldest go first. The order
    // of the rows decides which purchase prices enter the gain.
    const kxpg::Result holdings = Select(
        in.is_lifo ? "Select H_QTY, H_PRICE From E_HOLDING Where H_CA_ID = $1::bigint And H_S_SYMB = "
                     "$2::varchar Order By H_DTS Desc "
                   : "Select H_QTY, H_PRICE From E_HOLDING Where H_CA_ID = $1::bigint And H_S_SYMB = "
                     "$2::varchar Order By H_DTS Asc ",
        {TPCE_Num(in.acct_id), in.symbol},
        sell ? L"Could not execute TradeOrder Frame#3(E_HOLDING)" : L"Could not execute TradeOrder Frame#3(is_buy)");
    if (!holdings)
        return false;
    // The quantity still to be matched. The loop ends when none is left or the holdings run out,
    // as when an order for 800 meets holdings of 500 in all.
    __int64 need = in.trade_qty;
    for (int r = 0; r < PQntuples(holdings.get()) && need > 0; ++r) {
        if (Cancelled())
            return false;
        const __int64 qty = std::strtol(PQgetvalue(holdings.get(), r, 0), nullptr, 10);
        const double price = std::strtod(PQgetvalue(holdings.get(), r, 1), nullptr);
        Count(16);
        TPCE_TakeHolding(sell, need, qty, price, in.request_price, out.buy_value, out.sell_value);
    }
    return true;
}

// Gathers what the order costs and is worth. ReadSecurity must come first, as it supplies the
// symbol and the exchange id for the queries after it. Queries that do not depend on each other
// are sent in groups, and each group's results are read before the next step uses them.
bool CXact_Tran_TradeOrder_PostgreSQL::ExecuteFrame3(Frame3Output& out)
{
    Frame3Input& in = m_Frame3Input;
    if (!ReadSecurity(out))
        return false;

    // The price, the trade type and the position, sent together.
    const wchar_t* const failed = L"Could not execute TradeOrder Frame#3";
    kxpg::Result last, type, summary;
    // Each entry names the place for its result. None needs another's answer, so the three can go
    // in one call.
    if (!m_Transaction.RunTogether(
            {{"Select LT_PRICE FROM E_LAST_TRADE Where LT_S_SYMB = $1::varchar", {in.symbol}, failed, &last},
             {"Select TT_IS_MRKT, TT_IS_SELL From E_TRADE_TYPE Where TT_ID = $1::varchar", {in.trade_type}, failed,
              &type},
             {"Select CASE WHEN HS_QTY IS NULL THEN 0 ELSE HS_QTY END From E_HOLDING_SUMMARY Where "
              "HS_CA_ID = $1::bigint And HS_S_SYMB = $2::varchar",
              {TPCE_Num(in.acct_id), in.symbol}, failed, &summary}}))
        return false;
    // A missing price leaves market_price at 0.
    if (const char* price = TPCE_First(last)) {
        out.market_price = std::strtod(price, nullptr);
        Count(8);
    }
    // With no such trade type both flags stay empty, and the order is then handled as a limit
    // purchase.
    if (TPCE_First(type)) {
        TPCE_Copy(out.type_is_market, PQgetvalue(type.get(), 0, 0));
        TPCE_Copy(out.type_is_sell, PQgetvalue(type.get(), 0, 1));
        Count(4);
    }
    // No summary row means no position, and a holding of 0 makes ValueHoldings return without a
    // query.
    long holding = 0;
    if (const char* qty = TPCE_First(summary)) {
        holding = std::strtol(qty, nullptr, 10);
        Count(0);
    }
    if (Cancelled())
        return false;
    // Has to happen before ValueHoldings, which values the holdings at request_price: a market
    // order is valued at the last trade price.
    if (std::strcmp(out.type_is_market, "1") == 0)
        in.request_price = out.market_price;
    if (!ValueHoldings(holding, out))
        return false;

    out.tax_amount = 0;
    // Tax is due only on a gain, and only for tax status 1 or 2. With 2000 bought, 2500 sold and
    // rates that add up to 0.30, it comes to 500 * 0.30 = 150.
    if (out.sell_value > out.buy_value && (in.tax_status == 1 || in.tax_status == 2)) {
        const kxpg::Result rate = Select(
            "Select Sum(TX_RATE) From E_TAXRATE Where TX_ID In (Select CX_TX_ID From "
            "E_CUSTOMER_TAXRATE Where CX_C_ID = $1::bigint)",
            {TPCE_Num(in.cust_id)}, L"Could not execute TradeOrder Frame#3(tax_amount)");
        if (!rate)
            return false;
        // Sum over no rates is null; the empty text then makes the rate, and so the tax, 0.
        const char* sum = TPCE_First(rate);
        out.tax_amount = (out.sell_value - out.buy_value) * std::strtod(sum ? sum : "", nullptr);
    }

    kxpg::Result comm, charge;
    // The commission depends on the customer's tier, the trade type, the exchange and the quantity
    // band that contains the order, both ends included. The charge depends on tier and type alone.
    if (!m_Transaction.RunTogether(
            {{"Select CR_RATE From E_COMMISSION_RATE Where CR_C_TIER = $1::int And CR_TT_ID = $2::varchar And "
              "CR_EX_ID = $3::varchar And CR_FROM_QTY <= $4::int And CR_TO_QTY >= $4::int",
              {TPCE_Num(in.cust_tier), in.trade_type, out.ex_id, TPCE_Num(in.trade_qty)}, failed, &comm},
             {"Select CH_CHRG From E_CHARGE Where CH_C_TIER = $1::int And CH_TT_ID = $2::varchar",
              {TPCE_Num(in.cust_tier), in.trade_type}, failed, &charge}}))
        return false;
    if (const char* rate = TPCE_First(comm)) {
        out.comm_rate = std::strtod(rate, nullptr);
        Count(0);
    }
    if (const char* amount = TPCE_First(charge)) {
        out.charge_amount = std::strtod(amount, nullptr);
        Count(0);
    }

    // Only a margin order needs the customer's assets: the cash balance plus each holding at its
    // last price. A balance of 1000 and 50 shares at 20 give 2000.
    if (in.type_is_margin == 1) {
        kxpg::Result balance, assets;
        if (!m_Transaction.RunTogether(
                {{"Select CA_BAL From E_CUSTOMER_ACCOUNT Where CA_ID = $1::bigint", {TPCE_Num(in.acct_id)}, failed,
                  &balance},
                 {"Select Sum(HS_QTY * LT_PRICE) From E_HOLDING_SUMMARY, E_LAST_TRADE Where HS_CA_ID = "
                  "$1::bigint and LT_S_SYMB = HS_S_SYMB",
                  {TPCE_Num(in.acct_id)}, failed, &assets}}))
            return false;
        double cash = 0;
        if (const char* value = TPCE_First(balance)) {
            cash = std::strtod(value, nullptr);
            Count(0);
        }
        const char* held = TPCE_First(assets);
        // The sum is null for an account without holdings, in which case the cash alone counts.
        out.cust_assets = cash + (held ? std::strtod(held, nullptr) : 0.0);
        if (held)
            Count(0);
    }
    // A market order is submitted at once, while a limit order stays pending. Execute passes the
    // status to frame 4, which stores it in both the trade and its history.
    TPCE_Copy(out.status_id, std::strcmp(out.type_is_market, "1") == 0 ? "SBMT" : "PNDG");
    return true;
}

// The trade, its history and (for a limit order) its request, sent
// together.
bool CXact_Tran_TradeOrder_PostgreSQL::ExecuteFrame4()
{
    const Frame4Input& in = m_Frame4Input;
    const std::string id = TPCE_Num(in.trade_id);
    const bool market = std::strcmp(in.type_is_market, "1") == 0;
    kxpg::Result history;
    // The trade comes first because the rows after it refer to its id. T_TRADE_PRICE is entered as
    // null and the tax as 0, whatever frame 3 calculated.
    std::vector<KXC_PG_TEXT> texts = {
        {"Insert Into E_TRADE (T_ID, T_DTS, T_ST_ID, T_TT_ID, T_IS_CASH, T_S_SYMB, T_QTY, T_BID_PRICE, "
         "T_CA_ID, T_EXEC_NAME, T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO)Values($1::bigint, Current_Date, "
         "$2::varchar, $3::varchar, $4::varchar, $5::varchar, $6::bigint, $7::float, $8::bigint, $9::varchar, "
         "NULL, $10::float, $11::float, 0, $12::varchar)",
         {id, in.status_id, in.trade_type_id, in.is_cash, in.symbol, TPCE_Num(in.trade_qty),
          TPCE_Real(in.requested_price), TPCE_Num(in.acct_id), in.exec_name, TPCE_Real(in.charge_amount),
          TPCE_Real(in.comm_amount), in.is_lifo},
         L"Could not execute TradeOrder frame4StmtResult",
         nullptr},
        {"Insert Into E_TRADE_HISTORY (TH_T_ID, TH_DTS, TH_ST_ID) Values($1::bigint, Current_Date, "
         "$2::varchar)",
         {id, in.status_id},
         L"Could not execute TradeOrder frame4StmtResult",
         &history}};
    // Only a limit order gets a request row, with the price it asks for and the broker.
    if (!market)
        texts.push_back({"Insert Into E_TRADE_REQUEST(TR_T_ID, TR_TT_ID, TR_S_SYMB, TR_QTY, TR_BID_PRICE, TR_B_ID)"
                         "Values($1::bigint, $2::varchar, $3::varchar, $4::bigint, $5::float, $6::bigint)",
                         {id, in.trade_type_id, in.symbol, TPCE_Num(in.trade_qty), TPCE_Real(in.requested_price),
                          TPCE_Num(in.broker_id)},
                         L"Could not execute TradeOrder frame4StmtResult_1",
                         nullptr});
    // If this fails, Execute rolls back, so no part of the order remains.
    if (!m_Transaction.RunTogether(texts))
        return false;
    // Only the history insert keeps its result, so its row alone is added to the count, however
    // many inserts were sent.
    m_nRows += CStatement::GetAffectRowCount(history.get());
    return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeOrder_PostgreSQL, CXact);
