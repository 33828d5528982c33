/*
 * Runs the TPC-C order-status transaction: finds a customer by number or last name, then reads
 * that customer's newest order and its lines. Execute draws the input, copies it into the members
 * that PrepareStatements binds as parameters, and sends each statement once the members it needs
 * are known. ReadCustomer takes the customer's result and, in the by-name case, fills in m_lC_ID,
 * on which the order query depends. The order query in turn yields m_lO_ID for the lines query, so
 * these steps cannot be swapped.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "KXConvert.h"

#include <cstdio>
#include <cstring>

// Working values of one execution.
struct CXact_Tran_Order_Status_PostgreSQL::Work {
    char szC_First[17] = "", szC_Middle[3] = "";
    float fC_Balance = 0;
};

CXact_Tran_Order_Status_PostgreSQL::CXact_Tran_Order_Status_PostgreSQL()
    : CTPCC_Tran_Base_PostgreSQL(2), m_lW_ID(0), m_lD_ID(0),
      m_lC_ID(0), m_szC_LastRet(), m_lO_ID(0)
{
}

BOOL CXact_Tran_Order_Status_PostgreSQL::PrepareStatements()
{
    // The parameter lists follow the order of $1, $2 and $3. Send is given no values, so a member
    // has to hold its value before the statement using it is sent. hstmtByNm1 and hstmtByNm2 keep
    // the same WHERE clause, because the count from the first picks the row in the second.
    return Prepare(hstmtByNm1,
                   "SELECT COUNT(c_id) "
                   "FROM C_Customer "
                   "WHERE c_last = $1 "
                   "AND c_d_id = $2::int "
                   "AND c_w_id = $3::int ",
                   {KXC_PG_Text(m_szC_LastRet), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Status Statement ByNm1 Prep") &&
           Prepare(hstmtByNm2,
                   "SELECT c_balance, c_first, c_middle, c_id "
                   "FROM C_Customer "
                   "WHERE c_last = $1 "
                   "AND c_d_id = $2::int "
                   "AND c_w_id = $3::int "
                   "ORDER BY c_first ",
                   {KXC_PG_Text(m_szC_LastRet), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Status Statement ByNm2 Prep") &&
           Prepare(hstmtByID,
                   "SELECT c_balance, c_first, c_middle, c_last "
                   "FROM C_Customer "
                   "WHERE c_id = $1::int "
                   "AND c_d_id = $2::int "
                   "AND c_w_id = $3::int ",
                   {KXC_PG_Long(m_lC_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Status Statement ByID Prep") &&
           Prepare(hstmt2,
                   "SELECT o_id, o_carrier_id, o_entry_d "
                   "FROM C_Order "
                   "WHERE o_c_id = $1::int "
                   "AND o_d_id = $2::int "
                   "AND o_w_id = $3::int "
                   "ORDER BY o_id DESC ",
                   {KXC_PG_Long(m_lC_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Status Statement 2 Prep") &&
           Prepare(hstmt3,
                   "SELECT ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d "
                   "FROM C_Order_Line "
                   "WHERE ol_o_id = $1::int "
                   "AND ol_d_id = $2::int "
                   "AND ol_w_id = $3::int ",
                   {KXC_PG_Long(m_lO_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"Status Statement 3 Prep");
}

// The customer's first statement (hstmtByID, or hstmtByNm1) is sent with
// BEGIN.
BOOL CXact_Tran_Order_Status_PostgreSQL::ReadCustomer(Work& w)
{
    // Columns 0 to 2 are the same in hstmtByID and hstmtByNm2. Column 3 is the last name in one
    // and the customer number in the other, so it is read outside this lambda.
    auto read = [&](const kxpg::ResultRow& row) {
        w.fC_Balance = static_cast<float>(row.Double(0));
        row.Copy(1, w.szC_First);
        row.Copy(2, w.szC_Middle);
    };
    if (m_lC_ID != 0) {
        kxpg::Result customer;
        if (!Read(hstmtByID, &customer))
            return Fail();
        m_Timer.SetResponseTime();
        {
            const kxpg::ResultRow row(customer);
            if (row.Present()) {
                read(row);
                row.Copy(3, m_szC_LastRet);
            }
        }
        m_nRows += 1;
        m_nBytes += static_cast<__int64>(std::strlen(w.szC_First) + std::strlen(w.szC_Middle) +
                                         std::strlen(m_szC_LastRet)) + 4;
        return TRUE;
    }
    kxpg::Result counted;
    if (!Read(hstmtByNm1, &counted))
        return Fail();
    m_Timer.SetResponseTime();
    const kxpg::ResultRow countRow(counted);
    const long count = countRow.Present() ? countRow.Long(0) : 0;
    // Position of the middle customer by first name, counted from 1 and rounded up: 1 match gives
    // 1, 3 give 2, 4 give 2, 5 give 3. No match gives 0 and skips the second query.
    const long position = (count + 1) / 2;
    if (position > 0) {
        Send(hstmtByNm2, L"Status Statement ByNm2 Exec");
        kxpg::Result customers;
        if (!Read(hstmtByNm2, &customers))
            return Fail();
        // Each row overwrites the one before, so the last one read stays: with 3 matches p is 0,
        // then 1, and the second customer is kept, with its number in m_lC_ID.
        for (long p = 0; p < position; ++p) {
            const kxpg::ResultRow row(customers, static_cast<int>(p));
            if (row.Present()) {
                read(row);
                m_lC_ID = row.Long(3);
            }
        }
    }
    m_nRows += 1;
    m_nBytes += 68;
    return TRUE;
}

BOOL CXact_Tran_Order_Status_PostgreSQL::Execute()
{
    Work work;
    TPCC_ORDER_STATUS_INPUT in;
    if (!Start(&CTPCCInputs::DrawOrderStatus, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lC_ID = in.m_lC_ID;
    // Clears the order number of the previous execution, which would otherwise select the lines
    // when this customer has no order.
    m_lO_ID = 0;
    std::snprintf(m_szC_LastRet, sizeof m_szC_LastRet, "%s", in.m_szC_Last.c_str());
    if (!Begin())
        return FALSE;

    // With the customer's number the order's statement needs no result.
    if (m_lC_ID != 0) {
        Send(hstmtByID, L"Status Statement ByID Exec");
        Send(hstmt2, L"Status Statement 2 Exec");
    } else {
        Send(hstmtByNm1, L"Status Statement ByNm1 Exec");
    }
    // Kept from before ReadCustomer, which sets m_lC_ID in the by-name case; testing m_lC_ID
    // afterwards would leave hstmt2 unsent.
    const bool orderSent = m_lC_ID != 0;
    if (!ReadCustomer(work))
        return FALSE;
    const bool output = OutputResults();
    std::wostream& out = GetResultsFile();
    if (output) {
        out << L"Name " << work.szC_First << L" " << work.szC_Middle << L" " << m_szC_LastRet << std::endl;
        out << L"ID " << m_lC_ID << std::endl;
        out << L"Balance " << work.fC_Balance << std::endl;
    }

    if (!orderSent)
        Send(hstmt2, L"Status Statement 2 Exec");
    kxpg::Result order;
    if (!Read(hstmt2, &order))
        return Fail();
    long carrier = 0;
    char entryDate[32] = "";
    {
        // One row is enough: ORDER BY o_id DESC puts the newest order first.
        const kxpg::ResultRow row(order);
        if (row.Present()) {
            m_lO_ID = row.Long(0);
            carrier = row.Long(1);
            row.Copy(2, entryDate);
        }
    }
    if (output) {
        out << L"Order ID " << m_lO_ID << std::endl;
        out << L"Carrier ID " << carrier << std::endl;
        out << L"Entry Date " << entryDate << std::endl;
        out << std::endl;
    }
    m_nRows += 1;
    m_nBytes += static_cast<__int64>(std::strlen(entryDate)) + 16;

    Send(hstmt3, L"Status Statement 3 Exec");
    // The commit follows the lines query at once, before the rows are read.
    SendCommit();
    kxpg::Result lines;
    if (!Read(hstmt3, &lines))
        return Fail();
    // The number of lines is not known beforehand, so the first absent row ends the loop: 10 lines
    // are read as n = 0 to 9, and n = 10 stops.
    for (int n = 0;; ++n) {
        const kxpg::ResultRow row(lines, n);
        if (!row.Present())
            break;
        if (output) {
            char deliveryDate[32];
            row.Copy(4, deliveryDate);
            out << row.Long(0) << tab << row.Long(1) << tab << row.Long(2) << tab
                << static_cast<float>(row.Double(3)) << tab << deliveryDate << std::endl;
        }
        m_nRows += 1;
    }
    return Commit();
}
