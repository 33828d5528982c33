/*
 * Counts the distinct items in the last 20 orders of a district whose stock is below a threshold,
 * with two statements in one transaction. The count needs the order number that the first
 * statement returns, so Execute reads that result before it sends the second, with COMMIT right
 * behind. The inputs and the order number reach the server through the members bound in
 * PrepareStatements.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

CXact_Tran_Stock_Level_PostgreSQL::CXact_Tran_Stock_Level_PostgreSQL()
    : CTPCC_Tran_Base_PostgreSQL(4), m_lW_ID(0),
      m_lD_ID(0), m_lThreshold(0), m_lD_Next_O_ID(0), m_lLow_Stock(0)
{
}

BOOL CXact_Tran_Stock_Level_PostgreSQL::PrepareStatements()
{
    // For a next order number of 3001 the range is 2981 to 3000; the number is bound twice, as $3
    // and $4.
    return Prepare(hstmt1,
                   "SELECT d_next_o_id "
                   "FROM C_District "
                   "WHERE d_w_id = $1::int "
                   "AND d_id = $2::int ",
                   {KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lD_ID)}, L"Stock_Level Statement 1 Prep") &&
           Prepare(hstmt2,
                   "SELECT COUNT(DISTINCT s_i_id) "
                   "FROM C_Order_Line, C_Stock "
                   "WHERE ol_w_id = $1::int "
                   "AND ol_d_id = $2::int "
                   "AND ol_o_id < $3::int "
                   "AND ol_o_id >= $4::int - 20 "
                   "AND s_w_id = $5::int "
                   "AND s_i_id = ol_i_id "
                   "AND s_quantity < $6::int ",
                   {KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lD_Next_O_ID),
                    KXC_PG_Long(m_lD_Next_O_ID), KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lThreshold)},
                   L"Stock_Level Statement 2 Prep");
}

BOOL CXact_Tran_Stock_Level_PostgreSQL::Execute()
{
    TPCC_STOCK_LEVEL_INPUT in;
    if (!Start(&CTPCCInputs::DrawStockLevel, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lThreshold = in.m_lThreshold;
    // Cleared so that a district without a row leaves 0 here, not the number of the run before.
    m_lD_Next_O_ID = 0;
    m_lLow_Stock = 0;
    if (!Begin())
        return FALSE;

    Send(hstmt1, L"Stock_Level Statement 1 Exec");
    kxpg::Result district;
    if (!Read(hstmt1, &district))
        return Fail();
    m_Timer.SetResponseTime();
    {
        const kxpg::ResultRow row(district);
        if (row.Present())
            m_lD_Next_O_ID = row.Long(0);
    }
    Send(hstmt2, L"Stock_Level Statement 2 Exec");
    SendCommit();
    kxpg::Result low;
    if (!Read(hstmt2, &low))
        return Fail();
    {
        const kxpg::ResultRow row(low);
        if (row.Present())
            m_lLow_Stock = row.Long(0);
    }
    // Counted before Commit, which hands the counts to the timer.
    m_nBytes += 8;
    m_nRows += 1;
    if (OutputResults())
        GetResultsFile() << L"Low Stock : " << m_lLow_Stock << std::endl;
    return Commit();
}
