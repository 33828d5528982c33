// Random numbers, list picks and random strings. Every object owns its
// generators, seeded in PreBenchmark with the engine's seeds.
#pragma once

#include "KXRandom.h"
#include "KXScriptTable.h"

class CKXRand : public CScriptObject {
    KX_SCRIPT_DECLARE(Rand)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXURand : public CScriptObject {
    KX_SCRIPT_DECLARE(URand)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CUniqueRandom m_CUniqueRandom;
};

class CKXRandRange : public CScriptObject {
    KX_SCRIPT_DECLARE(RandRange)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXURandRange : public CScriptObject {
    KX_SCRIPT_DECLARE(URandRange)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CUniqueRandom m_CUniqueRandom;
};

// One item by weight: the modifier of each string ("text:weight").
class CKXRandList : public CScriptObject {
    KX_SCRIPT_DECLARE(RandList)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
};

// Every item that passes its own draw against its probability (modifier).
class CKXRandMultiList : public CScriptObject {
    KX_SCRIPT_DECLARE(RandMultiList)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXURandList : public CScriptObject {
    KX_SCRIPT_DECLARE(URandList)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CUniqueRandom m_CUniqueRandom;
};

// One item of strings 1..n-1 by the mode in string 0: RANDOM, UNIQUE or
// SEQUENTIAL.
class CKXList : public CScriptObject {
    KX_SCRIPT_DECLARE(List)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
    CUniqueRandom m_CUniqueRandom;
    int m_nCurrentItem = 0;        // string index of the item returned last
    struct {
        bool bInit = false;        // generators seeded
    } m_Status;
};

class CKXRandStr : public CScriptObject {
    KX_SCRIPT_DECLARE(RandStr)
    void LoadScriptData() override;
    int PreBenchmark() override;
    CRandom m_CRandom;
};
