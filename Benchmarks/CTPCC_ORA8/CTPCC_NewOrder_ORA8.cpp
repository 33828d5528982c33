/*
 * Enters one order with its lines as a single transaction. Execute draws the input, calls a stored
 * procedure for the order number, taxes and customer data, lowers the stock, fetches item and
 * stock data with the query of the order's district, inserts the lines and commits. Slot i of the
 * line arrays stands for order line i; fetched rows may arrive in another order and are moved to
 * their lines before anything is computed from them. A missing item rolls the order back, which is
 * the planned result for some orders. PrepareStatements must run first, as it ties the member
 * arrays to the statements.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_ORA8.h"

#include "COracle8Driver.h"
#include "KXConvert.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const int kTries = 10;
const sb4 kLong = sizeof(long);
const sb4 kFloat = sizeof(float);

const char kProcedure[] =
    "BEGIN C_SP_New_Order (:w_id, :d_id, :c_id, :o_ol_cnt, :o_all_local, :c_discount, :c_last, :c_credit, :d_tax, "
    ":w_tax, :o_id, :retry, TO_DATE(:cr_date,'mm/dd/YY')); END; ";
// The DECODE adds 91 when fewer than 10 would remain. With 15 in stock and 7 ordered, 15 - 7 - 10
// is negative, so the new quantity is 15 - 7 + 91 = 99. With 20 in stock it is simply 13, and
// exactly 10 remaining adds nothing.
const char kStockUpdate[] =
    "UPDATE C_Stock Set s_order_cnt = s_order_cnt +1, s_ytd = s_ytd +:ol_quantity, s_remote_cnt = s_remote_cnt + "
    ":s_remote, s_quantity = s_quantity - :ol_quantity + DECODE(SIGN(s_quantity-:ol_quantity-10),-1,91,0) WHERE "
    "s_i_id = :ol_i_id AND s_w_id = :ol_supply_w_id";
// A column name cannot be a bind variable, so the s_dist column is written into the text and each
// district needs a query of its own. The literal in column 1 is the line number, by which
// ReorderLines recognises a row.
const wchar_t kItemSelect[] =
    L"SELECT %ld,C_Stock.rowid,i_price,i_name,i_data,s_dist_%02d,s_data,s_quantity \t\t\t\tFROM C_Item, C_Stock "
    L"WHERE i_id = :%ld AND s_w_id = :%ld AND s_i_id = i_id ";
const char kLineInsert[] =
    "INSERT INTO C_Order_Line (ol_o_id,ol_d_id,ol_w_id,ol_number,ol_delivery_d,ol_i_id,ol_supply_w_id,ol_quantity,"
    "ol_amount,ol_dist_info) VALUES (:ol_o_id, :ol_d_id, :ol_w_id, :ol_number, :null_date, :ol_i_id, "
    ":ol_supply_w_id, :ol_quantity, :ol_amount, :ol_dist_info)";
// 1 January 1899, 00:00:00: the delivery date of a new order line.
const unsigned char kNullDate[7] = {118, 199, 1, 1, 1, 1, 1};

// The item query of district nDistrict: one SELECT per line.
KXString ItemQuery(int nDistrict)
{
    KXString query;
    for (long i = 0; i < TPCC_ORA8_LINES; ++i) {
        KXString select;
        select.Format(kItemSelect, i, nDistrict, i + 10, i + 30);
        if (i > 0)
            query += L" UNION ALL ";
        query += select;
    }
    return query;
}

// Exchanges whole buffers of W bytes, so the result does not depend on where a text ends.
template <int N, size_t W>
void SwapText(char (&a)[N][W], int i, int j)
{
    char held[W];
    std::memcpy(held, a[i], W);
    std::memcpy(a[i], a[j], W);
    std::memcpy(a[j], held, W);
}

// Indicator, length and return code describe one value and have to move together with it.
template <int N>
void SwapCells(TPCC_ORA8_Cells<N>& c, int i, int j)
{
    std::swap(c.ind[i], c.ind[j]);
    std::swap(c.alen[i], c.alen[j]);
    std::swap(c.rcode[i], c.rcode[j]);
}

}  // namespace

// The indicators of the discount and the taxes start at -1, meaning null, until the procedure
// supplies values.
CXact_Tran_New_Order_ORA8::CXact_Tran_New_Order_ORA8()
    : CTPCC_Tran_Base_ORA8(0), m_lW_ID(0), m_lD_ID(0), m_lC_ID(0), m_lO_OL_Cnt(0), m_lO_All_Local(0),
      m_fC_Discount(0), m_nC_Discountindp(-1), m_szCust_Last(), m_szCust_Credit(), m_fDistrict_Tax(0),
      m_nDistrict_Taxindp(-1), m_fWarehouse_Tax(0), m_nWarehouse_Taxindp(-1), m_lOrder_ID(0), m_lRetry(0),
      m_szToday(), m_lI_ID(), m_lS_W_ID(), m_lOL_Qty(), m_lS_Remote(), m_lCons(), m_szS_Rowid(), m_fI_Price(),
      m_szI_Name(), m_szI_Data(), m_szS_Dist_Info(), m_szS_Data(), m_lS_Quantity(), m_lOL_O_ID(), m_lOL_D_ID(),
      m_lOL_W_ID(), m_lOL_Number(), m_szNull_Date(), m_fOL_Amount(), m_lRollback(0)
{
}

// Prepares the procedure call, the stock update, one item query per district and the line insert.
// They share arrays and cells: marking a line null once affects the update, the query and the
// insert alike.
BOOL CXact_Tran_New_Order_ORA8::PrepareStatements()
{
    szSQL1 = kProcedure;
    if (!Prepare(m_pStmt1, szSQL1, L"Error in Statement 1 OCIHandleAlloc call",
                 L"Error in Statement 1 OCIStmtPrepare call"))
        return FALSE;
    CKXOraStatement& s1 = m_pStmt1;
    // Inputs and outputs are bound the same way. The discount and the taxes carry an indicator, so
    // the procedure can return null for them.
    if (!Group({s1.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT), s1.BindByName(":d_id", &m_lD_ID, kLong, SQLT_INT),
                s1.BindByName(":c_id", &m_lC_ID, kLong, SQLT_INT),
                s1.BindByName(":o_ol_cnt", &m_lO_OL_Cnt, kLong, SQLT_INT),
                s1.BindByName(":o_all_local", &m_lO_All_Local, kLong, SQLT_INT),
                s1.BindByName(":c_discount", &m_fC_Discount, kFloat, SQLT_FLT, &m_nC_Discountindp),
                s1.BindByName(":c_last", m_szCust_Last, sizeof m_szCust_Last, SQLT_STR),
                s1.BindByName(":c_credit", m_szCust_Credit, sizeof m_szCust_Credit, SQLT_STR),
                s1.BindByName(":d_tax", &m_fDistrict_Tax, kFloat, SQLT_FLT, &m_nDistrict_Taxindp),
                s1.BindByName(":w_tax", &m_fWarehouse_Tax, kFloat, SQLT_FLT, &m_nWarehouse_Taxindp),
                s1.BindByName(":o_id", &m_lOrder_ID, kLong, SQLT_INT),
                s1.BindByName(":retry", &m_lRetry, kLong, SQLT_INT),
                s1.BindByName(":cr_date", m_szToday, sizeof m_szToday, SQLT_STR)},
               L"Error in New Order : Statement 1 OCIBindByName calls"))
        return FALSE;

    szSQL2 = kStockUpdate;
    if (!Prepare(m_pStmt2, szSQL2, L"Error in Statement 2 OCIHandleAlloc call",
                 L"Error in Statement 2 OCIStmtPrepare call"))
        return FALSE;
    CKXOraStatement& s2 = m_pStmt2;
    // Binds the start of an array with the size of one element; an execution for n rows then reads
    // elements 0 to n - 1.
    auto lines = [&](CKXOraStatement& s, const char* name, long* values, TPCC_ORA8_Cells<TPCC_ORA8_LINES>& c) {
        return s.BindByName(name, values, kLong, SQLT_INT, c.ind, c.alen, c.rcode);
    };
    // The update uses :ol_quantity three times, but one bind by name serves all three.
    if (!Group({lines(s2, ":ol_i_id", m_lI_ID, m_lI_ID_cells), lines(s2, ":ol_supply_w_id", m_lS_W_ID, m_lS_W_ID_cells),
                lines(s2, ":ol_quantity", m_lOL_Qty, m_lOL_Qty_cells),
                lines(s2, ":s_remote", m_lS_Remote, m_lS_Remote_cells)},
               L"Error in New Order : Statement 2 OCIBindByName calls"))
        return FALSE;

    // Emptied first so that preparing again does not append a second set of queries.
    szSQL3.RemoveAll();
    for (int d = 1; d <= TPCC_ORA8_DISTRICTS; ++d) {
        const KXString query = ItemQuery(d);
        szSQL3.Add(query);
        CKXOraStatement& s3 = m_pStmt3[d - 1];
        if (!Prepare(s3, KXC_OraText(query), L"Error in Statement 3 OCIHandleAlloc call",
                     L"Error in Statement 3 OCIStmtPrepare call"))
            return FALSE;
        // Each line is bound to its own pair of placeholders with its own indicators. An unused
        // line passes null, and since a comparison with null is never true, its SELECT returns no
        // row.
        for (int i = 0; i < TPCC_ORA8_LINES; ++i) {
            char item[8], warehouse[8];
            std::snprintf(item, sizeof item, ":%d", i + 10);
            std::snprintf(warehouse, sizeof warehouse, ":%d", i + 30);
            TPCC_ORA8_Cells<TPCC_ORA8_LINES>& ci = m_lI_ID_cells;
            TPCC_ORA8_Cells<TPCC_ORA8_LINES>& cw = m_lS_W_ID_cells;
            if (!Group({s3.BindByName(item, &m_lI_ID[i], kLong, SQLT_INT, &ci.ind[i], &ci.alen[i], &ci.rcode[i]),
                        s3.BindByName(warehouse, &m_lS_W_ID[i], kLong, SQLT_INT, &cw.ind[i], &cw.alen[i],
                                      &cw.rcode[i])},
                       L"Error in New Order : Statement 3 OCIBindByName call"))
                return FALSE;
            ci.Null(i);
            cw.Null(i);
        }
        // All district queries define the same arrays, so these hold the rows of whichever query
        // ran last.
        auto define = [&](ub4 position, void* values, sb4 size, ub2 type, TPCC_ORA8_Cells<TPCC_ORA8_LINES>& c) {
            return s3.DefineByPos(position, values, size, type, c.ind, c.alen, c.rcode);
        };
        const sword defines[8] = {
            define(1, m_lCons, kLong, SQLT_INT, m_lCons_cells),
            define(2, m_szS_Rowid, sizeof m_szS_Rowid[0], SQLT_STR, m_szS_Rowid_cells),
            define(3, m_fI_Price, kFloat, SQLT_FLT, m_fI_Price_cells),
            define(4, m_szI_Name, sizeof m_szI_Name[0], SQLT_STR, m_szI_Name_cells),
            define(5, m_szI_Data, sizeof m_szI_Data[0], SQLT_STR, m_szI_Data_cells),
            define(6, m_szS_Dist_Info, sizeof m_szS_Dist_Info[0], SQLT_STR, m_szS_Dist_Info_cells),
            define(7, m_szS_Data, sizeof m_szS_Data[0], SQLT_STR, m_szS_Data_cells),
            define(8, m_lS_Quantity, kLong, SQLT_INT, m_lS_Quantity_cells),
        };
        // The column in the message counts from 1, the query from 0.
        for (int k = 0; k < 8; ++k)
            if (KXC_OraFailed(defines[k])) {
                KXString text;
                text.Format(L"Error in New Order : Statement 3 OCIDefineByPos %d call %d", k + 1, d - 1);
                Report(text, defines[k]);
                return FALSE;
            }
    }

    szSQL4 = kLineInsert;
    if (!Prepare(m_pStmt4, szSQL4, L"Error in Statement 4 OCIHandleAlloc call",
                 L"Error in Statement 4 OCIStmtPrepare call"))
        return FALSE;
    CKXOraStatement& s4 = m_pStmt4;
    // One row per placeholder of the insert. The bind handle is kept because the array strides are
    // set through it in a second pass.
    struct Insert {
        const char* name;
        void* values;
        sb4 size;
        ub2 type;
        TPCC_ORA8_Cells<TPCC_ORA8_LINES>* cells;
        OCIBind* bind;
    } inserts[10] = {
        {":ol_o_id", m_lOL_O_ID, kLong, SQLT_INT, &m_lOL_O_ID_cells, nullptr},
        {":ol_d_id", m_lOL_D_ID, kLong, SQLT_INT, &m_lOL_D_ID_cells, nullptr},
        {":ol_w_id", m_lOL_W_ID, kLong, SQLT_INT, &m_lOL_W_ID_cells, nullptr},
        {":ol_number", m_lOL_Number, kLong, SQLT_INT, &m_lOL_Number_cells, nullptr},
        {":null_date", m_szNull_Date, sizeof m_szNull_Date[0], SQLT_DAT, &m_szNull_Date_cells, nullptr},
        {":ol_i_id", m_lI_ID, kLong, SQLT_INT, &m_lI_ID_cells, nullptr},
        {":ol_supply_w_id", m_lS_W_ID, kLong, SQLT_INT, &m_lS_W_ID_cells, nullptr},
        {":ol_quantity", m_lOL_Qty, kLong, SQLT_INT, &m_lOL_Qty_cells, nullptr},
        {":ol_amount", m_fOL_Amount, kFloat, SQLT_FLT, &m_fOL_Amount_cells, nullptr},
        {":ol_dist_info", m_szS_Dist_Info, sizeof m_szS_Dist_Info[0], SQLT_STR, &m_nOL_Dist_Info, nullptr},
    };
    for (Insert& b : inserts) {
        const sword status = s4.BindByName(b.name, b.values, b.size, b.type, b.cells->ind, b.cells->alen,
                                           b.cells->rcode, &b.bind);
        if (!Group({status}, L"Error in New Order : Statement 4 OCIBindByName calls"))
            return FALSE;
    }
    for (Insert& b : inserts) {
        const sword status = OCIBindArrayOfStruct(b.bind, m_pOra->m_pError, b.size, sizeof(sb2), sizeof(ub2),
                                                  sizeof(ub2));
        if (!Group({status}, L"Error in New Order : Statement 4 OCIBindArrayOfStruct calls"))
            return FALSE;
    }
    // The date is the same for every new line, so it is filled in once here and Execute leaves it
    // alone.
    for (auto& date : m_szNull_Date)
        std::memcpy(date, kNullDate, sizeof kNullDate);
    return TRUE;
}

void CXact_Tran_New_Order_ORA8::FreeStatements()
{
    m_pStmt1.Free();
    m_pStmt2.Free();
    for (CKXOraStatement& stmt : m_pStmt3)
        stmt.Free();
    m_pStmt4.Free();
}

// Exchanges two fetched rows across all eight columns of the item query. The input arrays are left
// out on purpose: they are already in line order, and moving them would separate an item from its
// quantity.
void CXact_Tran_New_Order_ORA8::SwapItemStock(int a, int b)
{
    std::swap(m_lCons[a], m_lCons[b]);
    SwapCells(m_lCons_cells, a, b);
    SwapText(m_szS_Rowid, a, b);
    SwapCells(m_szS_Rowid_cells, a, b);
    std::swap(m_fI_Price[a], m_fI_Price[b]);
    SwapCells(m_fI_Price_cells, a, b);
    SwapText(m_szI_Name, a, b);
    SwapCells(m_szI_Name_cells, a, b);
    SwapText(m_szI_Data, a, b);
    SwapCells(m_szI_Data_cells, a, b);
    SwapText(m_szS_Dist_Info, a, b);
    SwapCells(m_szS_Dist_Info_cells, a, b);
    SwapText(m_szS_Data, a, b);
    SwapCells(m_szS_Data_cells, a, b);
    std::swap(m_lS_Quantity[a], m_lS_Quantity[b]);
    SwapCells(m_lS_Quantity_cells, a, b);
}

// The values line i binds to the stock update and the insert.
void CXact_Tran_New_Order_ORA8::SetLine(int i, bool bPresent)
{
    // The insert reads the fetched district text through separate cells, m_nOL_Dist_Info, so the
    // line's state does not overwrite what the fetch reported. A null line matches no stock row in
    // the update and fetches nothing in the query.
    struct Value {
        TPCC_ORA8_Cells<TPCC_ORA8_LINES>& cells;
        ub2 size;
    } values[] = {
        {m_lI_ID_cells, kLong},       {m_lS_W_ID_cells, kLong},     {m_lOL_Qty_cells, kLong},
        {m_lS_Remote_cells, kLong},   {m_lOL_O_ID_cells, kLong},    {m_lOL_D_ID_cells, kLong},
        {m_lOL_W_ID_cells, kLong},    {m_lOL_Number_cells, kLong},  {m_szNull_Date_cells, 7},
        {m_fOL_Amount_cells, kFloat}, {m_nOL_Dist_Info, sizeof m_szS_Dist_Info[0]},
    };
    for (Value& v : values) {
        if (bPresent)
            v.cells.Set(i, v.size);
        else
            v.cells.Null(i);
    }
}

// Tries the procedure up to kTries times and returns TRUE at the first success. Missing data ends
// the job at once, since repeating the call would not help; other errors are followed by a
// rollback and another try.
BOOL CXact_Tran_New_Order_ORA8::CallProcedure()
{
    sword status = OCI_SUCCESS;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        status = m_pStmt1.Execute(1);
        if (!KXC_OraFailed(status))
            return TRUE;
        // Without the customer, district or warehouse there is no order to enter.
        if (NoData(status)) {
            KXString text;
            text.Format(L"New Order: customer %ld of district %ld of warehouse %ld could not be found.", m_lC_ID,
                        m_lD_ID, m_lW_ID);
            return Fail(text, status);
        }
        // Undoes what the failed attempt may have done, so that the next one starts from a fresh
        // transaction.
        OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    }
    // status still holds the error of the last attempt, which is reported ahead of the general
    // message.
    m_Timer.SetEndTime(0, 0);
    Report(nullptr, status);
    KXString text;
    text.Format(L"New Order Timed Out after %d tries ", kTries);
    m_pOra->HandleErrorMsg(text, FALSE);
    return FALSE;
}

BOOL CXact_Tran_New_Order_ORA8::MissingItem(long lLine)
{
    RollBack();
    // The planned invalid item is the last line's; the rollback is the
    // expected end of such an order.
    if (m_lRollback == 1 && lLine == m_lO_OL_Cnt - 1) {
        if (OutputResults())
            Out() << L"Order had invalid item number" << std::endl;
        return TRUE;
    }
    KXString text;
    text.Format(L"New Order: Item %ld does not exist.", m_lI_ID[lLine]);
    m_pOra->HandleErrorMsg(text, FALSE);
    return FALSE;
}

int CXact_Tran_New_Order_ORA8::ReorderLines(int nFetched)
{
    const int lines = static_cast<int>(m_lO_OL_Cnt);
    // Places past the fetched rows still hold data of an earlier order, so they are marked empty
    // before the search.
    for (int p = nFetched; p < lines; ++p) {
        m_lCons_cells.ind[p] = -1;
        m_szS_Rowid_cells.ind[p] = -1;
    }
    auto present = [&](int p) { return m_lCons_cells.ind[p] != -1; };
    int absent = 0;
    for (int p = 0; p < lines; ++p) {
        if (present(p) && m_lCons[p] == p)
            continue;
        // Rows not yet placed stand together from p onward. If place p itself is empty, no later
        // place has a row either, and the search is skipped.
        int q = p + 1;
        while (present(p) && q < lines && !(present(q) && m_lCons[q] == p))
            ++q;
        if (present(p) && q < lines) {
            SwapItemStock(p, q);
            continue;
        }
        // No row for line p: the row standing here goes to the first later
        // place without a row.
        ++absent;
        SetLine(p, false);
        if (present(p)) {
            int r = p + 1;
            while (r < lines && present(r))
                ++r;
            if (r < lines)
                SwapItemStock(p, r);
        }
    }
    return absent;
}

bool CXact_Tran_New_Order_ORA8::InsertLines(int nAbsent)
{
    const int lines = static_cast<int>(m_lO_OL_Cnt);
    auto insert = [&](int first, int last, const wchar_t* szExecute) {
        const sword status = m_pStmt4.Execute(static_cast<ub4>(last + 1), static_cast<ub4>(first));
        if (KXC_OraFailed(status)) {
            Fail(szExecute, status);
            return false;
        }
        const long count = RowCount(m_pStmt4, L"New Order : Statement 4 OCIAttrGet");
        if (count < 0)
            return false;
        if (count != last + 1 - first) {
            KXString text;
            text.Format(L"New Order: %ld of %d order lines were inserted.", count, last + 1 - first);
            Fail(text);
            return false;
        }
        return true;
    };
    if (nAbsent == 0)
        return insert(0, lines - 1, L"New Order : Statement 4 OCIStmtExecute 1");
    for (int s = 0; s < lines; ++s) {
        if (m_lI_ID_cells.ind[s] == -1)
            continue;
        int e = s;
        while (e + 1 < lines && m_lI_ID_cells.ind[e + 1] != -1)
            ++e;
        if (!insert(s, e, L"New Order : Statement 4 OCIStmtExecute 2"))
            return false;
        // Continues after the run; the loop's increment steps onto the absent line behind it.
        s = e;
    }
    return true;
}

// Runs the statements in the order their data requires. The procedure supplies the order number
// for the lines, and the stock update precedes the query so that the fetched quantities are those
// after the sale.
BOOL CXact_Tran_New_Order_ORA8::Execute()
{
    TPCC_NEW_ORDER_INPUT in;
    if (!Start(&CTPCCInputs::DrawNewOrder, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lC_ID = in.m_lC_ID;
    m_lO_OL_Cnt = in.m_lO_OL_Cnt;
    m_lO_All_Local = in.m_lO_All_Local;
    m_lRollback = in.m_lRollback;
    std::memcpy(m_szToday, in.m_szToday, sizeof m_szToday);
    const int lines = static_cast<int>(m_lO_OL_Cnt);
    // Slots past the order's line count are set to null, because the item query names all
    // TPCC_ORA8_LINES of them.
    for (int i = 0; i < TPCC_ORA8_LINES; ++i) {
        m_lI_ID[i] = in.m_lI_ID[i];
        m_lS_W_ID[i] = in.m_lS_W_ID[i];
        m_lS_Remote[i] = in.m_lS_Remote[i];
        m_lOL_Qty[i] = in.m_lOL_Qty[i];
        m_lOL_W_ID[i] = in.m_lOL_W_ID[i];
        m_lOL_D_ID[i] = in.m_lOL_D_ID[i];
        m_lOL_Number[i] = in.m_lOL_Number[i];
        SetLine(i, i < lines);
        m_szS_Rowid_cells.alen[i] = sizeof m_szS_Rowid[0];
    }
    // Cleared so that no customer text or rate of the previous order can appear in this one.
    m_szCust_Last[0] = '\0';
    m_szCust_Credit[0] = '\0';
    m_nC_Discountindp = m_nDistrict_Taxindp = m_nWarehouse_Taxindp = -1;
    m_lRetry = 0;

    if (!CallProcedure())
        return FALSE;

    sword status = m_pStmt2.Execute(static_cast<ub4>(lines));
    if (KXC_OraFailed(status))
        return Fail(L"New Order : Statement 2 OCIStmtExecute", status);
    const long updated = RowCount(m_pStmt2, L"New Order : Statement 2 OCIAttrGet");
    if (updated < 0)
        return FALSE;

    // The district number, counted from 1, selects the query with the matching s_dist column.
    CKXOraStatement& query = m_pStmt3[m_lD_ID - 1];
    status = query.Execute(static_cast<ub4>(lines));
    // Fewer rows than lines is an expected result here and is handled below as a missing item.
    if (KXC_OraFailed(status) && status != OCI_NO_DATA)
        return Fail(L"New Order : Statement 3 OCIStmtExecute", status);
    const long fetched = RowCount(query, L"New Order : Statement 3 OCIAttrGet");
    if (fetched < 0)
        return FALSE;
    if (status == OCI_NO_DATA) {
        // The first line without a row names the missing item.
        bool found[TPCC_ORA8_LINES] = {};
        for (long r = 0; r < fetched && r < lines; ++r)
            if (m_lCons_cells.ind[r] != -1 && m_lCons[r] >= 0 && m_lCons[r] < lines)
                found[m_lCons[r]] = true;
        long missing = 0;
        while (missing < lines - 1 && found[missing])
            ++missing;
        return MissingItem(missing);
    }

    const int absent = ReorderLines(static_cast<int>(fetched));
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        // Known only after the procedure has run, so it is filled in here and not with the other
        // inputs.
        m_lOL_O_ID[i] = m_lOrder_ID;
        if (m_lI_ID_cells.ind[i] == -1)
            continue;
        m_fOL_Amount[i] = static_cast<float>(m_lOL_Qty[i]) * m_fI_Price[i];
        total += m_fOL_Amount[i];
    }
    // Each line should have changed one stock row and fetched one row; different counts mean that
    // stock and order disagree, and nothing is inserted.
    if (updated != fetched) {
        KXString text;
        text.Format(L"New Order: the stock update changed %ld rows for %ld fetched lines.", updated, fetched);
        return Fail(text);
    }
    if (!InsertLines(absent))
        return FALSE;
    m_Timer.SetResponseTime();
    // The lines inserted so far are undone by MissingItem, which is told the first absent line.
    if (absent > 0) {
        for (int i = 0; i < lines; ++i)
            if (m_lI_ID_cells.ind[i] == -1)
                return MissingItem(i);
    }
    if (!Commit(L"New Order : Commit"))
        return FALSE;
    m_nRows += 1;
    m_nBytes += 658 + static_cast<__int64>(std::strlen(m_szCust_Last) + std::strlen(m_szCust_Credit));
    if (OutputResults())
        WriteResults(total);
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}

// Writes the order header and its lines; the arrays must already be in line order.
void CXact_Tran_New_Order_ORA8::WriteResults(double dTotal)
{
    // A discount of 0.1 and two taxes of 0.05 give 0.9 * 1.1 = 0.99, so lines worth 200 come to
    // 198.
    const float factor = (1.0f - m_fC_Discount) * (1.0f + m_fWarehouse_Tax + m_fDistrict_Tax);
    std::wostream& out = Out();
    out << m_lOrder_ID << tab << static_cast<double>(m_fWarehouse_Tax) << tab << static_cast<double>(m_fDistrict_Tax)
        << tab << static_cast<double>(m_fC_Discount) << tab << m_szCust_Last << tab << m_szCust_Credit << tab
        << static_cast<double>(factor) * dTotal << std::endl;
    for (int i = 0; i < m_lO_OL_Cnt; ++i) {
        // A line is marked B only when the item text and the stock text both contain ORIGINAL.
        const bool original = std::strstr(m_szI_Data[i], "ORIGINAL") && std::strstr(m_szS_Data[i], "ORIGINAL");
        out << static_cast<double>(m_fOL_Amount[i]) << tab << static_cast<double>(m_fI_Price[i]) << tab
            << m_lS_Quantity[i] << tab << m_szI_Name[i] << tab << (original ? L"B" : L"G") << std::endl;
    }
}
