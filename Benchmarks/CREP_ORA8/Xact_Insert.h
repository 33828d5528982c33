// The insert transaction: a generated row with a new id from the sequence
// into a random replication table.
#pragma once

#include "RepWorkXact.h"

class CXact_Insert : public CRepWorkXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Insert);

public:
    CXact_Insert();

    // Prepares the sequence query and defines its value.
    BOOL PreBenchmark() override;
    BOOL PreIteration() override { return CXact::PreIteration(); }
    BOOL Execute() override;

    // The sequence's next value; -1 after a reported failure.
    __int64 GenerateNextID();

    double m_fNextID;
    sb2 m_nIndicator;
};
