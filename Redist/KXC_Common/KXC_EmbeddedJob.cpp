#include "KXC_EmbeddedJob.h"

BOOL KXC_RunEmbeddedJob(CXact& parent, CXact& job)
{
    // The refresh's tables keep the rows of its kept scale: the reload's
    // rows are those of that scale, and a refresh that keeps none has none.
    const double kept = parent.m_dRefreshFromScale;
    if (kept <= 0.0)
        return TRUE;
    CBenchmarkProperties properties = parent.m_BenchmarkProperties;
    properties.SetScale(kept);
    job.SetParentXact(&parent);
    job.InitializeForTest(parent.m_hTestEvent, parent.m_nUserID, parent.m_nTestValue1, parent.m_nTestValue2);
    job.SetBenchmark(parent.m_pBenchmark);
    job.SetDriver(parent.m_pDriver);
    job.SetBenchmarkProperties(properties);
    job.m_dScale = kept;
    job.m_dRefreshFromScale = parent.m_dRefreshFromScale;
    job.m_dRefreshToScale = parent.m_dRefreshToScale;
    job.m_bBackupMode = parent.m_bBackupMode;
    job.m_bReloadObjects = parent.m_bReloadObjects;
    job.m_bUseLastBackup = parent.m_bUseLastBackup;
    job.m_nBenchmarkID = parent.m_nBenchmarkID;
    job.m_nXactSetNumber = 1;
    job.m_nXactSetCount = 1;
    const BOOL ready = job.PreBenchmark() && job.PreIteration();
    const BOOL loaded = ready && job.Execute();
    const BOOL after = ready ? job.PostIteration() : TRUE;
    const BOOL done = job.PostBenchmark();
    return loaded && after && done;
}
