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

// A random generator whose every draw comes from the queue, in order, and
// must lie in the range asked for.
class QueuedRandom : public CRandom {
public:
    int GetRandomInt(int n) override { return static_cast<int>(Next(0, n)); }
    int GetRandomInt(int a, int b) override { return static_cast<int>(Next(a, b)); }
    long GetRandom(long n) override { return Next(1, n); }
    long GetRandom(long a, long b) override { return Next(a, b); }

    std::deque<long> m_Values;

private:
    long Next(long a, long b)
    {
        const long lo = std::min(a, b), hi = std::max(a, b);
        if (m_Values.empty()) {
            ADD_FAILURE() << "no draw queued for " << lo << ".." << hi;
            return lo;
        }
        const long v = m_Values.front();
        m_Values.pop_front();
        EXPECT_TRUE(v >= lo && v <= hi) << v << " is not in " << lo << ".." << hi;
        return v;
    }
};

// The two draws of NURand(A, 1, y) that give exactly value.
inline std::deque<long> Exactly(long value, long y = 3000) { return {0, value == 1 ? y : value - 1}; }

}  // namespace kxtest
