// The library's registry: announces the functions of the master table to
// the loading library object, in the table's order.
#pragma once

#include "KXScriptObject.h"

class CKXScriptRegistry : public CKXScriptRegistryBase {
    wxDECLARE_DYNAMIC_CLASS(CKXScriptRegistry);

public:
    CKXScriptRegistry();
    ~CKXScriptRegistry() override {}

    int RegisterScriptObjects(CKXScriptDLL* pDLL) override;
};

extern "C" {
KX_EXPORT CKXScriptRegistry* CreateRegistry();
KX_EXPORT void DeleteRegistry(CKXScriptRegistry* pObj);
}
