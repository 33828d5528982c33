/*
 * Carries a latency's type and bounds together with the user and test values of a run, and moves
 * the type and bounds through an archive.
 */
#include "KXLatency.h"

#include "KXArchive.h"

wxIMPLEMENT_DYNAMIC_CLASS(CLatency, CKXObject);

void CLatency::Initialize(int nUserID, KXEvent hTestEvent, int nTestValue1, int nTestValue2)
{
    m_nUserID = nUserID;
    m_hTestEvent = hTestEvent;
    m_nTestValue1 = nTestValue1;
    m_nTestValue2 = nTestValue2;
}

void CLatency::Serialize(CKXArchive& ar)
{
    CKXObject::Serialize(ar);
    // Both branches keep the same order of elements; the values from Initialize are not archived
    // here.
    if (ar.IsLoading())
        ar >> CElement(L"LATENCY_TYPE") >> m_nLatencyType >> CElement(L"MINIMUM") >> m_nMinimum
           >> CElement(L"MAXIMUM") >> m_nMaximum;
    else
        ar << CElement(L"LATENCY_TYPE") << m_nLatencyType << CElement(L"MINIMUM") << m_nMinimum
           << CElement(L"MAXIMUM") << m_nMaximum;
}
