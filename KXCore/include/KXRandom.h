// Random-number generators of the core. Every generator is deterministic for
// its seed; the operations are virtual so tests can put a scripted generator
// in a job's place.
#pragma once

#include "KXString.h"

#include <cstdint>
#include <string>
#include <vector>

class kxDateTime;

// Uniform integers; all ranges are inclusive.
class KX_EXPORT CRandom {
public:
    CRandom();
    explicit CRandom(unsigned int seed);
    virtual ~CRandom();

    // Restarts the sequence: equal seeds give equal sequences.
    virtual void Seed(unsigned int seed);
    virtual int GetRandomInt(int n);              // 0..n
    virtual int GetRandomInt(int a, int b);       // a..b (the bounds in either order)
    virtual long GetRandom(long n);               // 1..n
    virtual long GetRandom(long a, long b);       // a..b (the bounds in either order)
    virtual double GetRandomDouble();             // [0, 1)

protected:
    std::uint64_t Next();
    std::uint64_t m_state;
};

// Integers that do not repeat: every value of the current range is drawn once
// before any value comes again. A new cycle starts when the range is used up
// or a call asks for a different range; Seed restarts everything.
class KX_EXPORT CUniqueRandom : public CRandom {
public:
    CUniqueRandom();
    explicit CUniqueRandom(unsigned int seed);

    void Seed(unsigned int seed) override;
    int GetRandomInt(int n) override;             // 1..n
    int GetRandomInt(int a, int b) override;      // a..b
    long GetRandom(long n) override;              // 1..n
    long GetRandom(long a, long b) override;      // a..b

private:
    long Draw(long lo, long hi);
    long m_nLow, m_nHigh;
    std::vector<long> m_Remaining;
};

// The seeded generator of the generated data sets: a 64-bit linear
// congruential sequence that can jump n places ahead in logarithmic time.
class KX_EXPORT CRandGen {
public:
    CRandGen();
    explicit CRandGen(long long seed);
    virtual ~CRandGen();

    virtual void SetSeed(long long seed) { m_nSeed = seed; m_nCurrent = static_cast<std::uint64_t>(seed); }
    virtual void SetMaxSkips(int n) { m_nMaxSkips = n; }

    // Positions the generator on the value n places after its seed.
    void SkipSeeds(long long n);
    long long GetSeed() const { return m_nSeed; }
    long long UnifInt(long long lo, long long hi);
    double UnifReal(double lo, double hi);
    // A random alphanumeric text of min to max characters; returns its length.
    int MakeAlphaString(int min, int max, std::string& out);
    int MakeAlphaString(int min, int max, char* out);
    // A random date-time between two dates in the date type's double form.
    void GenerateDate(double from, double to, kxDateTime& out);

    long long m_nSeed;
    int m_nMaxSkips;

protected:
    std::uint64_t NextValue();
    std::uint64_t m_nCurrent;
};
