/*
 * Expands the table list into one create job per table, and sets up by hand the job for the
 * collection type.
 */
#include "KXCoreStatics.h"
#include "TPCE_ORA8_Schema.h"

#define TPCE_ORA8_IMPLEMENT(T, n) KXC_IMPLEMENT_JOB(CXact_Create_##T##_ORA8, n, TPCE_ORA8_SetUpCreateTable)
TPCE_TABLES(TPCE_ORA8_IMPLEMENT)

CXact_Create_Types_ORA8::CXact_Create_Types_ORA8()
{
    m_szXactName = L"Create TPC-E Types";
    m_szXactDescription = L"Create the types used for the TPC-E";
    // PL/SQL accepts DDL only as dynamic SQL.
    m_szSQL = "BEGIN \tEXECUTE IMMEDIATE 'CREATE TYPE E_TradeList is TABLE of NUMBER';\tEND; ";
    m_nXactKind = CREATE_SP;
    m_nXactID = TPCE_ID_CREATE_TYPE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Create_Types_ORA8, CXact);
