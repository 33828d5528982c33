// Random-number generators of the core. Every generator is deterministic for
// its seed; the operations are virtual so tests can put a scripted generator
// in a job's place.
#pragma once

#include "KXString.h"

#include <cstdint>
#include <string>
#include <vector>

class kxDateTime;

// Uniform integers; all ranges are inclusive. A range is the integers between
// its two ends in either order: GetRandomInt(-3) gives -3..0, GetRandom(0)
// gives 0..1.
class KX_EXPORT CRandom {
public:
    CRandom();                                    // seed 0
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
    // Uniform in lo..hi (lo <= hi).
    long long Between(long long lo, long long hi);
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
    long Draw(long a, long b);
    void StartCycle(long lo, long hi);
    std::uint64_t Permute(std::uint64_t index) const;

    bool m_bInCycle;
    long m_nLow, m_nHigh;
    std::uint64_t m_nSize;            // values in the range
    std::uint64_t m_nDrawn;           // values drawn in this cycle
    // Small ranges: the values not drawn yet sit in m_Pool[m_nDrawn..].
    std::vector<long> m_Pool;
    // Large ranges: a keyed permutation of 0..2^(2*m_nHalfBits)-1.
    int m_nHalfBits;
    std::uint64_t m_Keys[4];
};

// The seeded generator of the generated data sets: a 64-bit linear
// congruential sequence that can jump n places ahead in logarithmic time.
class KX_EXPORT CRandGen {
public:
    CRandGen();
    explicit CRandGen(long long seed);

    // The virtual operations, SetSeed and SetMaxSkips first. A new seed
    // also puts the generator on it, so the next draw follows the seed.
    virtual void SetSeed(long long seed) { m_nSeed = seed; m_nCurrent = static_cast<std::uint64_t>(seed); }
    virtual void SetMaxSkips(int n) { m_nMaxSkips = n; }
    virtual void SetStartingRow(long long row) { m_nStartingRow = row; }
    virtual void SetRndEnd(long long end) { m_nRndEnd = end; }
    virtual ~CRandGen();

    // Positions the generator on the value n places after its seed (before
    // it for a negative n), in logarithmic time; a seed written directly into
    // m_nSeed takes effect here. UnifInt and UnifReal take one value each, so
    // SkipSeeds(n) equals n such draws made after SetSeed.
    void SkipSeeds(long long n);
    long long GetSeed() const { return m_nSeed; }
    // lo..hi, the bounds in either order.
    long long UnifInt(long long lo, long long hi);
    // lo <= x < hi (hi <= x < lo for reversed bounds).
    double UnifReal(double lo, double hi);
    // A random text of min to max letters and digits (bounds in either order,
    // negative ones taken as 0); returns its length. The char* form writes
    // the text and a NUL: out must hold max + 1 bytes.
    int MakeAlphaString(int min, int max, std::string& out);
    int MakeAlphaString(int min, int max, char* out);
    // A random date-time, whole seconds, between two values in the date
    // type's double form (kxDateTime::ToDouble), both ends included.
    void GenerateDate(double from, double to, kxDateTime& out);

    long long m_nSeed;
    int m_nMaxSkips;
    long long m_nStartingRow;
    long long m_nRndEnd;

protected:
    std::uint64_t NextValue();
    std::uint64_t m_nCurrent;
};
