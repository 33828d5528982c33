/*
 * Copies the parameters of a test run by value, but gives each copy its own clone of the profile,
 * which the destructor deletes.
 */
#include "KXTestParms.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTestParms, CKXObject);

CTestParms::CTestParms()
    : m_nScriptMode(0), m_bReprepareScripts(FALSE), m_pProfile(nullptr), m_nUserID(1), m_nRunID(0),
      m_nIterations(1), m_nUserLoad(1), m_nMaxUserLoad(1), m_nPrevUserLoad(0), m_nNextUserLoad(0)
{
}

// The pointer must be null before the assignment, because CopyProfile deletes whatever it holds.
CTestParms::CTestParms(const CTestParms& other) : CKXObject(), m_pProfile(nullptr) { *this = other; }

CTestParms& CTestParms::operator=(const CTestParms& other)
{
    if (this == &other)
        return *this;
    CopyProfile(other.m_pProfile);
    m_nScriptMode = other.m_nScriptMode;
    m_bReprepareScripts = other.m_bReprepareScripts;
    m_nUserID = other.m_nUserID;
    m_nRunID = other.m_nRunID;
    m_nIterations = other.m_nIterations;
    m_nUserLoad = other.m_nUserLoad;
    m_nMaxUserLoad = other.m_nMaxUserLoad;
    m_nPrevUserLoad = other.m_nPrevUserLoad;
    m_nNextUserLoad = other.m_nNextUserLoad;
    m_XactList = other.m_XactList;
    return *this;
}

CTestParms::~CTestParms() { delete m_pProfile; }

void CTestParms::CopyProfile(const CProfile* pProfile)
{
    // Cloning comes before the delete, so passing the object's own profile works and a Clone that
    // throws leaves the old one in place.
    CProfile* copy = pProfile ? pProfile->Clone() : nullptr;
    delete m_pProfile;
    m_pProfile = copy;
}
