/*
 * Enters one TPC-C order in a single database transaction. Execute draws the input, reads the
 * customer and warehouse, has ClaimOrderNumber take the district's next number, inserts the order
 * and calls EnterLine for its lines, then commits and reports. The prepared statements take their
 * parameters from member fields, so a field must be set before the Send that uses it, and the
 * fields ending in Curr are overwritten by each line. What the report needs later is therefore
 * kept in a Work object.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXConvert.h"

#include <algorithm>
#include <cstring>

// Working values of one execution.
struct CXact_Tran_New_Order_PostgreSQL::Work {
    // The zeros and empty texts stand if a query finds no row, because values are copied only from
    // a row that is present.
    float fC_Discount = 0, fW_Tax = 0, fD_Tax = 0;
    char szC_Last[17] = "", szC_Credit[3] = "";
    // The arrays are indexed by a line's place in the input, not by the order in which lines are
    // entered.
    long lI_ID[TPCC_MAX_OL_CNT] = {}, lS_W_ID[TPCC_MAX_OL_CNT] = {}, lOL_Qty[TPCC_MAX_OL_CNT] = {};
    float fI_Price[TPCC_MAX_OL_CNT] = {};
    char szI_Name[TPCC_MAX_OL_CNT][58] = {};
    char szBrandGeneric[TPCC_MAX_OL_CNT][2] = {};
    long lS_Quantity[TPCC_MAX_OL_CNT] = {};
    char szI_Data[51] = "", szS_Data[51] = "";
    char szS_Dist[10][25] = {};
    double dTotal = 0;
};

CXact_Tran_New_Order_PostgreSQL::CXact_Tran_New_Order_PostgreSQL()
    : CTPCC_Tran_Base_PostgreSQL(0), m_lW_ID(0), m_lD_ID(0),
      m_lC_ID(0), m_lO_ID(0), m_lO_OL_Cnt(0), m_lO_All_Local(0), m_lI_IDCurr(0), m_lS_W_IDCurr(0),
      m_lS_QuantityCurr(0), m_lOL_Number(0), m_lOL_QtyCurr(0), m_lRemoteCurr(0), m_fOL_AmountCurr(0),
      m_szDist_InfoCurr()
{
}

// Members are bound to the placeholders by position. Statement 1 lists m_lW_ID twice because $1
// and $2 compare it with the warehouse and the customer. Statement 3 moves the counter on only
// while it still equals m_lO_ID, which ClaimOrderNumber relies on.
BOOL CXact_Tran_New_Order_PostgreSQL::PrepareStatements()
{
    return Prepare(hstmt1,
                   "SELECT c_discount, c_last, c_credit, w_tax "
                   "FROM C_Customer, C_Warehouse "
                   "WHERE w_id = $1::int "
                   "AND c_w_id = $2::int "
                   "AND c_d_id = $3::int "
                   "AND c_id = $4::int ",
                   {KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lC_ID)},
                   L"New Order: Statement 1 Prep") &&
           Prepare(hstmt2,
                   "SELECT d_next_o_id, d_tax "
                   "FROM C_District "
                   "WHERE d_id = $1::int "
                   "AND d_w_id = $2::int ",
                   {KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)}, L"New Order: Statement 2 Prep") &&
           Prepare(hstmt3,
                   "UPDATE C_District "
                   "SET d_next_o_id = d_next_o_id + 1 "
                   "WHERE d_id = $1::int "
                   "AND d_w_id = $2::int "
                   "AND d_next_o_id = $3::int",
                   {KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lO_ID)},
                   L"New Order: Statement 3 Prep") &&
           Prepare(hstmt4,
                   "INSERT INTO C_Order "
                   "(o_id, o_d_id, o_w_id, o_c_id, o_entry_d, o_ol_cnt, o_all_local) "
                   "VALUES ($1::int, $2::int, $3::int, $4::int ,current_date,$5::int, $6::int) ",
                   {KXC_PG_Long(m_lO_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lC_ID),
                    KXC_PG_Long(m_lO_OL_Cnt), KXC_PG_Long(m_lO_All_Local)},
                   L"New Order: Statement 4 Prep") &&
           Prepare(hstmt5,
                   "INSERT INTO C_New_Order "
                   "(no_o_id, no_d_id, no_w_id) "
                   "VALUES ($1::int, $2::int, $3::int) ",
                   {KXC_PG_Long(m_lO_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID)},
                   L"New Order: Statement 5 Prep") &&
           Prepare(hstmt6,
                   "SELECT i_price, i_name, i_data "
                   "FROM C_Item "
                   "WHERE i_id = $1::int ",
                   {KXC_PG_Long(m_lI_IDCurr)}, L"New Order: Statement 6 Prep") &&
           Prepare(hstmt7,
                   "SELECT s_quantity, s_data, "
                   "\ts_dist_01, s_dist_02, s_dist_03, s_dist_04, s_dist_05, "
                   "\ts_dist_06, s_dist_07, s_dist_08, s_dist_09, s_dist_10 "
                   "FROM C_Stock "
                   "WHERE s_i_id = $1::int "
                   "AND s_w_id = $2::int ",
                   {KXC_PG_Long(m_lI_IDCurr), KXC_PG_Long(m_lS_W_IDCurr)}, L"New Order: Statement 7 Prep") &&
           Prepare(hstmt8,
                   "UPDATE C_Stock "
                   "SET s_quantity = $1::int, "
                   "\ts_order_cnt = s_order_cnt + 1, "
                   "\ts_ytd = s_ytd + $2::int, "
                   "\ts_remote_cnt = s_remote_cnt + $3::int "
                   "WHERE s_i_id = $4::int "
                   "AND s_w_id = $5::int ",
                   {KXC_PG_Long(m_lS_QuantityCurr), KXC_PG_Long(m_lOL_QtyCurr), KXC_PG_Long(m_lRemoteCurr),
                    KXC_PG_Long(m_lI_IDCurr), KXC_PG_Long(m_lS_W_IDCurr)},
                   L"New Order: Statement 8 Prep") &&
           Prepare(hstmt9,
                   "INSERT INTO C_Order_Line "
                   "(ol_o_id,ol_d_id,ol_w_id,ol_number,ol_i_id,ol_supply_w_id, "
                   " ol_quantity,ol_amount,ol_dist_info) "
                   "VALUES ($1::int, $2::int, $3::int, $4::int, $5::int, $6::int, $7::int, $8::float,$9::varchar) ",
                   {KXC_PG_Long(m_lO_ID), KXC_PG_Long(m_lD_ID), KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lOL_Number),
                    KXC_PG_Long(m_lI_IDCurr), KXC_PG_Long(m_lS_W_IDCurr), KXC_PG_Long(m_lOL_QtyCurr),
                    KXC_PG_Double(m_fOL_AmountCurr), KXC_PG_Text(m_szDist_InfoCurr)},
                   L"New Order: Statement 9 Prep");
}

// The first try's hstmt2 is sent with the customer's statement.
BOOL CXact_Tran_New_Order_PostgreSQL::ClaimOrderNumber(Work& work)
{
    // Reads the counter, then tries to raise it from the value read. If two orders both read 3001,
    // the first update makes it 3002; the second matches no row, and its loop reads the counter
    // again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            Send(hstmt2, L"New Order: Statement 2 Exec");
        kxpg::Result district;
        if (!Read(hstmt2, &district))
            return Fail();
        const kxpg::ResultRow row(district);
        if (row.Present()) {
            m_lO_ID = row.Long(0);
            work.fD_Tax = static_cast<float>(row.Double(1));
        }
        Send(hstmt3, L"New Order: Statement 3 Exec");
        kxpg::Result claimed;
        if (!Read(hstmt3, &claimed))
            return Fail();
        // One changed row proves that the number read belongs to this order; with a count of 0 it
        // must not be used.
        if (CStatement::GetAffectRowCount(claimed.get()) == 1)
            return TRUE;
    }
    return Fail(L"New Order: Timed Out Getting Order Number");
}

// The stock update and the order line go out with the next line's item (or
// the commit): nothing read depends on them. The stock row is asked for
// together with the item; when the item does not exist, the transaction
// rolls back without reading it.
int CXact_Tran_New_Order_PostgreSQL::EnterLine(Work& work, const TPCC_NEW_ORDER_INPUT& in, int i)
{
    m_lOL_Number = i + 1;
    m_lS_W_IDCurr = in.m_lS_W_ID[i];
    // 1 when another warehouse supplies the line, added to s_remote_cnt; 0 leaves that count as it
    // is.
    m_lRemoteCurr = m_lS_W_IDCurr != m_lW_ID ? 1 : 0;
    m_lI_IDCurr = in.m_lI_ID[i];
    m_lOL_QtyCurr = in.m_lOL_Qty[i];
    work.lI_ID[i] = m_lI_IDCurr;
    work.lS_W_ID[i] = m_lS_W_IDCurr;
    work.lOL_Qty[i] = m_lOL_QtyCurr;

    Send(hstmt6, L"New Order: Statement 6 Exec");
    Send(hstmt7, L"New Order: Statement 7 Fetch");
    kxpg::Result item;
    if (!Read(hstmt6, &item))
        return Fail();
    {
        const kxpg::ResultRow row(item);
        // -1 tells Execute that the item is missing, as opposed to a failed statement, and leaves
        // the rollback to it.
        if (!row.Present())
            return -1;
        work.fI_Price[i] = static_cast<float>(row.Double(0));
        row.Copy(1, work.szI_Name[i]);
        row.Copy(2, work.szI_Data);
    }
    m_nRows += 1;
    m_nBytes += 172;

    kxpg::Result stock;
    if (!Read(hstmt7, &stock))
        return Fail();
    // Clears what the previous line left, so a missing stock row cannot pass on another item's
    // quantity or texts.
    m_lS_QuantityCurr = 0;
    work.szS_Data[0] = '\0';
    for (auto& dist : work.szS_Dist)
        dist[0] = '\0';
    {
        const kxpg::ResultRow row(stock);
        if (row.Present()) {
            m_lS_QuantityCurr = row.Long(0);
            row.Copy(1, work.szS_Data);
            for (int d = 0; d < 10; ++d)
                row.Copy(2 + d, work.szS_Dist[d]);
        }
    }
    m_nRows += 1;
    m_nBytes += static_cast<__int64>(std::strlen(work.szS_Data)) + 8;
    for (const auto& dist : work.szS_Dist)
        m_nBytes += static_cast<__int64>(std::strlen(dist));

    // District 3 uses index 2, which is s_dist_03; a district outside 1 to 10 gives an empty text.
    const char* dist = m_lD_ID >= 1 && m_lD_ID <= 10 ? work.szS_Dist[m_lD_ID - 1] : "";
    // A szS_Dist entry has room for 24 characters and its terminator, so the limit of 29 cuts
    // nothing. memcpy is given no terminator to copy, hence the assignment after it.
    const size_t n = std::min<size_t>(std::strlen(dist), 29);
    std::memcpy(m_szDist_InfoCurr, dist, n);
    m_szDist_InfoCurr[n] = '\0';

    // Saved before the quantity is changed below, so the report shows the stock that was found.
    work.lS_Quantity[i] = m_lS_QuantityCurr;
    // B needs the word ORIGINAL in both the item's and the stock's data; one alone gives G.
    const bool original = std::strstr(work.szI_Data, "ORIGINAL") && std::strstr(work.szS_Data, "ORIGINAL");
    std::strcpy(work.szBrandGeneric[i], original ? "B" : "G");
    // Subtracts the order if more than 10 remain, or else also adds 91. With 50 in stock and 5
    // ordered, 50 exceeds 15 and 45 remain; with 15 in stock and 5 ordered, 15 does not exceed 15
    // and the new stock is 15 - 5 + 91 = 101.
    if (m_lS_QuantityCurr > m_lOL_QtyCurr + 10)
        m_lS_QuantityCurr -= m_lOL_QtyCurr;
    else
        m_lS_QuantityCurr = m_lS_QuantityCurr - m_lOL_QtyCurr + 91;
    Send(hstmt8, L"New Order: Statement 8 Fetch");

    const float amount = static_cast<float>(m_lOL_QtyCurr) * work.fI_Price[i];
    m_fOL_AmountCurr = amount;
    work.dTotal += amount;
    Send(hstmt9, L"New Order: Statement 9 Fetch");
    return 1;
}

BOOL CXact_Tran_New_Order_PostgreSQL::Execute()
{
    Work work;
    TPCC_NEW_ORDER_INPUT in;
    if (!Start(&CTPCCInputs::DrawNewOrder, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lC_ID = in.m_lC_ID;
    m_lO_OL_Cnt = in.m_lO_OL_Cnt;
    m_lO_All_Local = in.m_lO_All_Local;
    if (!Begin())
        return FALSE;

    Send(hstmt1, L"New Order: Statement 1 Exec");
    Send(hstmt2, L"New Order: Statement 2 Exec");
    kxpg::Result customer;
    if (!Read(hstmt1, &customer))
        return Fail();
    m_Timer.SetResponseTime();
    {
        const kxpg::ResultRow row(customer);
        if (row.Present()) {
            work.fC_Discount = static_cast<float>(row.Double(0));
            row.Copy(1, work.szC_Last);
            row.Copy(2, work.szC_Credit);
            work.fW_Tax = static_cast<float>(row.Double(3));
        }
    }
    m_nRows += 1;
    m_nBytes += static_cast<__int64>(std::strlen(work.szC_Last) + std::strlen(work.szC_Credit)) + 8;

    if (!ClaimOrderNumber(work))
        return FALSE;
    m_nRows += 1;
    m_nBytes += 12;
    // Both inserts use m_lO_ID, so they can be sent only after the number is claimed.
    Send(hstmt4, L"New Order: Statement 4 Exec");
    Send(hstmt5, L"New Order: Statement 5 Exec");

    // The lines are entered in the order of their stock rows, so that
    // concurrent orders lock stock rows in one order and cannot deadlock.
    // Each line keeps its number.
    int order[TPCC_MAX_OL_CNT];
    for (int i = 0; i < m_lO_OL_Cnt; ++i)
        order[i] = i;
    std::stable_sort(order, order + m_lO_OL_Cnt, [&in](int a, int b) {
        return in.m_lI_ID[a] != in.m_lI_ID[b] ? in.m_lI_ID[a] < in.m_lI_ID[b] : in.m_lS_W_ID[a] < in.m_lS_W_ID[b];
    });
    for (int n = 0; n < m_lO_OL_Cnt; ++n) {
        const int i = order[n];
        const int entered = EnterLine(work, in, i);
        if (entered == 0)
            return FALSE;
        if (entered < 0) {
            // The item does not exist: the planned rollback of the invalid
            // item, or missing data.
            RollBack();
            // i is the input position, so the test means the last line of the order even if
            // sorting entered it earlier. A planned rollback counts as a successful run; a missing
            // item elsewhere is reported as an error.
            if (m_lI_IDCurr == TPCC_INVALID_ITEM && i == m_lO_OL_Cnt - 1)
                return TRUE;
            KXString text;
            text.Format(L"New Order: Item %ld does not exist.", m_lI_IDCurr);
            m_pPG->HandleErrorMsg(text, FALSE);
            return FALSE;
        }
    }
    // Results still outstanding are read before the report, so a failed stock update or line
    // insert ends the run with nothing printed.
    SendCommit();
    if (!ReadSent())
        return FALSE;
    if (OutputResults())
        Report(work);
    return Commit();
}

void CXact_Tran_New_Order_PostgreSQL::Report(const Work& work)
{
    std::wostream& out = GetResultsFile();
    out << L"W ID " << m_lW_ID << tab << L"D ID " << m_lD_ID << tab << L"C ID " << m_lC_ID << std::endl;
    out << L"Last Name " << work.szC_Last << std::endl;
    out << L"Credit " << work.szC_Credit << std::endl;
    out << L"Discount " << work.fC_Discount << std::endl;
    out << L"Order " << m_lO_ID << std::endl;
    out << L"W Tax " << work.fW_Tax << tab << L"D Tax " << work.fD_Tax << std::endl;
    // With district tax 0.05, warehouse tax 0.10, discount 0.20 and lines worth 100, this gives
    // 1.15 * 0.80 * 100 = 92.
    const double total = (static_cast<double>(work.fD_Tax) + (static_cast<double>(work.fW_Tax) + 1.0)) *
                         (1.0 - static_cast<double>(work.fC_Discount)) * work.dTotal;
    out << L"Total " << total << std::endl;
    // Counts with the member that statement 9 uses as its line number, so the report must come
    // after the last line has been sent.
    for (m_lOL_Number = 1; m_lOL_Number <= m_lO_OL_Cnt; ++m_lOL_Number) {
        const long i = m_lOL_Number - 1;
        out << work.lS_W_ID[i] << tab << work.lI_ID[i] << tab << work.szI_Name[i] << tab << work.lOL_Qty[i] << tab
            << work.lS_Quantity[i] << tab << work.szBrandGeneric[i] << tab << work.fI_Price[i] << std::endl;
    }
}
