// The update transaction: every column of one row gets a fresh value; the
// row is one the inserts remembered or a random loaded row.
#pragma once

#include "RepWorkXact.h"

class CXact_Update : public CRepWorkXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Update);

public:
    CXact_Update();

    BOOL PreBenchmark() override;
    BOOL PreIteration() override { return CXact::PreIteration(); }
    BOOL Execute() override;

    // Chooses the row and builds the UPDATE text in m_szSQL; empty when the
    // table cannot be described or filled.
    void BuildSQL() override;
};
