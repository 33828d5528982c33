// $KXFileArray: one field, or the whole line, of a row of a comma-separated
// data file, the row chosen by a retrieval mode.
#pragma once

#include "KXRandom.h"
#include "KXScriptTable.h"

class CFileArrayHandler;

// File name -> CFileArrayHandler; owns the handlers.
class CFileArrayHandlerMap : public CZRVMapStringToOb {
public:
    CFileArrayHandlerMap() {}
    ~CFileArrayHandlerMap() override { DeleteAll(); }
    CFileArrayHandlerMap(const CFileArrayHandlerMap&) = delete;
    CFileArrayHandlerMap& operator=(const CFileArrayHandlerMap&) = delete;

    CFileArrayHandler* Find(const KXString& name) const;
    void DeleteAll();
};

class CKXFileArray : public CScriptObject {
    KX_SCRIPT_DECLARE(FileArray)
    int PreBenchmark() override;
    int PostBenchmark() override;
    void LoadScriptData() override;

    CRandom m_CRandom;                  // mode RANDOM
    CUniqueRandom m_CUniqueRandom;      // mode UNIQUE
    CFileArrayHandlerMap m_HandlerMap;

private:
    // The 1-based row the mode picks (0 or less stands for row 1); false
    // with the error text set for an unknown mode.
    bool ChooseRow(const KXString& mode, const CFileArrayHandler& handler, int rows, int* pRow);
};
