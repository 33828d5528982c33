/*
 * Sorts a client status into success, warning or failure by the caller's rule, and passes on to
 * the driver what has to be reported. KXC_OraReport does both in one step, so its callers need
 * only look at the outcome.
 */
#include "KXC_ORA8_Status.h"

#include "COracle8Driver.h"

KXC_OraOutcome KXC_OraClassify(sword status, KXC_OraRule rule)
{
    // OCI_ERROR (-1) becomes 65535 under the mask, matches no case and fails under every rule.
    switch (status & 0xFFFF) {
    case OCI_SUCCESS:
        return KXC_OraOutcome::SUCCESS;
    case OCI_SUCCESS_WITH_INFO:
        if (rule == KXC_OraRule::INFO_SUCCEEDS)
            return KXC_OraOutcome::SUCCESS;
        return rule == KXC_OraRule::WRITE_FRAME ? KXC_OraOutcome::WARNING : KXC_OraOutcome::FAILURE;
    case OCI_NO_DATA:
        return rule == KXC_OraRule::WRITE_FRAME ? KXC_OraOutcome::SUCCESS : KXC_OraOutcome::FAILURE;
    default:
        return KXC_OraOutcome::FAILURE;
    }
}

void KXC_OraReportFailure(COracle8Driver& driver, const wchar_t* szContext, sword status)
{
    // The context goes first, so the log names the step before the client's error.
    if (szContext)
        driver.HandleErrorMsg(szContext, FALSE);
    if (status != OCI_SUCCESS)
        driver.HandleError(status, driver.m_pError, FALSE, FALSE);
}

KXC_OraOutcome KXC_OraReport(COracle8Driver& driver, sword status, KXC_OraRule rule, const wchar_t* szContext)
{
    const KXC_OraOutcome outcome = KXC_OraClassify(status, rule);
    // The information record of a write frame is reported like an error,
    // and the frame goes on.
    if (outcome == KXC_OraOutcome::WARNING)
        driver.HandleError(status, driver.m_pError, FALSE, FALSE);
    else if (outcome == KXC_OraOutcome::FAILURE)
        KXC_OraReportFailure(driver, szContext, status);
    return outcome;
}
