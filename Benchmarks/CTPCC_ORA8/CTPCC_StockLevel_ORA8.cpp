/*
 * Runs the TPC-C stock-level transaction as a single call of C_SP_Stock_Level. PrepareStatements
 * binds the addresses of the members once, so Execute only copies freshly drawn inputs into them,
 * runs the block and finds the count in m_lLowStock.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_ORA8.h"

#include "COracle8Driver.h"

namespace {

const sb4 kLong = sizeof(long);

const char kCall[] = "BEGIN C_SP_Stock_Level (:w_id, :d_id, :threshold, :low_stock); END; ";

}  // namespace

CXact_Tran_Stock_Level_ORA8::CXact_Tran_Stock_Level_ORA8()
    : CTPCC_Tran_Base_ORA8(4), m_lW_ID(0), m_lD_ID(0), m_lThreshold(0), m_lLowStock(0), m_nLowStockindp(-1)
{
}

BOOL CXact_Tran_Stock_Level_ORA8::PrepareStatements()
{
    szSQL1 = kCall;
    CKXOraStatement& s = m_pStmt1;
    return Prepare(s, szSQL1, L"Error in Statement 1 OCIHandleAlloc call", L"Error in Statement 1 OCIStmtPrepare call") &&
           Group({s.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT), s.BindByName(":d_id", &m_lD_ID, kLong, SQLT_INT),
                  s.BindByName(":threshold", &m_lThreshold, kLong, SQLT_INT),
                  s.BindByName(":low_stock", &m_lLowStock, kLong, SQLT_INT, &m_nLowStockindp)},
                 L"Error in Stock Level : Statement 1 OCIBindByName calls");
}

void CXact_Tran_Stock_Level_ORA8::FreeStatements() { m_pStmt1.Free(); }

BOOL CXact_Tran_Stock_Level_ORA8::Execute()
{
    TPCC_STOCK_LEVEL_INPUT in;
    if (!Start(&CTPCCInputs::DrawStockLevel, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lThreshold = in.m_lThreshold;
    // Output and indicator are cleared so that a count from the previous run cannot pass for this
    // one.
    m_lLowStock = 0;
    m_nLowStockindp = -1;
    const sword status = m_pStmt1.Execute(1);
    // The procedure commits on success, so no commit follows here.
    if (KXC_OraFailed(status))
        return Fail(L"Stock Level : Statement 1 OCIStmtExecute", status);
    // Taken before the printing, which therefore adds nothing to the response time.
    m_Timer.SetResponseTime();
    m_nRows = 1;
    m_nBytes = 8;
    if (OutputResults()) {
        std::wostream& out = Out();
        out << L"Warehouse " << m_lW_ID << std::endl;
        out << L"District  " << m_lD_ID << std::endl;
        out << L"Low Stock " << m_lLowStock << std::endl;
        out << std::endl;
    }
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}
