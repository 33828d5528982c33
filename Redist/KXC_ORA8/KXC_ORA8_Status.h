// The one rule by which the Oracle plug-ins take the status of a client
// call, and the one report of it. A job judges each call by the rule of its
// kind; the statuses are compared by their low 16 bits.
#pragma once

#include <oci.h>

class COracle8Driver;

// The rules, by the kinds of job that follow them.
enum class KXC_OraRule {
    // Only OCI_SUCCESS succeeds: schema and load jobs, the TPC-C and
    // replication transactions, the TPC-H queries, the TPC-E read-only
    // statements and the fetches that take only a plain row, and every
    // allocation and prepare.
    STRICT,
    // OCI_SUCCESS and OCI_SUCCESS_WITH_INFO succeed, silently: the refresh
    // statements of every benchmark, and the fetches whose rows may come with
    // information (TPC-H Q13, the TPC-E cursors that count such rows).
    INFO_SUCCEEDS,
    // The TPC-E read-write frames: OCI_SUCCESS and OCI_NO_DATA succeed,
    // OCI_SUCCESS_WITH_INFO succeeds with its information record reported.
    WRITE_FRAME,
};

enum class KXC_OraOutcome { SUCCESS, WARNING, FAILURE };

KXC_OraOutcome KXC_OraClassify(sword status, KXC_OraRule rule);

// The rule makes status a failure.
inline bool KXC_OraFailed(sword status, KXC_OraRule rule = KXC_OraRule::STRICT)
{
    return KXC_OraClassify(status, rule) == KXC_OraOutcome::FAILURE;
}

// Reports a failed step through the driver (error level): szContext when
// given, then the client's error record of status unless it is OCI_SUCCESS
// (a failure of the job's own, such as a row count that differs).
void KXC_OraReportFailure(COracle8Driver& driver, const wchar_t* szContext, sword status);

// Classifies status by rule and reports it: nothing for a success, the
// client's information record (error level) for a warning, a failure by
// KXC_OraReportFailure with szContext. The outcome.
KXC_OraOutcome KXC_OraReport(COracle8Driver& driver, sword status, KXC_OraRule rule,
                             const wchar_t* szContext = nullptr);
