// Small helpers of the functions that draw random numbers.
#pragma once

#include "KXRandom.h"
#include "KXScriptObject.h"

#include <cstddef>

// Seeds a generator with the function's next seed; the normal result of a
// lifecycle call.
inline int KXSeedGenerator(CScriptObject& object, CRandom& random)
{
    random.Seed(static_cast<unsigned int>(object.GetSeed()));
    return CScriptObject::SCRIPT_NORMAL;
}

// An entry of a word table, drawn by an index from 0 to N - 1.
template <size_t N>
const wchar_t* KXPickWord(CRandom& random, const wchar_t* const (&table)[N])
{
    return table[random.GetRandomInt(static_cast<int>(N) - 1)];
}
