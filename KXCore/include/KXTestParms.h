// CTestParms: the parameters of a test for one virtual user, with the
// connection profile it runs against.
#pragma once

#include "KXProfile.h"
#include "KXXact.h"

class KX_EXPORT CTestParms : public CKXObject {
    wxDECLARE_DYNAMIC_CLASS(CTestParms);

public:
    CTestParms();
    // Copies hold a copy of the profile and share the job list's jobs.
    CTestParms(const CTestParms& other);
    CTestParms& operator=(const CTestParms& other);
    ~CTestParms() override;

    // Keeps a copy of the profile (null: none).
    void CopyProfile(const CProfile* pProfile);
    CProfile* GetProfile() const { return m_pProfile; }

    int GetUserID() const { return m_nUserID; }              // from 1
    void SetUserID(int id) { m_nUserID = id; }
    int GetRunID() const { return m_nRunID; }
    void SetRunID(int id) { m_nRunID = id; }
    int GetNumberOfIterations() const { return m_nIterations; }
    void SetNumberOfIterations(int n) { m_nIterations = n; }
    int GetUserLoad() const { return m_nUserLoad; }
    void SetUserLoad(int n) { m_nUserLoad = n; }
    int GetMaxUserLoad() const { return m_nMaxUserLoad; }
    void SetMaxUserLoad(int n) { m_nMaxUserLoad = n; }
    int GetPrevUserLoad() const { return m_nPrevUserLoad; }
    void SetPrevUserLoad(int n) { m_nPrevUserLoad = n; }
    int GetNextUserLoad() const { return m_nNextUserLoad; }
    void SetNextUserLoad(int n) { m_nNextUserLoad = n; }

    // The user's jobs of the run (not owned).
    CXactArray& GetXactList() { return m_XactList; }

    // An SQL-file job prepares the scripts of its plain statements anew for
    // every statement when m_nScriptMode is 1, m_bReprepareScripts is set
    // and the job's own CXact::m_nScriptMode is 1.
    int m_nScriptMode;
    BOOL m_bReprepareScripts;

private:
    CProfile* m_pProfile;
    int m_nUserID;
    int m_nRunID;
    int m_nIterations;
    int m_nUserLoad;
    int m_nMaxUserLoad;
    int m_nPrevUserLoad;
    int m_nNextUserLoad;
    CXactArray m_XactList;
};
