// A job that runs another job (a refresh its table's loader) hands it its
// own run: test event, user, benchmark, driver, properties, scale and
// fractions, backup options and benchmark number, as the only set.
#pragma once

#include "KXXact.h"

#include <functional>

class CKXC_LoadTableBase;

// Runs job through PreBenchmark, PreIteration, Execute, PostIteration and
// PostBenchmark with parent's run values; 1 when every step that ran
// succeeded. before, when given, runs between PreBenchmark and PreIteration;
// its FALSE ends the run there. PostBenchmark runs whatever happened before
// it.
BOOL KXC_RunEmbeddedJob(CXact& parent, CXact& job, const std::function<BOOL()>& before = nullptr);

// A refresh's reload of a table: empty() empties it and loader loads it
// again. It runs once however many users run the refresh: user 1 runs it,
// the others end at once. The loader holds the table's session lock alone
// from before the table is emptied, so while another load of the table runs
// (in any agent) the reload is refused before anything is emptied.
BOOL KXC_RunReload(CXact& parent, CKXC_LoadTableBase& loader, const std::function<BOOL()>& empty);
