// Generated job classes: identity and class records of jobs made from a
// table of definitions.
#pragma once

#include "KXXact.h"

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
