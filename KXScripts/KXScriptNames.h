// Person names, e-mail addresses and company names composed from the word
// tables. The order of the draws decides which results a seed yields.
#pragma once

#include "KXRandom.h"
#include "KXScriptTable.h"

class CKXFullName : public CScriptObject {
    KX_SCRIPT_DECLARE(FullName)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXFirstName : public CScriptObject {
    KX_SCRIPT_DECLARE(FirstName)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXLastName : public CScriptObject {
    KX_SCRIPT_DECLARE(LastName)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXMiddleInitial : public CScriptObject {
    KX_SCRIPT_DECLARE(MiddleInitial)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXEMail : public CScriptObject {
    KX_SCRIPT_DECLARE(EMail)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXCompany : public CScriptObject {
    KX_SCRIPT_DECLARE(Company)
    int PreBenchmark() override;
    CRandom m_CRandom;
};
