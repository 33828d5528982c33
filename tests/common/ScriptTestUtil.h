// Helpers of the script tests: an engine with known seeds and short ways to
// evaluate a text once or many times.
#pragma once

#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxtest {

// Hands out the seeds 1000, 1001, ... in order.
class SeededEngine : public CKXScriptEngine {
public:
    explicit SeededEngine(CTestParms* pParms = nullptr) : CKXScriptEngine(pParms) {}
    int GetSeed() override { return m_nNextSeed++; }
    int m_nNextSeed = 1000;
};

// The value of text, or "ERROR: " and the engine's message.
inline std::wstring Eval(CKXScriptEngine& engine, const std::wstring& text, CXact* pXact = nullptr)
{
    KXString out;
    if (engine.ExecuteImmediate(pXact, KXString(text), &out) == CKXScriptEngine::SCRIPT_FAILURE)
        return L"ERROR: " + engine.GetErrorMsg().wx().ToStdWstring();
    return out.wx().ToStdWstring();
}

// A text prepared and set up once (PreBenchmark unless told not to), then
// evaluated as often as asked.
class Prepared {
public:
    Prepared(CKXScriptEngine& engine, const std::wstring& text, bool preBenchmark = true, CXact* pXact = nullptr)
        : m_Engine(engine), m_pXact(pXact)
    {
        EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PrepareStatement(KXString(text), &m_hStatement))
            << engine.GetErrorMsg().ToUTF8();
        EXPECT_NE(0, m_hStatement);
        if (preBenchmark) {
            EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PreBenchmark(pXact, m_hStatement));
        }
    }
    ~Prepared() { m_Engine.RemoveStatement(m_hStatement); }

    std::wstring Next()
    {
        KXString out;
        if (m_Engine.Execute(m_pXact, m_hStatement, &out) == CKXScriptEngine::SCRIPT_FAILURE)
            return L"ERROR: " + m_Engine.GetErrorMsg().wx().ToStdWstring();
        return out.wx().ToStdWstring();
    }
    std::vector<std::wstring> Next(int n)
    {
        std::vector<std::wstring> values;
        for (int i = 0; i < n; ++i)
            values.push_back(Next());
        return values;
    }
    int Handle() const { return m_hStatement; }

private:
    CKXScriptEngine& m_Engine;
    CXact* m_pXact;
    int m_hStatement = 0;
};

}  // namespace kxtest
