// A small script engine for the SQL core's tests. A text is a script when it
// holds "$KX"; other texts are prepared with handle 0. Evaluation replaces
// "$KXSeq()" by 1, 2, 3, ... (per prepared text), "$KXNull()" by NULL,
// "$KXZero()" by a zero character and
// "$KXPassword()" by the password of the test parameters' profile. A text
// holding "$FAIL_<STEP>" fails that step (PREPARE, PRE_BENCHMARK,
// PRE_ITERATION, EXECUTE, POST_ITERATION, POST_BENCHMARK); the error text
// then names the password when the text calls $KXPassword().
#pragma once

#include "KXProfile.h"
#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <map>
#include <string>

class TestScriptEngine : public CKXScriptEngine {
public:
    explicit TestScriptEngine(CTestParms* parms = nullptr) : CKXScriptEngine(parms) {}

    int PrepareStatement(const KXString& text, int* pHandle) override
    {
        ++calls[L"PREPARE"];
        if (Fails(text, L"PREPARE"))
            return Failure(L"cannot prepare");
        if (text.Find(L"$KX") < 0) {
            *pHandle = 0;
            return SCRIPT_SUCCESS;
        }
        *pHandle = ++m_nLastHandle;
        texts[*pHandle] = text;
        return SCRIPT_SUCCESS;
    }
    int PreBenchmark(CXact*, int h) override { return Step(h, L"PRE_BENCHMARK"); }
    int PreIteration(CXact*, int h) override { return Step(h, L"PRE_ITERATION"); }
    int PostIteration(CXact*, int h) override { return Step(h, L"POST_ITERATION"); }
    int PostBenchmark(CXact*, int h) override { return Step(h, L"POST_BENCHMARK"); }
    int Execute(CXact*, int h, KXString* pResult) override
    {
        if (Step(h, L"EXECUTE") != SCRIPT_SUCCESS)
            return SCRIPT_FAILURE;
        KXString value = texts[h];
        KXString seq;
        while (value.Find(L"$KXSeq()") >= 0) {
            seq.Format(L"%d", ++counters[h]);
            const int at = value.Find(L"$KXSeq()");
            value = value.Left(at) + seq + value.Mid(at + 8);
        }
        value.Replace(L"$KXNull()", L"NULL");
        for (int at = value.Find(L"$KXZero()"); at >= 0; at = value.Find(L"$KXZero()"))
            value = value.Left(at) + KXString(L"", 1) + value.Mid(at + 9);
        value.Replace(L"$KXPassword()", Password().c_str());
        *pResult = value;
        return SCRIPT_SUCCESS;
    }
    int RemoveStatement(int h) override
    {
        ++calls[L"REMOVE"];
        return texts.erase(h) ? SCRIPT_SUCCESS : Failure(L"unknown handle");
    }

    std::map<int, KXString> texts;      // prepared texts by handle
    std::map<int, int> counters;
    std::map<std::wstring, int> calls;

private:
    std::wstring Password() const
    {
        CProfile* profile = m_pTestParms ? m_pTestParms->GetProfile() : nullptr;
        auto* pg = dynamic_cast<CPostgreSQLProfile*>(profile);
        return pg ? pg->GetPassword().wx().ToStdWstring() : std::wstring();
    }
    static bool Fails(const KXString& text, const wchar_t* step)
    {
        return text.Find((L"$FAIL_" + std::wstring(step)).c_str()) >= 0;
    }
    int Failure(const wchar_t* why)
    {
        SetErrorMsg(why);
        return SCRIPT_FAILURE;
    }
    int Step(int h, const wchar_t* step)
    {
        ++calls[step];
        auto found = texts.find(h);
        if (found == texts.end())
            return Failure(L"unknown handle");
        if (Fails(found->second, step)) {
            std::wstring why = std::wstring(step) + L" failed";
            if (found->second.Find(L"$KXPassword()") >= 0)
                why += L" for " + Password();
            return Failure(why.c_str());
        }
        return SCRIPT_SUCCESS;
    }

    int m_nLastHandle = 0;
};
