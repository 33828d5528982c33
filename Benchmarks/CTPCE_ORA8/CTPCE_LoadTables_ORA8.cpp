/*
 * Holds what the Oracle table loaders share: filling column arrays from generated rows, preparing
 * and binding insert statements, and loading a parent table along with its child table. Column
 * lists written as macros drive the fills, so each row structure reaches its arrays through the
 * same list that describes its columns. A loader with children opens a second statement after the
 * parent's, collects child rows while parents are made and sends them in arrays of their own. The
 * class records at the end let the loaders be created by name.
 */
#include "KXCoreStatics.h"

#include "CTPCE_LoadTables_ORA8.h"

#include "TPCE_Refresh.h"

#include "COracle8Driver.h"

#include <cstdio>

namespace {

// "%m/%d/%Y" of a date.
struct DayText {
    // Ten characters and the terminator, with one byte to spare.
    char text[12];
};

DayText Day(const kxDateTime& date)
{
    DayText day;
    // Zero padding gives the fixed form that the insert for E_DAILY_MARKET reads with TO_DATE: 5
    // March 2006 becomes "03/05/2006".
    std::snprintf(day.text, sizeof day.text, "%02d/%02d/%04d", date.GetMonth(), date.GetDay(), date.GetYear());
    return day;
}

// The two overloads let one text macro take both character arrays and std::string fields.
const char* Str(const char* text) { return text; }
const char* Str(const std::string& text) { return text.c_str(); }

const char kAccountPermissionInsert[] =
    "INSERT INTO E_ACCOUNT_PERMISSION(AP_CA_ID, AP_ACL, AP_TAX_ID, AP_L_NAME, AP_F_NAME) VALUES (:ap_ca_id, "
    ":ap_acl, :ap_tax_id, :ap_lname, :ap_fname)";
const char kWatchItemInsert[] = "INSERT INTO E_WATCH_ITEM(WI_WL_ID, WI_S_SYMB) VALUES (:wi_wl_id, :wi_s_symb)";

// Rows of every array, whatever the rows per commit.
const int kArrayRows = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Rows into arrays

#define TPCE_ORA8_PUT_INT(v) out.Int(static_cast<int>(v));
#define TPCE_ORA8_PUT_REAL(v) out.Real(v);
// Ids travel as doubles, which hold whole numbers exactly up to 2^53.
#define TPCE_ORA8_PUT_ID(v) out.Real(static_cast<double>(v));
#define TPCE_ORA8_PUT_TEXT(v) out.Text(Str(v));
// The temporary from Day ends with this statement, so Text has to copy the characters during the
// call.
#define TPCE_ORA8_PUT_DATE(v) out.Text(Day(v).text);
#define TPCE_ORA8_PUT_YN(v) out.Text((v) ? "Y" : "N");
#define TPCE_ORA8_PUT_BIT(v) out.Text((v) ? "1" : "0");
// Picks the macro for the column's kind and uses only the field. An entry of kind ID with a field
// F becomes out.Real(static_cast<double>(row.F)).
#define TPCE_ORA8_PUT(kind, field, name, width) TPCE_ORA8_PUT_##kind(row.field)
// The row of the arrays is taken as an rvalue, so callers can pass the result of At(k) directly.
// The calls follow the order of the column list.
#define TPCE_ORA8_DEFINE_FILL(ROW, columns)                    \
    void TPCE_ORA8_Fill(const ROW& row, TPCE_ORA8_ROW&& out) \
    {                                                        \
        columns(TPCE_ORA8_PUT)                               \
    }
#define TPCE_ORA8_DEFINE_ROW_FILL(T, id, rows, insert) \
    TPCE_ORA8_DEFINE_FILL(CTB_##T::RowType, TPCE_ORA8_##T##_COLUMNS)
// The list covers the plain row loaders. The definitions after it are for row types outside the
// list, as a type in both would be defined twice.
TPCE_ORA8_ROW_LOADERS(TPCE_ORA8_DEFINE_ROW_FILL)
TPCE_ORA8_DEFINE_FILL(E_CUSTOMER_ACCOUNT_ROW, TPCE_ORA8_E_CUSTOMER_ACCOUNT_COLUMNS)
TPCE_ORA8_DEFINE_FILL(E_WATCH_LIST_ROW, TPCE_ORA8_E_WATCH_LIST_COLUMNS)
TPCE_ORA8_DEFINE_FILL(E_DAILY_MARKET_ROW, TPCE_ORA8_E_DAILY_MARKET_COLUMNS)
TPCE_ORA8_DEFINE_FILL(E_CASH_TRANSACTION_ROW, TPCE_ORA8_E_CASH_TRANSACTION_COLUMNS)
TPCE_ORA8_DEFINE_FILL(TRADE_HISTORY_ROW, TPCE_ORA8_E_TRADE_HISTORY_COLUMNS)
TPCE_ORA8_DEFINE_FILL(E_HOLDING_HISTORY_ROW, TPCE_ORA8_E_HOLDING_HISTORY_COLUMNS)

void TPCE_ORA8_FillSummary(const E_HOLDING_ROW& row, TPCE_ORA8_ROW&& out)
{
    // Has its own name because E_HOLDING_ROW also fills E_HOLDING through TPCE_ORA8_Fill, and
    // overloads cannot differ by table alone.
    TPCE_ORA8_HOLDING_SUMMARY_COLUMNS(TPCE_ORA8_PUT)
}

// ---------------------------------------------------------------------------
// What every loader shares

OCIStmt* CreateStatement(COracle8Driver* pDriver, OCIError* pError, KXString& strSQL)
{
    // The result is null without a driver or after a reported error. Otherwise the caller owns the
    // handle and has to free it.
    if (!pDriver)
        return nullptr;
    OCIStmt* stmt = nullptr;
    sword status = OCIHandleAlloc(pDriver->m_pEnv, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) {
        pDriver->HandleError(status, pError, 0, 0);
        return nullptr;
    }
    const std::string text = KXC_OraText(strSQL);
    status = OCIStmtPrepare(stmt, pError, reinterpret_cast<const OraText*>(text.c_str()),
                            static_cast<ub4>(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        pDriver->HandleError(status, pError, 0, 0);
        // Freed only after the error is reported, since the caller gets null and could not free
        // it.
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        return nullptr;
    }
    return stmt;
}

void TPCE_ORA8_SetUpLoad(CKXC_LoadTableBase& job, int nTable, const char* lpInsert)
{
    job.m_nXactKind = LOAD_TABLE;
    // nTable gives both the offset of the job's id and the index into the table names, so it must
    // be a valid table number.
    job.m_nXactID = TPCE_ID_LOAD + nTable;
    job.m_szXactName = TPCE_LoadCaption(nTable);
    job.m_szXactDescription = job.m_szXactName;
    job.m_szTableName = TPCE_TABLE_NAMES[nTable];
    job.m_szSQL = lpInsert;
}

BOOL TPCE_ORA8_BindColumns(CXact& job, CKXOraColumnArrays& arrays, OCIStmt* pStmt)
{
    COracle8Driver* driver = KXC_OracleDriver(job);
    if (!driver)
        return FALSE;
    // The statement keeps the addresses of the arrays, so they must stay in place as long as it is
    // executed.
    const sword status = arrays.Bind(*driver, pStmt);
    if (status == OCI_SUCCESS)
        return TRUE;
    job.m_Timer.SetEndTime(0, 0);
    driver->HandleError(status, driver->m_pError, 0, 0);
    return FALSE;
}

bool TPCE_ORA8_ArraysHold(CXact& job, const KXString& table, __int64 nRows, int nMaxBatchRows, int nArrayRows)
{
    // The arrays are too small only if the table and the batch both exceed them. With arrays of
    // 1,000 rows, a table of 1,500 passes at a batch limit of 1,000 and fails at 1,200.
    if (nRows <= nArrayRows || nMaxBatchRows <= nArrayRows)
        return true;
    KXString text;
    text.Format(L"Table %s has %lld rows, more than the %d its loader's arrays hold.", table, nRows, nArrayRows);
    if (job.m_pDriver)
        job.m_pDriver->HandleErrorMsg(text, FALSE);
    return false;
}

// ---------------------------------------------------------------------------
// Parents with children

template <class GEN, class CHILD>
CTPCE_LoadWithChildren_ORA8<GEN, CHILD>::CTPCE_LoadWithChildren_ORA8(int nTable, const char* lpInsert,
                                                                     std::vector<KXC_ORA8_COLUMN> columns,
                                                                     int nChildTable, const char* lpChildInsert,
                                                                     std::vector<KXC_ORA8_COLUMN> childColumns)
    : CKXC_ParentLoad<CTPCE_Load_ORA8<GEN>>(KXString(TPCE_TABLE_NAMES[nChildTable]), nTable, lpInsert,
                                            std::move(columns), kArrayRows),
      m_szChildSQL(lpChildInsert), m_pChildStmt(nullptr),
      m_ChildColumns(std::move(childColumns), kArrayRows)
{
}

template <class GEN, class CHILD>
CTPCE_LoadWithChildren_ORA8<GEN, CHILD>::~CTPCE_LoadWithChildren_ORA8()
{
    // Called here because a base class destructor no longer reaches this class's override, and the
    // child statement would leak.
    Cleanup();
}

template <class GEN, class CHILD>
BOOL CTPCE_LoadWithChildren_ORA8<GEN, CHILD>::Cleanup()
{
    CXact_LoadTableBaseEx_ORA8::Cleanup();
    if (m_pChildStmt)
        OCIHandleFree(m_pChildStmt, OCI_HTYPE_STMT);
    // Cleanup runs after failures and again in the destructor, so the pointer is cleared to keep
    // the handle from being freed twice.
    m_pChildStmt = nullptr;
    return TRUE;
}

template <class GEN, class CHILD>
bool CTPCE_LoadWithChildren_ORA8<GEN, CHILD>::OpenLoad()
{
    // The parent's statement comes first. If the child's then fails, Cleanup closes both.
    if (!CTPCE_Load_ORA8<GEN>::OpenLoad())
        return false;
    COracle8Driver& driver = *KXC_OracleDriver(*this);
    KXString text = m_szChildSQL;
    // In backup mode the children follow their parents into the backup tables: E_WATCH_ITEM
    // becomes E_WATCH_ITEM_BAK.
    if (this->m_bBackupMode)
        text.Replace(this->m_szChildTable, this->m_szChildTable + L"_BAK");
    m_pChildStmt = CreateStatement(&driver, driver.m_pError, text);
    if (!m_pChildStmt || !TPCE_ORA8_BindColumns(*this, m_ChildColumns, m_pChildStmt)) {
        Cleanup();
        return false;
    }
    return true;
}

// Sends all collected children in arrays of at most the rows per commit, which must not exceed the
// 1000 rows of m_ChildColumns. With 2,300 children and 1,000 per commit it sends 1000, 1000 and
// 300.
template <class GEN, class CHILD>
bool CTPCE_LoadWithChildren_ORA8<GEN, CHILD>::SendChildRows()
{
    COracle8Driver& driver = *KXC_OracleDriver(*this);
    ChildArray& children = Children();
    const int nBatch = this->RowsPerCommit();
    int k = 0;
    auto send = [&] {
        // OCI_DEFAULT leaves the children uncommitted, in the same open transaction as other work
        // on this connection.
        const sword status = OCIStmtExecute(driver.m_pSvcCtx, m_pChildStmt, driver.m_pError, static_cast<ub4>(k), 0,
                                            nullptr, nullptr, OCI_DEFAULT);
        k = 0;
        if (status == OCI_SUCCESS)
            return true;
        this->m_Timer.Reset();
        driver.HandleError(status, driver.m_pError, 0, 0);
        return false;
    };
    for (int i = 0; i < children.GetSize(); ++i) {
        if (this->CancelXact()) {
            this->m_Timer.Reset();
            OCIBreak(driver.m_pSvcCtx, driver.m_pError);
            return false;
        }
        TPCE_ORA8_Fill(children.GetAt(i), m_ChildColumns.At(k++));
        if (k == nBatch && !send())
            return false;
    }
    if (k > 0 && !send())
        return false;
    // Reached only when every child was sent. After a failure or a cancel the rows stay in the
    // collection.
    children.RemoveAll();
    return true;
}

CXact_Load_E_CUSTOMER_ACCOUNT_ORA8::CXact_Load_E_CUSTOMER_ACCOUNT_ORA8()
    : CTPCE_LoadWithChildren_ORA8(
          TPCE_T_E_CUSTOMER_ACCOUNT,
          "INSERT INTO E_CUSTOMER_ACCOUNT(CA_ID, CA_B_ID, CA_C_ID, CA_NAME, CA_TAX_ST, CA_BAL) VALUES (:ca_id, "
          ":ca_b_id, :ca_c_id, :ca_name, :ca_tax_st, :ca_bal)",
          TPCE_ORA8_COLUMNS(TPCE_ORA8_E_CUSTOMER_ACCOUNT_COLUMNS), TPCE_T_E_ACCOUNT_PERMISSION,
          kAccountPermissionInsert, TPCE_ORA8_COLUMNS(TPCE_ORA8_E_ACCOUNT_PERMISSION_COLUMNS))
{
}

CXact_Load_E_WATCH_LIST_ORA8::CXact_Load_E_WATCH_LIST_ORA8()
    : CTPCE_LoadWithChildren_ORA8(TPCE_T_E_WATCH_LIST,
                                  "INSERT INTO E_WATCH_LIST(WL_ID, WL_C_ID) VALUES (:wl_id, :wl_c_id)",
                                  TPCE_ORA8_COLUMNS(TPCE_ORA8_E_WATCH_LIST_COLUMNS), TPCE_T_E_WATCH_ITEM,
                                  kWatchItemInsert, TPCE_ORA8_COLUMNS(TPCE_ORA8_E_WATCH_ITEM_COLUMNS))
{
}

bool CXact_Load_E_WATCH_LIST_ORA8::IsBatchFull(int k)
{
    // A parent can bring several children, so the batch also ends when enough of them have
    // gathered. This bounds the collection even while there are few parents.
    return CTPCE_LoadWithChildren_ORA8::IsBatchFull(k) || Children().GetSize() >= RowsPerCommit();
}

// ---------------------------------------------------------------------------
// E_DAILY_MARKET and E_TRADE_REQUEST

CXact_Load_E_DAILY_MARKET_ORA8::CXact_Load_E_DAILY_MARKET_ORA8()
    : CTPCE_Load_ORA8(TPCE_T_E_DAILY_MARKET,
                      "INSERT INTO E_DAILY_MARKET(DM_DATE, DM_S_SYMB, DM_CLOSE, DM_HIGH, DM_LOW, DM_VOL) VALUES "
                      "(TO_DATE(:dm_date,'mm/dd/YYYY'), :dm_s_symb, :dm_close, :dm_high, :dm_low, :dm_vol)",
                      TPCE_ORA8_COLUMNS(TPCE_ORA8_E_DAILY_MARKET_COLUMNS), kArrayRows)
{
}

BOOL CXact_Load_E_DAILY_MARKET_ORA8::PreIteration()
{
    if (!CTPCE_Load_ORA8::PreIteration())
        return FALSE;
    // The blocks are restarted after the base class has prepared the iteration, so that a refresh
    // loads the table from its first block again.
    if (ReloadsForRefresh())
        TPCE_RestartBlocks(m_LoadProgressManager, ProgressName());
    return TRUE;
}

CXact_Load_E_TRADE_REQUEST_ORA8::CXact_Load_E_TRADE_REQUEST_ORA8()
{
    TPCE_ORA8_SetUpLoad(*this, TPCE_T_E_TRADE_REQUEST, "");
}

// ---------------------------------------------------------------------------
// Class records, in the order of the unit's table.

#define TPCE_ORA8_LOADER_RECORDS(X) \
    X(E_CHARGE)                     \
    X(E_COMMISSION_RATE)            \
    X(E_TRADE_TYPE)                 \
    X(E_EXCHANGE)                   \
    X(E_INDUSTRY)                   \
    X(E_SECTOR)                     \
    X(E_STATUS_TYPE)                \
    X(E_TAXRATE)                    \
    X(E_ZIP_CODE)                   \
    X(E_CUSTOMER)                   \
    X(E_CUSTOMER_TAXRATE)           \
    X(E_CUSTOMER_ACCOUNT)           \
    X(E_ACCOUNT_PERMISSION)         \
    X(E_ADDRESS)                    \
    X(E_BROKER)                     \
    X(E_COMPANY)                    \
    X(E_COMPANY_COMPETITOR)         \
    X(E_DAILY_MARKET)               \
    X(E_FINANCIAL)                  \
    X(E_LAST_TRADE)                 \
    X(E_NEWS_ITEM)                  \
    X(E_NEWS_XREF)                  \
    X(E_SECURITY)                   \
    X(E_WATCH_LIST)                 \
    X(E_WATCH_ITEM)                 \
    X(E_CASH_TRANSACTION)           \
    X(E_HOLDING)                    \
    X(E_HOLDING_HISTORY)            \
    X(E_HOLDING_SUMMARY)            \
    X(E_SETTLEMENT)                 \
    X(E_TRADE)                      \
    X(E_TRADE_HISTORY)              \
    X(E_TRADE_REQUEST)

// The wxWidgets class record is what allows a loader to be created from its class name. Each one
// names CXact as its base.
#define TPCE_ORA8_IMPLEMENT_LOADER(T) wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_##T##_ORA8, CXact);
TPCE_ORA8_LOADER_RECORDS(TPCE_ORA8_IMPLEMENT_LOADER)
