// A job class that exists only in a library loaded at run time.
#include "KXXact.h"

class CBasesProbeXact : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CBasesProbeXact);

public:
    CBasesProbeXact() { SetXactID(4711); }
    BOOL Execute() override
    {
        m_nXactRows = 42;
        return TRUE;
    }
};

wxIMPLEMENT_DYNAMIC_CLASS(CBasesProbeXact, CXact);

extern "C" KX_EXPORT int BasesProbeEntry() { return 7; }
