// A random generator for tests: queued values first, then the generator's
// own draws.
#pragma once

#include "KXRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace kxtest {

class ScriptedRandom : public CRandom {
public:
    explicit ScriptedRandom(unsigned int seed = 0) : CRandom(seed) {}

    long GetRandom(long a, long b) override
    {
        if (m_Values.empty())
            return CRandom::GetRandom(a, b);
        const long v = m_Values.front();
        m_Values.pop_front();
        EXPECT_TRUE(v >= std::min(a, b) && v <= std::max(a, b)) << v << " is not in " << a << ".." << b;
        return v;
    }

    std::deque<long> m_Values;
};

// The two draws of NURand(A, 1, y) that give exactly value.
inline std::deque<long> Exactly(long value, long y = 3000) { return {0, value == 1 ? y : value - 1}; }

}  // namespace kxtest
