/*
 * Delivers up to one waiting order per district of a warehouse in a single transaction. Execute
 * draws the input, takes the orders by selecting and deleting their new-order rows, then marks
 * carrier and delivery date, sums the order lines and credits the customers before committing. The
 * statements hand data on through shared member arrays: what one statement defines as output,
 * later ones bind as input, with the same null indicators. Slot i therefore means the same order
 * in each array, and PrepareStatements must have run before Execute.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_ORA8.h"

#include "COracle8Driver.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const sb4 kLong = sizeof(long);
const int D = TPCC_ORA8_DISTRICTS;

// The literal district in column 1 tells which district a row belongs to, since a district without
// new orders yields no row. The two rowids let statements 2 and 3 reach their rows directly.
const wchar_t kNewOrder[] =
    L"SELECT %ld, no_o_id, C_New_Order.rowid, o_c_id, C_Order.rowid \t\tFROM C_New_Order, C_Order WHERE no_w_id = "
    L":w_id AND no_d_id = %ld AND o_w_id = :w_id \t\tAND o_d_id = %ld AND o_id = no_o_id AND rownum <= 1 ";
const char kDelete[] = "DELETE FROM C_New_Order WHERE rowid = :no_rowid";
const char kCarrier[] = "UPDATE C_Order SET o_carrier_id = :carrier_id WHERE rowid = :o_rowid";
const char kStamp[] = "UPDATE C_Order_Line SET ol_delivery_d = TO_DATE(:cr_date,'mm/dd/YY') WHERE ol_w_id = :w_id "
                      "AND ol_d_id = :d_id AND ol_o_id = :o_id";
// An aggregate without GROUP BY returns a row even when no order line matches, so each SELECT
// yields exactly one row; its sum is then null.
const wchar_t kSum[] = L"SELECT :d_id%ld, SUM(ol_amount) FROM C_Order_Line \t\t\tWHERE ol_w_id = :w_id AND ol_d_id = "
                       L":d_id%ld AND ol_o_id = :o_id%ld ";
const char kCredit[] = "UPDATE C_Customer SET c_balance = c_balance + :amt, c_delivery_cnt = c_delivery_cnt + 1 "
                       "WHERE c_w_id = :w_id AND c_d_id = :d_id AND c_id = :c_id";

// One SELECT per district, each made from format with the district for
// every %ld.
std::string PerDistrict(const wchar_t* format)
{
    KXString text;
    for (long d = 1; d <= D; ++d) {
        KXString select;
        // Both formats hold three %ld, so for d = 2 kSum yields :d_id2 twice and :o_id2 once.
        select.Format(format, d, d, d);
        if (d > 1)
            text += L" UNION ALL ";
        text += select;
    }
    return KXC_OraText(text);
}

}  // namespace

CXact_Tran_Delivery_ORA8::CXact_Tran_Delivery_ORA8()
    : CTPCC_Tran_Base_ORA8(3), m_lW_ID(0), m_lD_ID(), m_lDel_O_ID(), m_pNO_Rid(), m_lC_ID(), m_pO_Rid(),
      m_lCarrier_ID(), m_lW_ID2(), m_szToday(), m_lCons(), m_fAmt()
{
}

// Allocates the rowid descriptors, then prepares, binds and defines the six statements in order,
// stopping at the first group that fails. Addresses of members are registered here, so later
// executions need only new values in the arrays.
BOOL CXact_Tran_Delivery_ORA8::PrepareStatements()
{
    for (int d = 0; d < D; ++d)
        for (OCIRowid** rid : {&m_pNO_Rid[d], &m_pO_Rid[d]}) {
            // A fetched rowid is written into an existing descriptor, so one is needed per slot
            // before statement 1 can run.
            const sword status = OCIDescriptorAlloc(m_pOra->m_pEnv, reinterpret_cast<void**>(rid), OCI_DTYPE_ROWID,
                                                    0, nullptr);
            // A null pointer is what FreeStatements skips, so a failed slot must not keep an
            // undefined value.
            if (KXC_OraFailed(status)) {
                *rid = nullptr;
                Report(L"Delivery : Error Allocating Rowid descriptor NO_Rid", status);
                return FALSE;
            }
        }
    typedef TPCC_ORA8_Cells<D> Cells;
    auto longs = [](CKXOraStatement& s, const char* name, long* values, Cells& c) {
        return s.BindByName(name, values, kLong, SQLT_INT, c.ind, c.alen, c.rcode);
    };
    // The array holds pointers to descriptors, hence the element size of a pointer and not of a
    // rowid.
    auto rowids = [](CKXOraStatement& s, const char* name, OCIRowid** values, Cells& c) {
        return s.BindByName(name, values, sizeof(OCIRowid*), SQLT_RDD, c.ind, c.alen, c.rcode);
    };
    auto define = [](CKXOraStatement& s, ub4 position, void* values, sb4 size, ub2 type, Cells& c) {
        return s.DefineByPos(position, values, size, type, c.ind, c.alen, c.rcode);
    };
    // The number only goes into the messages: n = 4 gives "Error in Statement 4 OCIStmtPrepare
    // call".
    auto prepare = [this](CKXOraStatement& s, std::string& text, const std::string& sql, int n) {
        text = sql;
        wchar_t alloc[64], prepare[64];
        std::swprintf(alloc, 64, L"Error in Statement %d OCIHandleAlloc call", n);
        std::swprintf(prepare, 64, L"Error in Statement %d OCIStmtPrepare call", n);
        return Prepare(s, text, alloc, prepare);
    };

    // The calls in a Group list have all been made before Group looks at their statuses, so a
    // failed bind does not hold back its neighbours, only the next group.
    if (!prepare(m_pStmt1, szSQL1, PerDistrict(kNewOrder), 1) ||
        !Group({m_pStmt1.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT)}, L"Error in Statement 1 OCIBindByName call") ||
        !Group({define(m_pStmt1, 1, m_lD_ID, kLong, SQLT_INT, m_lD_ID_cells),
                define(m_pStmt1, 2, m_lDel_O_ID, kLong, SQLT_INT, m_lDel_O_ID_cells),
                define(m_pStmt1, 3, m_pNO_Rid, sizeof(OCIRowid*), SQLT_RDD, m_pNO_Rid_cells),
                define(m_pStmt1, 4, m_lC_ID, kLong, SQLT_INT, m_lC_ID_cells),
                define(m_pStmt1, 5, m_pO_Rid, sizeof(OCIRowid*), SQLT_RDD, m_pO_Rid_cells)},
               L"Error in Statement 1 OCIDefineByPos call"))
        return FALSE;
    if (!prepare(m_pStmt2, szSQL2, kDelete, 2) ||
        !Group({rowids(m_pStmt2, ":no_rowid", m_pNO_Rid, m_pNO_Rid_cells)}, L"Error in Statement 2 OCIBindByName call"))
        return FALSE;
    if (!prepare(m_pStmt3, szSQL3, kCarrier, 3) ||
        !Group({longs(m_pStmt3, ":carrier_id", m_lCarrier_ID, m_lCarrier_ID_cells),
                rowids(m_pStmt3, ":o_rowid", m_pO_Rid, m_pO_Rid_cells)},
               L"Error in Statement 3 OCIBindByName call"))
        return FALSE;
    if (!prepare(m_pStmt4, szSQL4, kStamp, 4) ||
        !Group({longs(m_pStmt4, ":w_id", m_lW_ID2, m_lW_ID2_cells), longs(m_pStmt4, ":d_id", m_lD_ID, m_lD_ID_cells),
                longs(m_pStmt4, ":o_id", m_lDel_O_ID, m_lDel_O_ID_cells),
                m_pStmt4.BindByName(":cr_date", m_szToday, sizeof m_szToday[0], SQLT_STR, m_szToday_cells.ind,
                                    m_szToday_cells.alen, m_szToday_cells.rcode)},
               L"Error in Statement 4 OCIBindByName call"))
        return FALSE;
    if (!prepare(m_pStmt5, szSQL5, PerDistrict(kSum), 5))
        return FALSE;
    sword status = m_pStmt5.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT);
    // A query takes no array input, so each slot is bound to placeholders of its own. The number
    // is the slot, not the district: if the first row fetched is for district 3, :d_id1 carries 3.
    // Binding each slot's own indicator lets an unused slot pass null.
    for (int d = 1; d <= D && !KXC_OraFailed(status); ++d) {
        char district[10], order[10];
        std::snprintf(district, sizeof district, ":d_id%d", d);
        std::snprintf(order, sizeof order, ":o_id%d", d);
        Cells& cd = m_lD_ID_cells;
        Cells& co = m_lDel_O_ID_cells;
        status = m_pStmt5.BindByName(district, &m_lD_ID[d - 1], kLong, SQLT_INT, &cd.ind[d - 1], &cd.alen[d - 1],
                                     &cd.rcode[d - 1]);
        if (!KXC_OraFailed(status))
            status = m_pStmt5.BindByName(order, &m_lDel_O_ID[d - 1], kLong, SQLT_INT, &co.ind[d - 1],
                                         &co.alen[d - 1], &co.rcode[d - 1]);
    }
    if (!Group({status}, L"Error in Statement 5 OCIBindByName call") ||
        !Group({define(m_pStmt5, 1, m_lCons, kLong, SQLT_INT, m_lCons_cells),
                define(m_pStmt5, 2, m_fAmt, sizeof m_fAmt[0], SQLT_FLT, m_fAmt_cells)},
               L"Error in Statement 5 OCIDefineByPos call"))
        return FALSE;
    // The sums defined by statement 5 are bound straight back as :amt, which is why they must be
    // in order of m_lD_ID before this statement runs.
    return prepare(m_pStmt6, szSQL6, kCredit, 6) &&
           Group({m_pStmt6.BindByName(":amt", m_fAmt, sizeof m_fAmt[0], SQLT_FLT, m_fAmt_cells.ind, m_fAmt_cells.alen,
                                      m_fAmt_cells.rcode),
                  longs(m_pStmt6, ":w_id", m_lW_ID2, m_lW_ID2_cells), longs(m_pStmt6, ":d_id", m_lD_ID, m_lD_ID_cells),
                  longs(m_pStmt6, ":c_id", m_lC_ID, m_lC_ID_cells)},
                 L"Error in Statement 6 OCIBindByName call");
}

// Pointers are cleared after freeing, so a second call frees no descriptor twice.
void CXact_Tran_Delivery_ORA8::FreeStatements()
{
    for (int d = 0; d < D; ++d)
        for (OCIRowid** rid : {&m_pNO_Rid[d], &m_pO_Rid[d]}) {
            if (*rid)
                OCIDescriptorFree(*rid, OCI_DTYPE_ROWID);
            *rid = nullptr;
        }
    for (CKXOraStatement* stmt : {&m_pStmt1, &m_pStmt2, &m_pStmt3, &m_pStmt4, &m_pStmt5, &m_pStmt6})
        stmt->Free();
}

// Executes stmt for the first n slots of its bound arrays.
BOOL CXact_Tran_Delivery_ORA8::Run(CKXOraStatement& stmt, int n, const wchar_t* szExecute)
{
    const sword status = stmt.Execute(static_cast<ub4>(n));
    if (KXC_OraFailed(status))
        return Fail(szExecute, status);
    return TRUE;
}

// Returns the number of orders taken, held in slots 0 to n - 1, or 0 when the job has already been
// ended here. Selecting locks nothing, so the delete decides who owns an order: if it removes
// fewer rows than were selected, the whole attempt is undone and repeated.
int CXact_Tran_Delivery_ORA8::TakeNewOrders()
{
    // Until the orders are taken, or the job is cancelled.
    for (;;) {
        const sword status = m_pStmt1.Execute(D);
        if (status == OCI_NO_DATA) {
            Fail(L"No new orders to deliver");
            return 0;
        }
        if (KXC_OraFailed(status)) {
            Fail(L"Delivery : Statement 1 OCIStmtExecute", status);
            return 0;
        }
        const long n = RowCount(m_pStmt1, L"Delivery : Statement 1 OCIAttrGet");
        if (n < 0)
            return 0;
        // Statement 5 names every slot whatever n is, so the slots without an order must be null
        // or they would sum an order left from an earlier run.
        for (int d = static_cast<int>(n); d < D; ++d) {
            for (TPCC_ORA8_Cells<D>* c : {&m_lDel_O_ID_cells, &m_lW_ID2_cells, &m_lD_ID_cells, &m_lC_ID_cells,
                                          &m_lCarrier_ID_cells, &m_pNO_Rid_cells, &m_pO_Rid_cells})
                c->ind[d] = -1;
            m_pNO_Rid_cells.alen[d] = 0;
        }
        if (!Run(m_pStmt2, static_cast<int>(n), L"Delivery Stmt 2 OCIStmtExecute"))
            return 0;
        const long deleted = RowCount(m_pStmt2, L"Delivery : Statement 2 OCIAttrGet");
        if (deleted < 0)
            return 0;
        // With 10 orders selected and 2 of them already deleted by another session, only 8 rows
        // go; the rollback below restores those 8 before the next try.
        if (deleted == n)
            return static_cast<int>(n);
        // Another delivery took some of these orders first.
        OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
        if (CancelXact()) {
            m_Timer.SetEndTime(0, 0);
            return 0;
        }
    }
}

// Puts the sums in the order of m_lD_ID, because the rows of a UNION ALL have no promised order.
// Slots below i are final. For districts {1,2,3} and sums tagged {2,1,3}, i = 0 finds its tag at j
// = 1 and one swap finishes the work. Returns false when a district has no sum.
bool CXact_Tran_Delivery_ORA8::ReorderSums(int n)
{
    for (int i = 0; i < n; ++i) {
        if (m_lCons[i] == m_lD_ID[i])
            continue;
        int j = i + 1;
        while (j < n && m_lCons[j] != m_lD_ID[i])
            ++j;
        if (j == n)
            return false;
        std::swap(m_lCons[i], m_lCons[j]);
        std::swap(m_fAmt[i], m_fAmt[j]);
        // The indicator moves with its amount, as statement 6 reads both.
        std::swap(m_fAmt_cells.ind[i], m_fAmt_cells.ind[j]);
    }
    return true;
}

// Each step after TakeNewOrders works on the same n slots, and a count that differs from n ends
// the job before the commit.
BOOL CXact_Tran_Delivery_ORA8::Execute()
{
    TPCC_DELIVERY_INPUT in;
    if (!Start(&CTPCCInputs::DrawDelivery, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    // Array binds read one value per row, so the single warehouse, carrier and date are repeated
    // in each slot. The cells are reset too, because the previous run may have left nulls in them.
    for (int d = 0; d < D; ++d) {
        std::memcpy(m_szToday[d], in.m_szToday, sizeof m_szToday[d]);
        m_lCarrier_ID[d] = in.m_lO_Carrier_ID;
        m_lW_ID2[d] = in.m_lW_ID;
        for (TPCC_ORA8_Cells<D>* c : {&m_lD_ID_cells, &m_lDel_O_ID_cells, &m_lC_ID_cells, &m_lCarrier_ID_cells,
                                      &m_lW_ID2_cells, &m_lCons_cells, &m_fAmt_cells})
            c->Set(d, kLong);
        m_pNO_Rid_cells.Set(d, sizeof(OCIRowid*));
        m_pO_Rid_cells.Set(d, sizeof(OCIRowid*));
        m_szToday_cells.Set(d, sizeof m_szToday[d]);
    }

    const int n = TakeNewOrders();
    if (n == 0)
        return FALSE;
    if (!Run(m_pStmt3, n, L"Delivery Stmt 3 OCIStmtExecute"))
        return FALSE;
    const long carried = RowCount(m_pStmt3, L"Delivery : Statement 3 OCIAttrGet");
    if (carried < 0)
        return FALSE;
    if (carried != n)
        return Fail(L"Stmt 3: Rpc3 != Rpc1 ");
    // The row count is not compared with n here, since one order can have several lines.
    if (!Run(m_pStmt4, n, L"Delivery Stmt 4 OCIStmtExecute"))
        return FALSE;
    const sword status = m_pStmt5.Execute(static_cast<ub4>(n));
    // Running out of rows is not treated as an error at this point; the row count below decides.
    if (KXC_OraFailed(status) && status != OCI_NO_DATA)
        return Fail(L"Delivery Stmt 5 OCIStmtExecute", status);
    const long summed = RowCount(m_pStmt5, L"Delivery : Statement 5 OCIAttrGet");
    if (summed < 0)
        return FALSE;
    if (summed != n)
        return Fail(L"Stmt 5: Rpc5 != Rpc1 ");
    if (!ReorderSums(n))
        return Fail(L"Missing Order Line ");
    if (!Run(m_pStmt6, n, L"Delivery Stmt 6 OCIStmtExecute") ||
        RowCount(m_pStmt6, L"Delivery : Statement 6 OCIAttrGet") < 0)
        return FALSE;
    if (!Commit(L"Commit Error "))
        return FALSE;

    // Fetched order is arbitrary, so the ids are filed by district for output: an order of
    // district 3 goes to orders[2]. The range test guards the index.
    long orders[D] = {};
    for (int i = 0; i < n; ++i)
        if (m_lD_ID[i] >= 1 && m_lD_ID[i] <= D)
            orders[m_lD_ID[i] - 1] = m_lDel_O_ID[i];
    m_Timer.SetResponseTime();
    m_nRows = n;
    m_nBytes = 8 * static_cast<__int64>(n);
    if (OutputResults()) {
        std::wostream& out = Out();
        for (int d = 0; d < n; ++d)
            out << orders[d] << std::endl;
        out << std::endl;
    }
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}
