// Variables: per-user ($KXSetVar, $KXSetVarRtn, $KXGetVar, $KXUserCounter)
// and shared by every user of the process ($KXSetGlobalVar,
// $KXSetGlobalVarRtn, $KXGetGlobalVar).
#pragma once

#include "KXScriptTable.h"

class CKXSetVar : public CScriptObject {
    KX_SCRIPT_DECLARE(SetVar)
    void LoadScriptData() override;
};

class CKXSetVarRtn : public CScriptObject {
    KX_SCRIPT_DECLARE(SetVarRtn)
    void LoadScriptData() override;
};

class CKXGetVar : public CScriptObject {
    KX_SCRIPT_DECLARE(GetVar)
    void LoadScriptData() override;
};

class CKXSetGlobalVar : public CScriptObject {
    KX_SCRIPT_DECLARE(SetGlobalVar)
    void LoadScriptData() override;
};

class CKXSetGlobalVarRtn : public CScriptObject {
    KX_SCRIPT_DECLARE(SetGlobalVarRtn)
    void LoadScriptData() override;
};

class CKXGetGlobalVar : public CScriptObject {
    KX_SCRIPT_DECLARE(GetGlobalVar)
    void LoadScriptData() override;
};

// A counter per user, kept in the user's variables under "KXUserCounter".
class CKXUserCounter : public CScriptObject {
    KX_SCRIPT_DECLARE(UserCounter)
    int PreBenchmark() override;
};
