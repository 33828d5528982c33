// Random generators for tests: queued values first, then the generator's
// own draws; the ranges asked for are kept.
#pragma once

#include "KXRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace kxtest {

template <class Base>
class Scripted : public Base {
public:
    Scripted() = default;
    explicit Scripted(std::deque<long> values) : m_Values(std::move(values)) {}

    long GetRandom(long a, long b) override
    {
        m_Asked.emplace_back(a, b);
        if (m_Values.empty())
            return Base::GetRandom(a, b);
        const long v = m_Values.front();
        m_Values.pop_front();
        EXPECT_TRUE(v >= std::min(a, b) && v <= std::max(a, b)) << v << " is not in " << a << ".." << b;
        return v;
    }

    std::deque<long> m_Values;
    std::vector<std::pair<long, long>> m_Asked;
};
typedef Scripted<CRandom> ScriptedRandom;
typedef Scripted<CUniqueRandom> ScriptedUnique;

// The two draws of NURand(A, 1, y) that give exactly value.
inline std::deque<long> Exactly(long value, long y = 3000) { return {0, value == 1 ? y : value - 1}; }

}  // namespace kxtest
