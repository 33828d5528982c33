// Postal addresses and phone numbers composed from the word tables and
// random numbers, drawn in a fixed order.
#pragma once

#include "KXRandom.h"
#include "KXScriptTable.h"

// PreBenchmark has to run before Execute for the draws to start from the seeded state.
class CKXAddress : public CScriptObject {
    KX_SCRIPT_DECLARE(Address)
    int PreBenchmark() override;
    // Held by value, so its state lasts from one Execute to the next and successive results
    // continue one sequence.
    CRandom m_CRandom;
};

class CKXAddress2 : public CScriptObject {
    KX_SCRIPT_DECLARE(Address2)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXCity : public CScriptObject {
    KX_SCRIPT_DECLARE(City)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXState : public CScriptObject {
    KX_SCRIPT_DECLARE(State)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXZipCode : public CScriptObject {
    KX_SCRIPT_DECLARE(ZipCode)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXCountry : public CScriptObject {
    KX_SCRIPT_DECLARE(Country)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXPhone : public CScriptObject {
    // The macro also supplies the declaration of Execute, whose body is in the source file.
    KX_SCRIPT_DECLARE(Phone)
    int PreBenchmark() override;
    CRandom m_CRandom;
};
