// The bound buffers of the statements PrepareStatement hands out. OCI reads
// a bound buffer when the statement executes, and a parameter's value
// changes between executions, so every execution first copies the current
// values into the buffers: a string as the client's narrow text, NULL as
// indicator -1.
#pragma once

#include "KXBindParameter.h"

#include <oci.h>

#include <list>
#include <map>
#include <vector>

class COracle8BindTable {
public:
    struct Slot {
        CBindParameter* pParameter;     // not owned
        sb2 nIndicator;                 // the indicator OCI reads
        std::vector<char> Text;         // narrow text of a string; empty otherwise
    };

    // Bytes that hold any value of a string parameter as narrow text.
    static const int kTextBytes = 4 * (CBindParameter::BUFFER_CHARS - 1) + 1;

    // A slot of statement pStmt for pParameter, with a text buffer when
    // bWithText; its address stays valid until the statement is forgotten.
    Slot& Add(OCIStmt* pStmt, CBindParameter* pParameter, bool bWithText);
    // Copies the parameters' current values into the statement's slots.
    void Refresh(OCIStmt* pStmt);
    void Forget(OCIStmt* pStmt);
    void Clear() { m_Statements.clear(); }

private:
    static void Fill(Slot& slot);

    std::map<OCIStmt*, std::list<Slot>> m_Statements;
};
