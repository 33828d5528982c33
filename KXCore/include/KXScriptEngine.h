// CKXScriptEngine: evaluates texts with script functions ($KX<Name>(...)).
// A text is prepared once (parsed, its functions created) and identified by a
// handle; every operation answers SCRIPT_FAILURE (-100) on failure, with
// GetErrorMsg telling why. The grammar is written down in KXScriptParser.cpp.
// An engine serves one virtual user on one thread: it holds that user's
// variables and hands its functions their seeds. The operations are virtual
// so tests can put an engine of their own in a job's place.
#pragma once

#include "ZRVCollections.h"

#include <cstddef>
#include <memory>

class CScriptObject;
class CTestParms;
class CXact;
struct KXScriptEngineState;
struct KXScriptStatement;

class KX_EXPORT CKXScriptEngine {
public:
    enum { SCRIPT_SUCCESS = 1, SCRIPT_FAILURE = -100 };
    // The longest text an evaluation may make, in characters, so that one
    // value at the limit takes about 1 GiB of memory. On its way into a
    // statement a value is held at once as the engine's value, the text it
    // goes into and the job's text of the run before (4 bytes a character
    // each), and as the UTF-8 texts of the driver and its client library:
    // about 16 bytes a character (bench/script-value-memory.sh measures
    // them), up to 22 where the client library marks the place of a refused
    // statement of letters beyond ASCII. Longer values are refused before
    // they are made.
    static constexpr size_t MAX_TEXT_LENGTH = size_t(48) << 20;

    // Without test parameters the engine keeps a default set of its own.
    explicit CKXScriptEngine(CTestParms* pTestParms = nullptr);
    virtual ~CKXScriptEngine();
    CKXScriptEngine(const CKXScriptEngine&) = delete;
    CKXScriptEngine& operator=(const CKXScriptEngine&) = delete;

    // Prepares text and stores its handle in *pHandle: 1 or more, or 0 when
    // the text calls no function (it then evaluates to itself).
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
    // The next seed for a function's generator: a sequence of its own for
    // every run and virtual user.
    virtual int GetSeed();

    CTestParms* GetTestParms() const { return m_pTestParms; }
    // Null gives the engine its own default set again.
    void SetTestParms(CTestParms* pTestParms);
    // The virtual user's variables ($KXSetVar, $KXGetVar).
    CZRVMapStringToString* GetVarStore() { return &m_VarStore; }
    // The longest text this engine makes (MAX_TEXT_LENGTH unless lowered).
    size_t GetMaxTextLength() const;
    void SetMaxTextLength(size_t nLength);

    // Result of the last execution of the job that evaluated through this
    // engine (the jobs store their driver's answer here).
    int m_nLastResult;

protected:
    void SetErrorMsg(const KXString& text) { m_szErrorMsg = text; }
    KXScriptStatement* FindStatement(int hStatement);
    // Calls one phase step of every function of a prepared text.
    int RunPhase(CXact* pXact, int hStatement, int (CScriptObject::*phase)());

    CTestParms* m_pTestParms;    // not owned, unless it is the default set
    KXString m_szErrorMsg;
    KXScriptEngineState* m_pState;
    CZRVMapStringToString m_VarStore;
};

// Makes and deletes engines; PDNGetScriptManager() gives the process's one.
class KX_EXPORT CKXScriptManager {
public:
    // An engine for one user's test parameters (not owned by the engine);
    // text is what the engine is made for and needs nothing prepared yet.
    CKXScriptEngine* CreateScriptEngine(CTestParms* pTestParms, const KXString& text);
    void DeleteScriptEngine(CKXScriptEngine* pEngine);
};

KX_EXPORT CKXScriptManager* PDNGetScriptManager();

// An engine of the process's manager, deleted through it.
struct KXScriptEngineDelete {
    void operator()(CKXScriptEngine* pEngine) const { PDNGetScriptManager()->DeleteScriptEngine(pEngine); }
};
typedef std::unique_ptr<CKXScriptEngine, KXScriptEngineDelete> KXScriptEnginePtr;

inline KXScriptEnginePtr KXCreateScriptEngine(CTestParms* pTestParms, const KXString& text)
{
    return KXScriptEnginePtr(PDNGetScriptManager()->CreateScriptEngine(pTestParms, text));
}
