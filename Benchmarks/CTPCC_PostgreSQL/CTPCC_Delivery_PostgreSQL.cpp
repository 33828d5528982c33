/*
 * Runs the TPC-C delivery for one warehouse: for ten districts it takes the oldest new order,
 * marks it delivered and adds its total to the customer's balance. PrepareStatements ties seven
 * statements to member fields, and Send names only a statement, so those fields must hold their
 * values before it is called. Execute fills in the warehouse and carrier and steps the district;
 * DeliverDistrict has DeleteCurrOrder set the order id, then reads the customer and the total that
 * the last update uses.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLDriver.h"

#include <sstream>
#include <string>
#include <vector>

CXact_Tran_Delivery_PostgreSQL::CXact_Tran_Delivery_PostgreSQL()
    : CTPCC_Tran_Base_PostgreSQL(3), m_lW_ID(0), m_lD_ID(0),
      m_lO_Carrier_ID(0), m_lO_IDCurr(0), m_lC_ID(0), m_fOL_Total(0)
{
}

// Placeholders take the listed members by position, so $1 is the first member in the braces. The
// && chain stops at the first Prepare that returns FALSE.
BOOL CXact_Tran_Delivery_PostgreSQL::PrepareStatements()
{
    return Prepare(hstmt1,
                   "SELECT no_o_id "
                   "FROM C_New_Order "
                   "WHERE no_d_id = $1::int "
                   "AND no_w_id = $2::int "
                   "ORDER BY no_o_id ",
                   {KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)}, L"Delivery Statement 1 Prep") &&
           Prepare(hstmt2,
                   "DELETE FROM C_New_Order "
                   "WHERE no_o_id = $1::int "
                   "AND no_d_id = $2::int "
                   "AND no_w_id = $3::int ",
                   {KXC_PG_Long(m_lO_IDCurr), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Delivery Statement 2 Prep") &&
           Prepare(hstmt3,
                   "SELECT o_c_id "
                   "FROM C_Order "
                   "WHERE o_id = $1::int "
                   "AND o_d_id = $2::int "
                   "AND o_w_id = $3::int ",
                   {KXC_PG_Long(m_lO_IDCurr), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Delivery Statement 3 Prep") &&
           Prepare(hstmt4,
                   "UPDATE C_Order "
                   "SET o_carrier_id = $1::int "
                   "WHERE o_id = $2::int "
                   "AND o_d_id = $3::int "
                   "AND o_w_id = $4::int ",
                   {KXC_PG_Long(m_lO_Carrier_ID), KXC_PG_Long(m_lO_IDCurr), KXC_PG_Long(m_lD_ID),
                    KXC_PG_Long(m_lW_ID)},
                   L"Delivery Statement 4 Prep") &&
           Prepare(hstmt5,
                   "UPDATE C_Order_Line "
                   "SET ol_delivery_d = current_date "
                   "WHERE ol_o_id = $1::int "
                   "AND ol_d_id = $2::int "
                   "AND ol_w_id = $3::int ",
                   {KXC_PG_Long(m_lO_IDCurr), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Delivery Statement 5 Prep") &&
           Prepare(hstmt6,
                   "SELECT SUM(ol_amount) "
                   "FROM C_Order_Line "
                   "WHERE ol_o_id = $1::int "
                   "AND ol_d_id = $2::int "
                   "AND ol_w_id = $3::int ",
                   {KXC_PG_Long(m_lO_IDCurr), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Delivery Statement 6 Prep") &&
           Prepare(hstmt7,
                   "UPDATE C_Customer "
                   "SET c_balance = c_balance + $1, "
                   "c_delivery_cnt = c_delivery_cnt + 1 "
                   "WHERE c_id = $2::int "
                   "AND c_d_id = $3::int "
                   "AND c_w_id = $4::int ",
                   {KXC_PG_Double(m_fOL_Total), KXC_PG_Long(m_lC_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Delivery Statement 7 Prep");
}

// Returns the number of rows deleted, with the order's id left in m_lO_IDCurr, or 0 both when a
// Read fails and when ten tries find nothing to delete.
int CXact_Tran_Delivery_PostgreSQL::DeleteCurrOrder()
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        Send(hstmt1, L"Delivery Statement 1 Exec");
        kxpg::Result oldest;
        if (!Read(hstmt1, &oldest))
            return 0;
        const kxpg::ResultRow row(oldest);
        // Without a new order there is nothing to delete this time.
        if (!row.Present())
            continue;
        // The rows come in ascending no_o_id, so with orders 2101 and 2102 waiting, 2101 is taken.
        m_lO_IDCurr = row.Long(0);
        Send(hstmt2, L"Delivery Statement 2 Exec");
        kxpg::Result deleted;
        if (!Read(hstmt2, &deleted))
            return 0;
        // The select takes no row lock, so another delivery may delete the same order first. The
        // count is then 0 and the loop looks again for the oldest order.
        if (const int rows = CStatement::GetAffectRowCount(deleted.get()))
            return rows;
    }
    return 0;
}

// The order's statements go out together; the customer's update goes out
// with the next district's first statement (or the commit).
BOOL CXact_Tran_Delivery_PostgreSQL::DeliverDistrict(std::vector<std::wstring>& report)
{
    if (DeleteCurrOrder() == 0)
        return Fail(L"Delivery Deadlocked or No New Orders");
    // The response time is taken once, when the first district's order has been deleted, not after
    // all ten.
    if (m_lD_ID == 1)
        m_Timer.SetResponseTime();
    // These four need only ids that are already set, so none has to wait for another's answer.
    Send(hstmt3, L"Delivery Statement 3 Exec");
    Send(hstmt4, L"Delivery Statement 4 Exec");
    Send(hstmt5, L"Delivery Statement 5 Exec");
    Send(hstmt6, L"Delivery Statement 6 Exec");
    kxpg::Result customer;
    if (!Read(hstmt3, &customer))
        return Fail();
    {
        const kxpg::ResultRow row(customer);
        if (row.Present())
            m_lC_ID = row.Long(0);
    }
    kxpg::Result total;
    if (!Read(hstmt6, &total))
        return Fail();
    {
        const kxpg::ResultRow row(total);
        if (row.Present())
            m_fOL_Total = row.Double(0);
    }
    // Sent last because it binds m_lC_ID and m_fOL_Total, which the two reads above have just
    // filled.
    Send(hstmt7, L"Delivery Statement 7 Exec");
    m_nRows += 1;
    m_nBytes += 8;
    std::wostringstream line;
    line << L"Delivered  : W_ID " << m_lW_ID << L" D_ID " << m_lD_ID << L" Order " << m_lO_IDCurr << L" Total "
         << m_fOL_Total;
    report.push_back(line.str());
    return TRUE;
}

// The ten districts are delivered in one database transaction: a district
// without a new order, or any failure, rolls the whole delivery back. The
// report's lines are written, each ended and flushed, once the delivery is
// committed.
BOOL CXact_Tran_Delivery_PostgreSQL::Execute()
{
    TPCC_DELIVERY_INPUT in;
    if (!Start(&CTPCCInputs::DrawDelivery, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lO_Carrier_ID = in.m_lO_Carrier_ID;
    if (!Begin())
        return FALSE;
    std::vector<std::wstring> report;
    // The loop counter is itself the district parameter of the statements, so it must not be
    // changed while a district is in progress.
    for (m_lD_ID = 1; m_lD_ID <= 10; ++m_lD_ID) {
        // Keeps the previous district's total from being added to this customer should no total
        // row be read.
        m_fOL_Total = 0;
        if (!DeliverDistrict(report))
            return FALSE;
    }
    if (!Commit())
        return FALSE;
    if (OutputResults())
        for (const std::wstring& line : report)
            GetResultsFile() << line << std::endl;
    return TRUE;
}
