// CKXScriptEngine: evaluates texts with script functions ($KX<Name>(...)).
// A text is prepared once and identified by a handle; every operation
// answers SCRIPT_FAILURE (-100) on failure, with GetErrorMsg telling why.
// The operations are virtual so tests can put an engine of their own in a
// job's place.
#pragma once

#include "KXString.h"

class CTestParms;
class CXact;
struct KXScriptEngineState;

class KX_EXPORT CKXScriptEngine {
public:
    enum { SCRIPT_SUCCESS = 1, SCRIPT_FAILURE = -100 };

    explicit CKXScriptEngine(CTestParms* pTestParms = nullptr);
    virtual ~CKXScriptEngine();
    CKXScriptEngine(const CKXScriptEngine&) = delete;
    CKXScriptEngine& operator=(const CKXScriptEngine&) = delete;

    // Prepares text and stores its handle (non-zero) in *pHandle.
    virtual int PrepareStatement(const KXString& text, int* pHandle);
    // Phase steps of the functions of a prepared text, for one job.
    virtual int PreBenchmark(CXact* pXact, int hStatement);
    virtual int PreIteration(CXact* pXact, int hStatement);
    virtual int PostIteration(CXact* pXact, int hStatement);
    virtual int PostBenchmark(CXact* pXact, int hStatement);
    // Evaluates a prepared text into *pResult.
    virtual int Execute(CXact* pXact, int hStatement, KXString* pResult);
    // Prepares, evaluates and removes text in one call (pXact may be null);
    // pResult may be the text's own string.
    virtual int ExecuteImmediate(CXact* pXact, KXString text, KXString* pResult);
    virtual int RemoveStatement(int hStatement);
    virtual KXString GetErrorMsg() const { return m_szErrorMsg; }

    CTestParms* GetTestParms() const { return m_pTestParms; }
    void SetTestParms(CTestParms* pTestParms) { m_pTestParms = pTestParms; }

    // Result of the last execution of the job that evaluated through this
    // engine (the jobs store their driver's answer here).
    int m_nLastResult;

protected:
    void SetErrorMsg(const KXString& text) { m_szErrorMsg = text; }

    CTestParms* m_pTestParms;    // not owned
    KXString m_szErrorMsg;
    KXScriptEngineState* m_pState;
};
