/*
 * Sets up the jobs that drop the TPC-H tables on Oracle.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_ORA8.h"
#include "TPCH_Defs.h"

CTPCH_DropTable_ORA8::CTPCH_DropTable_ORA8(int nTable)
{
    const KXString name(TPCH_TABLES[nTable].name);
    const KXString caption = L"Drop table " + name;
    SetName(caption);
    SetDescription(caption);
    m_szTableName = name;
    SetXactID(TPCH_ID_DROP_TABLE + nTable);
}

// Class names here use the list's second argument; the create jobs use the first.
#define TPCH_ORA_IMPLEMENT_DROP_TABLE(name, word, n) wxIMPLEMENT_DYNAMIC_CLASS(CXact_Delete_H_##word##_ORA8, CXact);
TPCH_TABLE_LIST(TPCH_ORA_IMPLEMENT_DROP_TABLE)
