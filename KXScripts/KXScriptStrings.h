// String functions: character codes, lengths, slices, case, trimming and
// concatenation. They draw nothing and keep nothing between calls.
#pragma once

#include "KXScriptTable.h"

// LoadScriptData is declared by hand in these classes because KX_SCRIPT_DECLARE covers only the
// constructor, the destructor and Execute.
class CKXAsc : public CScriptObject {
    // The macro opens a public section, so whatever follows it in the class is public unless
    // another access label comes first.
    KX_SCRIPT_DECLARE(Asc)
    void LoadScriptData() override;
};

class CKXChr : public CScriptObject {
    KX_SCRIPT_DECLARE(Chr)
    void LoadScriptData() override;
};

class CKXLen : public CScriptObject {
    KX_SCRIPT_DECLARE(Len)
    void LoadScriptData() override;
};

class CKXLeft : public CScriptObject {
    KX_SCRIPT_DECLARE(Left)
    void LoadScriptData() override;
};

class CKXRight : public CScriptObject {
    KX_SCRIPT_DECLARE(Right)
    void LoadScriptData() override;
};

// Takes two integers after the string, start and count; a count below 1 lifts the length limit.
class CKXMid : public CScriptObject {
    KX_SCRIPT_DECLARE(Mid)
    void LoadScriptData() override;
};

class CKXLower : public CScriptObject {
    KX_SCRIPT_DECLARE(Lower)
    void LoadScriptData() override;
};

class CKXUpper : public CScriptObject {
    KX_SCRIPT_DECLARE(Upper)
    void LoadScriptData() override;
};

class CKXTrimLeft : public CScriptObject {
    KX_SCRIPT_DECLARE(TrimLeft)
    void LoadScriptData() override;
};

class CKXTrimRight : public CScriptObject {
    KX_SCRIPT_DECLARE(TrimRight)
    void LoadScriptData() override;
};

// Gives the same text as TrimRight followed by TrimLeft.
class CKXTrim : public CScriptObject {
    KX_SCRIPT_DECLARE(Trim)
    void LoadScriptData() override;
};

// Appends its arguments to the result it is handed.
class CKXConcat : public CScriptObject {
    KX_SCRIPT_DECLARE(Concat)
    void LoadScriptData() override;
};
