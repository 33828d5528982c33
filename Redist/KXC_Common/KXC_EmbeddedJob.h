// A job that runs another job (a refresh its table's loader) hands it its
// own run: test event, user, benchmark, driver, properties, scale and
// fractions, backup options and benchmark number, as the only set.
#pragma once

#include "KXXact.h"

// Runs job through PreBenchmark, PreIteration, Execute, PostIteration and
// PostBenchmark with parent's run values; 1 when every step that ran
// succeeded. PostBenchmark runs whatever happened before it.
BOOL KXC_RunEmbeddedJob(CXact& parent, CXact& job);
