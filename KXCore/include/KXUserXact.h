// CUserXact: a job made of jobs (a user scenario). Its Execute runs
// PreExecute, then each job GetNextXactToExecute hands out until it answers
// null, then PostExecute.
#pragma once

#include "KXXact.h"

class KX_EXPORT CUserXact : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CUserXact);

public:
    CUserXact();
    ~CUserXact() override {}

    // Archive and property key "USERNAME"; the child jobs are stored as the
    // object array "XACTS".
    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;

    // FALSE when PreExecute fails (nothing else runs), when a job fails or
    // when PostExecute fails. A cancel request ends the loop before the next
    // job; PostExecute still runs.
    BOOL Execute() override;
    // Starts handing out the child jobs from the first.
    BOOL PreExecute() override;

    // The child jobs follow the scenario's driver, benchmark, engine, test
    // and phase steps. The phase steps answer FALSE when a child fails.
    void SetDriver(CDriverBase* pDriver) override;
    void SetBenchmark(PDNBenchmark* pBenchmark) override;
    void SetScriptEngine(CKXScriptEngine* pEngine) override;
    void InitializeForTest(KXEvent hTestEvent, int nUserID, int nTestValue1, int nTestValue2) override;
    BOOL PreBenchmark() override;
    BOOL PostBenchmark() override;
    BOOL PreIteration() override;
    BOOL PostIteration() override;
    BOOL IsInUserXact() override { return FALSE; }
    // The child jobs in order.
    CXact* GetNextXactToExecute() override;
    // Copies the user name and a copy of each child job.
    void CopyObject(const CXact* pOther) override;

    // ---- Operations of user scenarios.

    virtual BOOL CanEdit() { return FALSE; }
    virtual BOOL GetDisplayChildren() { return TRUE; }
    // Gives every child job these latency settings.
    virtual void ChangeXactLatencies(CLatency& latency);

    void SetUserName(const KXString& name) { m_szUserName = name; }
    const KXString& GetUserName() const { return m_szUserName; }

    // Schema the scenario runs under; empty: the log-on user's.
    KXString m_szUserName;

protected:
    // Runs the step on every child job; FALSE when one fails.
    BOOL EachChild(BOOL (CXact::*step)());

    INT_PTR m_nNextXact;
};
