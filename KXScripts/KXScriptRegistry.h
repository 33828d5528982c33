// The library's registry: announces the functions of the master table to
// the loading library object, in the table's order.
#pragma once

#include "KXScriptObject.h"

#include <type_traits>

class CKXScriptRegistry : public CKXScriptRegistryBase {
    wxDECLARE_DYNAMIC_CLASS(CKXScriptRegistry);

public:
    CKXScriptRegistry();
    ~CKXScriptRegistry() override {}

    int RegisterScriptObjects(CKXScriptDLL* pDLL) override;
};

// The entry points have the types the loading library calls them through
// (CKXScriptDLL::PFN_CreateRegistry, PFN_DeleteRegistry); a call through a
// pointer of another function type is undefined. The same holds for the
// factory pairs of the functions (KXScriptTable.h).
extern "C" {
KX_EXPORT std::remove_pointer_t<CKXScriptDLL::PFN_CreateRegistry> CreateRegistry;
KX_EXPORT std::remove_pointer_t<CKXScriptDLL::PFN_DeleteRegistry> DeleteRegistry;
}
