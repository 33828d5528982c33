#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "KXDriverBase.h"

#include "TPCC_JobIDs.h"

// The transactions' work is not built yet: each run fails with a message.
#define TPCC_PG_IMPLEMENT_TRANSACTION(name, n, caption, description)          \
    CXact_Tran_##name##_PostgreSQL::CXact_Tran_##name##_PostgreSQL()          \
    {                                                                         \
        m_szXactName = caption;                                               \
        m_szXactDescription = description;                                    \
        m_nXactKind = randomTRANSACTION;                                      \
        m_nXactID = TPCC_ID_NEW_ORDER + n;                                    \
    }                                                                         \
    BOOL CXact_Tran_##name##_PostgreSQL::Execute()                            \
    {                                                                         \
        if (m_pDriver)                                                        \
            m_pDriver->HandleErrorMsg(L"" caption " is not built.", FALSE);   \
        return FALSE;                                                         \
    }                                                                         \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_##name##_PostgreSQL, CXact);
TPCC_PG_TRANSACTIONS(TPCC_PG_IMPLEMENT_TRANSACTION)
