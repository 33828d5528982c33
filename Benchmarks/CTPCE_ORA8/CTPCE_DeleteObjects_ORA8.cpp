/*
 * Expands the table list into one drop job per table, and sets up by hand the job that drops the
 * collection type.
 */
#include "KXCoreStatics.h"
#include "TPCE_ORA8_Schema.h"

#define TPCE_ORA8_IMPLEMENT(T, n) KXC_IMPLEMENT_JOB(CXact_Drop_##T##_ORA8, n, TPCE_ORA8_SetUpDropTable)
TPCE_TABLES(TPCE_ORA8_IMPLEMENT)

CXact_Drop_Types_ORA8::CXact_Drop_Types_ORA8()
{
    m_szXactName = L"Drop Types";
    m_szXactDescription = L"Drop Types";
    m_szSQL = "BEGIN \tEXECUTE IMMEDIATE 'DROP TYPE E_TradeList';\tEND; ";
    m_nXactKind = DROP_SP;
    m_nXactID = TPCE_ID_DROP_TYPE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Drop_Types_ORA8, CXact);
