// Facts of the running test (user, run, iterations, user loads, scale,
// nodes) and simple arithmetic ($KXSum, $KXProd, $KXFormat).
#pragma once

#include "KXScriptTable.h"

class CKXUserID : public CScriptObject {
    KX_SCRIPT_DECLARE(UserID)
};

class CKXRunID : public CScriptObject {
    KX_SCRIPT_DECLARE(RunID)
};

class CKXNumberOfIterations : public CScriptObject {
    KX_SCRIPT_DECLARE(NumberOfIterations)
};

class CKXUserload : public CScriptObject {
    KX_SCRIPT_DECLARE(Userload)
};

class CKXMaxUserload : public CScriptObject {
    KX_SCRIPT_DECLARE(MaxUserload)
};

class CKXPrevUserload : public CScriptObject {
    KX_SCRIPT_DECLARE(PrevUserload)
};

class CKXNextUserload : public CScriptObject {
    KX_SCRIPT_DECLARE(NextUserload)
};

// The evaluating job's scale as an integer; exported but not announced.
class CKXScale : public CScriptObject {
    KX_SCRIPT_DECLARE(Scale)
};

class CKXNode : public CScriptObject {
    KX_SCRIPT_DECLARE(Node)
};

class CKXMaxNode : public CScriptObject {
    KX_SCRIPT_DECLARE(MaxNode)
};

class CKXSum : public CScriptObject {
    KX_SCRIPT_DECLARE(Sum)
    void LoadScriptData() override;
};

class CKXProd : public CScriptObject {
    KX_SCRIPT_DECLARE(Prod)
    void LoadScriptData() override;
};

// Up to sixteen integers formatted by the text in string 0.
class CKXFormat : public CScriptObject {
    KX_SCRIPT_DECLARE(Format)
    void LoadScriptData() override;
};
