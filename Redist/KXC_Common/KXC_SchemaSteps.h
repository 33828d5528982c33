// Steps of the schema jobs that run through any driver of the statement
// contract (SetSQL, ExecuteSQL, CloseSQL), shared by the DDL bases of the
// PostgreSQL and MySQL plug-ins. A failing statement is reported by the
// driver; the steps only answer FALSE.
#pragma once

#include "KXXact.h"

// The user's creation SQL of objectName for driver nDriverID into text, when
// the job's mappings are on and that text is not empty.
bool KXC_MappedCreationSQL(const CXact& job, const KXString& objectName, int nDriverID, KXString& text);

// Create table or index: runs builtIn, or in its place the user's non-empty
// creation SQL of objectName for the job's driver number when the job's
// mappings are on, under the job's timer, which ends on either outcome.
BOOL KXC_RunCreation(CXact& job, const KXString& builtIn, const KXString& objectName);

// Drop table: drops <table>_BAK (its result aside), then the table, under
// the job's timer, which ends with rows and bytes (cleared first).
BOOL KXC_DropTableAndBackup(CXact& job, const KXString& table, __int64& rows, __int64& bytes);

// Drop index: runs sql; the timer ends only when it succeeded.
BOOL KXC_RunDropIndex(CXact& job, const KXString& sql);

// Identity of a generated job: id, kind and both captions.
inline void KXC_SetUpJob(CXact& job, int nID, int nKind, const KXString& caption)
{
    job.m_szXactName = caption;
    job.m_szXactDescription = caption;
    job.m_nXactKind = nKind;
    job.m_nXactID = nID;
}

// A generated job class cls on base; members adds to its body.
#define KXC_DECLARE_JOB(cls, base, members) \
    class cls : public base {               \
        wxDECLARE_DYNAMIC_CLASS(cls);       \
                                            \
    public:                                 \
        cls();                              \
        members                             \
    };
// Create jobs report their built-in text.
#define KXC_BUILT_IN_SQL \
    KXString GetExecuteSQL() override { return m_szSQL; }
// The constructor of a generated job, set up by setUp(*this, n), and its
// class record, whose recorded base is CXact.
#define KXC_IMPLEMENT_JOB(cls, n, setUp) \
    cls::cls() { setUp(*this, n); }      \
    wxIMPLEMENT_DYNAMIC_CLASS(cls, CXact);
