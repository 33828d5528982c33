/*
 * Reads the 50 latest trades of a random account, then the names of its customer and broker.
 * Execute picks the account and ExecuteFrame1 runs both statements for it, handing each row to
 * Result. Nothing is changed in the database.
 */
#include "KXCoreStatics.h"

#include "CTPCE_Transactions_PostgreSQL.h"

CXact_Tran_TradeStatus_PostgreSQL::CXact_Tran_TradeStatus_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_TRADE_STATUS), m_nAccountID(0)
{
}

// The account has to be set before ExecuteFrame1, whose two statements take it from m_nAccountID.
BOOL CXact_Tran_TradeStatus_PostgreSQL::Execute()
{
    m_nAccountID = std::labs(RandomAccount());
    Begin();
    Start();
    return End(ExecuteFrame1());
}

// Both statements are prepared before either runs. An account without trades is no failure: the
// first query then yields no rows and the names are still read.
bool CXact_Tran_TradeStatus_PostgreSQL::ExecuteFrame1()
{
    if (!Ensure(m_pFrameStmt1,
                "Select T_ID, T_DTS, ST_NAME, TT_NAME, T_S_SYMB, T_QTY, T_EXEC_NAME, T_CHRG, S_NAME, EX_NAME  From "
                "E_TRADE, E_STATUS_TYPE, E_TRADE_TYPE, E_SECURITY, E_EXCHANGE Where T_CA_ID = $1::int And  ST_ID = "
                "T_ST_ID And TT_ID = T_TT_ID And S_SYMB = T_S_SYMB And EX_ID = S_EX_ID  Order By T_DTS Desc Limit 50",
                {KXC_PG_Long(m_nAccountID)}, L"Could not prepare statement #1 for TradeStatus") ||
        !Ensure(m_pFrameStmt2,
                " Select C_L_NAME, C_F_NAME, B_NAME From E_CUSTOMER_ACCOUNT, E_CUSTOMER, E_BROKER  Where CA_ID = "
                "$1::int And C_ID = CA_C_ID And B_ID = CA_B_ID",
                {KXC_PG_Long(m_nAccountID)}, L"Could not prepare statement #2 for TradeStatus"))
        return false;

    const bool trades =
        RunRows(m_pFrameStmt1, L"Could not execute TradeStatus Statement #1", L"Could not fetch TradeStatus #1", 0,
                [this](const CKXC_PG_Row& row) {
                    if (Cancelled())
                        return false;
                    Count(344);
                    Result(std::strtoll(row.Text(0), nullptr, 10), row.Text(2), row.Text(3), row.Text(4), row.Long(5),
                           row.Text(6), row.Double(7), row.Text(8), row.Text(9));
                    return true;
                });
    if (!trades)
        return false;
    return RunRows(m_pFrameStmt2, L"Could not execute TradeStatus Statement #2", L"Could not fetch TradeStatus #2", 0,
                   [this](const CKXC_PG_Row& row) {
                       if (Cancelled())
                           return false;
                       Count(163);
                       // Selected with the last name first but reported with the first name first,
                       // hence the swapped indexes.
                       Result(row.Text(1), row.Text(0), row.Text(2));
                       return true;
                   });
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeStatus_PostgreSQL, CXact);
