// The scale a benchmark's tables were loaded at, as the load recorded it
// ("SCALE" in the benchmark's property table), held against the scale a job
// works at. Rows made at one scale name rows of that scale only, so:
//   a run (transactions, queries) goes no higher than the loaded scale: it
//     would work on rows never loaded and add rows that name them;
//   a TPC-H or TPC-E refresh keeps no scale below it: its deletes by key
//     would leave the rows made at the larger scale naming rows it deleted;
//   a TPC-E refresh keeps none above it either: it reloads tables at the
//     scale it keeps, and deletes only above that scale.
// A refresh that keeps scale 0 empties the tables, whatever was loaded (a
// kept value below 0 or not finite is left to the refresh's range check). A
// schema whose loads recorded no scale (loaded before it was kept) passes.
#pragma once

#include "KXPropertyManager.h"
#include "KXXact.h"

enum KXC_SCALE_USE {
    KXC_SCALE_RUN,                  // the run's scale: the loaded one or below
    KXC_SCALE_REFRESH_NOT_BELOW,    // the kept scale: 0, the loaded one or above
    KXC_SCALE_REFRESH_LOADED,       // the kept scale: 0 or the loaded one
};

// The scale the job works at for that use: the run's (its benchmark's
// scale, else the job's) or the scale its refresh keeps.
double KXC_ScaleOfUse(const CXact& job, KXC_SCALE_USE use);

// Whether the job may work at its scale on the tables the property table
// describes. false, reported through the job's driver naming both scales
// (or why the loaded scale could not be had), when it may not.
bool KXC_LoadedScaleFits(CXact& job, CBenchmarkPropertyManager& properties, KXC_SCALE_USE use);

// The same through a property manager of the dialect's class on the job's
// driver, for the job's benchmark.
template <class Manager>
bool KXC_LoadedScaleFits(CXact& job, KXC_SCALE_USE use)
{
    Manager properties(job.GetDriver());
    properties.SetBenchmarkName(job.m_nBenchmarkID);
    return KXC_LoadedScaleFits(job, properties, use);
}
