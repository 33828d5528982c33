// CLatency: the latency settings of a job, with the run values it was
// initialised for.
//
// Archive keys: "LATENCY_TYPE" (int), "MINIMUM" (int, ms), "MAXIMUM" (int, ms).
#pragma once

#include "KXEvents.h"
#include "KXObject.h"

class KX_EXPORT CLatency : public CKXObject {
    wxDECLARE_DYNAMIC_CLASS(CLatency);

public:
    enum { LATENCY_NONE = 0, LATENCY_FIXED = 1, LATENCY_RANDOM = 2 };

    CLatency() {}
    ~CLatency() override {}

    // Binds the settings to one virtual user of a run.
    void Initialize(int nUserID, KXEvent hTestEvent, int nTestValue1, int nTestValue2);
    void Serialize(CKXArchive& ar) override;

    bool operator==(const CLatency& o) const
    {
        return m_nLatencyType == o.m_nLatencyType && m_nMinimum == o.m_nMinimum &&
               m_nMaximum == o.m_nMaximum;
    }
    bool operator!=(const CLatency& o) const { return !(*this == o); }

    int m_nLatencyType = LATENCY_NONE;
    int m_nMinimum = 0;       // milliseconds
    int m_nMaximum = 0;       // milliseconds

    int m_nUserID = 0;
    KXEvent m_hTestEvent = nullptr;
    int m_nTestValue1 = 0;
    int m_nTestValue2 = 0;
};
