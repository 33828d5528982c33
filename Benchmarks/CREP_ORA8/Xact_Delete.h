// The delete transaction: one row the inserts remembered, or a random
// loaded row when none is remembered.
#pragma once

#include "RepWorkXact.h"

class CXact_Delete : public CRepWorkXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Delete);

public:
    CXact_Delete();

    BOOL PreBenchmark() override;
    BOOL PreIteration() override { return CXact::PreIteration(); }
    BOOL Execute() override;

    // Chooses the row and builds the DELETE text in m_szSQL.
    void BuildSQL() override;

    BOOL m_bInsertedRow;

protected:
    // Forgets the deleted row when it was a remembered one.
    void Changed(CREP_ORA8& benchmark) override;
};
