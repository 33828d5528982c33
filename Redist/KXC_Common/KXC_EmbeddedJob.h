// A refresh job that runs its table's loader hands it its own run: test
// event, user, benchmark, driver, properties, fractions, backup options and
// benchmark number, as the only set, and as the scale the one the refresh
// keeps (its start fraction).
#pragma once

#include "KXXact.h"

// Runs job through PreBenchmark, PreIteration, Execute, PostIteration and
// PostBenchmark with parent's run values at parent's kept scale; 1 when
// every step that ran succeeded. PostBenchmark runs whatever happened
// before it. A parent that keeps scale 0 (it empties its tables) runs
// nothing: 1.
BOOL KXC_RunEmbeddedJob(CXact& parent, CXact& job);
