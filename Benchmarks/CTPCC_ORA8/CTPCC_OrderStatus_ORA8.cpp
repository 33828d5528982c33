/*
 * Runs the Order Status transaction: a stored procedure finds the customer and an order, then a
 * query reads that order's lines. PrepareStatements binds both procedure variants and the query to
 * the object's own members, so Execute only fills those members, picks a variant and runs it. The
 * order number the procedure writes to m_lO_ID is the same variable the line query reads as its
 * input. Because the bound addresses are reused from run to run, Execute has to reset the outputs
 * and their indicators before each call.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_ORA8.h"

#include "COracle8Driver.h"
#include "KXConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The bind size follows the platform's long, 4 bytes on Windows and 8 on 64-bit Linux, so it
// matches the members bound with it.
const sb4 kLong = sizeof(long);

const char kCall[] = "BEGIN %s (:w_id, :d_id, :c_id, :byln, :c_last, :c_first, :c_middle, :c_balance, :o_id, "
                     ":o_entry_d_base, :o_cr_id, :o_ol_cnt ); END; ";
const char kLines[] = "SELECT ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d FROM C_Order_Line "
                      "WHERE ol_d_id = :d_id AND ol_w_id = :w_id AND ol_o_id = :o_id ";

std::string CallText(const char* procedure)
{
    // The 32 spare bytes leave room for the name that replaces %s: up to 34 characters fit, as the
    // two characters of %s go away. C_SP_Order_Status_Name needs 22; a longer name would be cut by
    // snprintf.
    char text[sizeof kCall + 32];
    std::snprintf(text, sizeof text, kCall, procedure);
    return text;
}

}  // namespace

CXact_Tran_Order_Status::CXact_Tran_Order_Status()
    : CTPCC_Tran_Base_ORA8(2), m_lByName(0), m_lW_ID(0), m_lD_ID(0), m_lC_ID(0), m_lC_IDRet(0), m_szC_First(),
      m_szC_Middle(), m_szC_LastRet(), m_fC_Balance(0), m_lO_ID(-1), m_nO_ID_indp(-1), m_szO_Entry_D(),
      m_nO_Entry_D_indp(-1), m_lO_Carrier_ID(0), m_nO_Carrier_IDindp(-1), m_lOL_Cnt(0), m_nC_Balanceindp(-1),
      m_nOL_Cntindp(-1), m_lOL_Supply_W_ID(), m_lOL_I_ID(), m_lOL_Quantity(), m_fOL_Amount(), m_szOL_Delivery_D(),
      m_nC_ID_indp(0), m_nC_LAST_indp(0), m_nC_FIRST_indp(0), m_nC_MID_indp(0)
{
}

// Serves both procedure variants, whose placeholders are the same, so either statement reads and
// writes the same members. The braced list makes every bind call, left to right, before Group sees
// any result. The bound members must stay at their addresses while the statements are in use.
bool CXact_Tran_Order_Status::Bind(CKXOraStatement& s, const wchar_t* szError)
{
    return Group({s.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT), s.BindByName(":d_id", &m_lD_ID, kLong, SQLT_INT),
                  s.BindByName(":c_id", &m_lC_ID, kLong, SQLT_INT, &m_nC_ID_indp),
                  s.BindByName(":byln", &m_lByName, kLong, SQLT_INT),
                  s.BindByName(":c_last", m_szC_LastRet, sizeof m_szC_LastRet, SQLT_STR, &m_nC_LAST_indp),
                  s.BindByName(":c_first", m_szC_First, sizeof m_szC_First, SQLT_STR, &m_nC_FIRST_indp),
                  s.BindByName(":c_middle", m_szC_Middle, sizeof m_szC_Middle, SQLT_STR, &m_nC_MID_indp),
                  s.BindByName(":c_balance", &m_fC_Balance, sizeof m_fC_Balance, SQLT_FLT, &m_nC_Balanceindp),
                  s.BindByName(":o_id", &m_lO_ID, kLong, SQLT_INT, &m_nO_ID_indp),
                  s.BindByName(":o_entry_d_base", m_szO_Entry_D, sizeof m_szO_Entry_D, SQLT_DAT, &m_nO_Entry_D_indp),
                  s.BindByName(":o_cr_id", &m_lO_Carrier_ID, kLong, SQLT_INT, &m_nO_Carrier_IDindp),
                  s.BindByName(":o_ol_cnt", &m_lOL_Cnt, kLong, SQLT_INT, &m_nOL_Cntindp)},
                 szError);
}

// The || chain stops at the first step that fails, and each Bind comes after the Prepare of its
// statement, since placeholders can only be bound on a prepared statement.
BOOL CXact_Tran_Order_Status::PrepareStatements()
{
    szSQL1 = CallText("C_SP_Order_Status_ID");
    szSQL2 = CallText("C_SP_Order_Status_Name");
    szSQL3 = kLines;
    if (!Prepare(m_pStmtByID, szSQL1, L"Error in Statement ByID OCIHandleAlloc call",
                 L"Error in Statement ByID OCIStmtPrepare call") ||
        !Bind(m_pStmtByID, L"Error in Statement ByID OCIBindByName calls") ||
        !Prepare(m_pStmtByName, szSQL2, L"Error in Statement ByName OCIHandleAlloc call",
                 L"Error in Statement ByName OCIStmtPrepare call") ||
        !Bind(m_pStmtByName, L"Error in Statement ByName OCIBindByName calls") ||
        !Prepare(m_pStmtOL, szSQL3, L"Error in Statement OL OCIHandleAlloc call",
                 L"Error in Statement OL OCIStmtPrepare call"))
        return FALSE;
    CKXOraStatement& s = m_pStmtOL;
    if (!Group({s.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT), s.BindByName(":d_id", &m_lD_ID, kLong, SQLT_INT),
                s.BindByName(":o_id", &m_lO_ID, kLong, SQLT_INT)},
               L"Error in Statement OL OCIBindByName call"))
        return FALSE;
    // The size is that of one array element, which is how far OCI steps from row to row. The cells
    // give each row its own indicator, length and return code.
    auto define = [&s](ub4 position, void* values, sb4 size, ub2 type, TPCC_ORA8_Cells<TPCC_ORA8_LINES>& c) {
        return s.DefineByPos(position, values, size, type, c.ind, c.alen, c.rcode);
    };
    return Group({define(1, m_lOL_I_ID, kLong, SQLT_INT, m_lOL_I_ID_cells),
                  define(2, m_lOL_Supply_W_ID, kLong, SQLT_INT, m_lOL_Supply_W_ID_cells),
                  define(3, m_lOL_Quantity, kLong, SQLT_INT, m_lOL_Quantity_cells),
                  define(4, m_fOL_Amount, sizeof m_fOL_Amount[0], SQLT_FLT, m_fOL_Amount_cells),
                  define(5, m_szOL_Delivery_D, sizeof m_szOL_Delivery_D[0], SQLT_DAT, m_szOL_Delivery_D_cells)},
                 L"Error in Statement OL OCIDefineByPos call");
}

void CXact_Tran_Order_Status::FreeStatements()
{
    m_pStmtByID.Free();
    m_pStmtByName.Free();
    m_pStmtOL.Free();
}

// Turns the returned line count into a row count the arrays can hold. A NULL or negative count
// gives 0, and one above TPCC_ORA8_LINES is cut to that limit, so the query cannot write past the
// last element.
int CXact_Tran_Order_Status::Lines() const
{
    if (m_nOL_Cntindp == -1 || m_lOL_Cnt < 0)
        return 0;
    return static_cast<int>(std::min<long>(m_lOL_Cnt, TPCC_ORA8_LINES));
}

BOOL CXact_Tran_Order_Status::Execute()
{
    // Cleared before Start, so these two names are empty even when Start fails and the method
    // returns early.
    m_szC_First[0] = '\0';
    m_szC_Middle[0] = '\0';
    TPCC_ORDER_STATUS_INPUT in;
    if (!Start(&CTPCCInputs::DrawOrderStatus, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lC_ID = in.m_lC_ID;
    m_lByName = in.m_lByName;
    m_szC_Last = in.m_szC_Last;
    // The call reads the name from this bound buffer, not from m_szC_Last, so it has to be copied
    // in before each run. snprintf cuts a name that is too long and still terminates it.
    std::snprintf(m_szC_LastRet, sizeof m_szC_LastRet, "%s", m_szC_Last.c_str());

    m_lO_ID = -1;
    m_szO_Entry_D[0] = 0;
    m_lOL_Cnt = 0;
    // An indicator of -1 means NULL in OCI. Outputs start that way, so one the procedure never
    // sets is still seen as NULL afterwards; the name and ID indicators on the next line start at
    // 0 because their values are passed in.
    m_nC_Balanceindp = m_nO_ID_indp = m_nO_Entry_D_indp = m_nO_Carrier_IDindp = m_nOL_Cntindp = -1;
    m_nC_ID_indp = m_nC_LAST_indp = m_nC_FIRST_indp = m_nC_MID_indp = 0;
    // All rows are reset, not just those of the coming order, because its line count is not known
    // until the procedure returns.
    for (int i = 0; i < TPCC_ORA8_LINES; ++i) {
        m_lOL_I_ID_cells.Set(i, kLong);
        m_lOL_Supply_W_ID_cells.Set(i, kLong);
        m_lOL_Quantity_cells.Set(i, kLong);
        m_fOL_Amount_cells.Set(i, sizeof m_fOL_Amount[0]);
        m_szOL_Delivery_D_cells.Set(i, sizeof m_szOL_Delivery_D[0]);
    }

    // A customer or order that does not exist goes on with the reset
    // outputs. The job only reads: it neither commits nor rolls back.
    CKXOraStatement& call = m_lByName ? m_pStmtByName : m_pStmtByID;
    sword status = call.Execute(1);
    if (KXC_OraFailed(status) && !NoData(status))
        return Stop(m_lByName ? L"Order Status : Statement ByName OCIStmtExecute"
                              : L"Order Status : Statement ByID OCIStmtExecute",
                    status);
    // Taken as soon as the procedure returns, so the response time leaves out the line query; the
    // end time below includes it.
    m_Timer.SetResponseTime();

    // Without an order number the line query would have nothing to look up, so it is skipped.
    const int lines = m_nO_ID_indp == -1 ? 0 : Lines();
    long fetched = 0;
    if (lines > 0) {
        // For a query, the argument is the number of rows fetched straight into the defined
        // arrays. If 10 are asked for and 8 exist, OCI reports OCI_NO_DATA although the 8 rows
        // have arrived; that is why this status is accepted and the true count is read from
        // RowCount.
        status = m_pStmtOL.Execute(static_cast<ub4>(lines));
        if (KXC_OraFailed(status) && status != OCI_NO_DATA)
            return Stop(L"Order Status : Statement OL OCIStmtExecute", status);
        ub4 rows = 0;
        status = m_pStmtOL.RowCount(rows);
        if (KXC_OraFailed(status))
            return Stop(L"Order Status : Statement OL OCIAttrGet", status);
        fetched = static_cast<long>(rows);
    }

    size_t bytes = 8 + 617 + std::strlen(m_szC_First) + std::strlen(m_szC_Middle) + std::strlen(m_szC_LastRet);
    // A stored Oracle DATE takes 7 bytes and its first byte is the century plus 100, so 0 there
    // means no date came back. With names of 3, 2 and 9 characters and a date, the total is 625 +
    // 14 + 7 = 646.
    if (m_szO_Entry_D[0] != 0)
        bytes += 7;
    m_nBytes = static_cast<__int64>(bytes);
    m_nRows = 1;
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    // Results are written after the end time is set, so output does not count towards the timing.
    if (OutputResults())
        WriteResults(static_cast<int>(std::min<long>(fetched, lines)));
    return TRUE;
}

void CXact_Tran_Order_Status::WriteResults(int nLines)
{
    char date[16];
    cvtdmy(m_szO_Entry_D, date, sizeof date);
    std::wostream& out = Out();
    out << L"By Name " << m_lByName << std::endl;
    out << L"C_ID " << m_lC_ID << std::endl;
    out << L"NAME " << m_szC_First << L" " << m_szC_Middle << L" " << m_szC_LastRet << std::endl;
    out << L"C_BALANCE " << m_fC_Balance << std::endl;
    out << L"O_ID " << m_lO_ID << std::endl;
    out << L"O_Entry_D " << date << std::endl;
    // The carrier number on the next line has meaning only if this indicator is not -1.
    out << L"CarrierID Null " << m_nO_Carrier_IDindp << std::endl;
    out << L"O_Carrier_ID " << m_lO_Carrier_ID << std::endl;
    out << L"Order Lines " << m_lOL_Cnt << std::endl;
    for (int i = 0; i < nLines; ++i) {
        char delivered[16] = "";
        // A NULL date leaves the row's buffer unset by this fetch, so the indicator decides, and
        // the column prints empty.
        if (m_szOL_Delivery_D_cells.ind[i] != -1)
            cvtdmy(m_szOL_Delivery_D[i], delivered, sizeof delivered);
        out << m_lOL_I_ID[i] << tab << m_lOL_Supply_W_ID[i] << tab << m_lOL_Quantity[i] << tab << m_fOL_Amount[i]
            << tab << delivered << std::endl;
    }
    out << std::endl;
}
