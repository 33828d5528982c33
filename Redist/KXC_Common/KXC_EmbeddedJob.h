// A refresh job that runs its table's loader hands it its own run: test
// event, user, benchmark, driver, properties, fractions, backup options and
// benchmark number, as the only set, and as the scale the one the refresh
// keeps (its start fraction).
#pragma once

#include "KXXact.h"

#include <functional>

class CKXC_LoadTableBase;

// Runs job through PreBenchmark, PreIteration, Execute, PostIteration and
// PostBenchmark with parent's run values at parent's kept scale; 1 when
// every step that ran succeeded. before, when given, runs between
// PreBenchmark and PreIteration; its FALSE ends the run there. PostBenchmark
// runs whatever happened before it. A parent that keeps scale 0 (it empties
// its tables) runs nothing: 1.
BOOL KXC_RunEmbeddedJob(CXact& parent, CXact& job, const std::function<BOOL()>& before = nullptr);

// A refresh's reload of a table: empty() empties it and loader loads it
// again. It runs once however many users run the refresh: user 1 runs it,
// the others end at once. The loader holds the table's session lock alone
// from before the table is emptied, so while another load of the table runs
// (in any agent) the reload is refused before anything is emptied. A
// refresh that keeps scale 0 only empties the table.
BOOL KXC_RunReload(CXact& parent, CKXC_LoadTableBase& loader, const std::function<BOOL()>& empty);
