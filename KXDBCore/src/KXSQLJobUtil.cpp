/*
 * Carries out the steps that SQL jobs have in common: reporting through the job's driver,
 * evaluating prepared scripts, running their phase steps and handing the job to the driver. Script
 * failures go through ReportScriptError into Report, which masks the text before the driver
 * receives it. For the script steps an absent engine or a zero handle counts as success, whereas
 * RunDynamicSQL treats an absent driver as failure.
 */
#include "KXSQLJobUtil.h"

#include "KXConfig.h"
#include "KXSecretMask.h"

namespace kxsql {

void Report(const CXact& job, eErrorLevel level, const KXString& text)
{
    CDriverBase* driver = job.GetDriver();
    if (!driver)
        return;
    // Masking comes before the switch, so whichever handler is chosen gets the masked text.
    const KXString shown = KXMaskDriverSecret(text, driver);
    switch (level) {
    case INFO_LEVEL:
        driver->HandleInfoMsg(shown, FALSE);
        break;
    case WARNING_LEVEL:
        driver->HandleWarningMsg(shown, FALSE);
        break;
    case CRITICAL_LEVEL:
        driver->HandleCriticalMsg(shown, FALSE);
        break;
    // ERROR_LEVEL has no case of its own and lands here, as does a level not listed above.
    default:
        driver->HandleErrorMsg(shown, FALSE);
        break;
    }
}

void ReportScriptError(const CXact& job, eErrorLevel level)
{
    CKXScriptEngine* engine = job.GetScriptEngine();
    Report(job, level, KXString(L"SCRIPT ERROR> ") + (engine ? engine->GetErrorMsg() : KXString()));
}

int ConfiguredRowCount()
{
    CKXConfig* config = KXGetConfig();
    return config ? config->GetProfileInt(L"Settings", L"DefaultRowCount", -1) : -1;
}

BOOL RunDynamicSQL(CXact& job, bool keepResult)
{
    CDriverBase* driver = job.GetDriver();
    if (!driver)
        return FALSE;
    const BOOL result = driver->DynamicSQL(&job);
    CKXScriptEngine* engine = job.GetScriptEngine();
    // A FALSE answer is stored too, so the engine's last result reflects failed runs as well.
    if (engine && keepResult)
        engine->m_nLastResult = result;
    return result;
}

BOOL EvaluateScript(CXact& job, int hScript, KXString& sql)
{
    CKXScriptEngine* engine = job.GetScriptEngine();
    if (!engine || hScript == 0)
        return TRUE;
    if (engine->Execute(&job, hScript, &sql) == CKXScriptEngine::SCRIPT_FAILURE) {
        ReportScriptError(job, ERROR_LEVEL);
        return FALSE;
    }
    return TRUE;
}

BOOL RunScriptPhase(CXact& job, int hScript, ScriptPhase phase)
{
    CKXScriptEngine* engine = job.GetScriptEngine();
    if (!engine || hScript == 0)
        return TRUE;
    // Starting from success means that a phase value outside the enum does nothing and returns
    // TRUE.
    int answer = CKXScriptEngine::SCRIPT_SUCCESS;
    switch (phase) {
    case PHASE_PRE_ITERATION:
        answer = engine->PreIteration(&job, hScript);
        break;
    case PHASE_POST_ITERATION:
        answer = engine->PostIteration(&job, hScript);
        break;
    case PHASE_POST_BENCHMARK:
        answer = engine->PostBenchmark(&job, hScript);
        break;
    }
    if (answer == CKXScriptEngine::SCRIPT_FAILURE) {
        ReportScriptError(job, CRITICAL_LEVEL);
        return FALSE;
    }
    return TRUE;
}

void RemoveScript(CXact& job, int& hScript)
{
    if (hScript != 0)
        if (CKXScriptEngine* engine = job.GetScriptEngine())
            engine->RemoveStatement(hScript);
    // Cleared even without an engine, so a second call finds zero and removes nothing.
    hScript = 0;
}

}  // namespace kxsql
