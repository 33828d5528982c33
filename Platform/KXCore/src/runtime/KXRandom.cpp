// Bodies of the core's random generators.
#include "KXRandom.h"

#include "KXDateTime.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Avalanche mix of a 64-bit value (a bijection).
inline std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// floor(x * range / 2^64): maps a uniform 64-bit value onto 0..range-1.
inline std::uint64_t scaleDown(std::uint64_t x, std::uint64_t range)
{
    // The product needs up to 128 bits. With range 10, x = 2^63 gives 5.
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * range) >> 64);
}

// Number of values in lo..hi; 0 stands for all 2^64.
inline std::uint64_t spanOf(long long lo, long long hi)
{
    // Subtracting as unsigned avoids signed overflow on wide ranges: -3..4 gives 8, and the full
    // long long range wraps to 0.
    return static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
}

inline long long offsetFrom(long long lo, std::uint64_t offset)
{
    // Added as unsigned for the same reason; lo = -3 with offset 7 gives 4.
    return static_cast<long long>(static_cast<std::uint64_t>(lo) + offset);
}

inline double unitInterval(std::uint64_t x)
{
    // Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53
    // and rounding can't reach 1.
    return static_cast<double>(x >> 11) * 0x1.0p-53;   // [0, 1)
}

// A multiplier of the form 4k + 1 with an odd increment makes the sequence run through all 2^64
// states before it repeats. Changing either constant changes the values that every seed yields.
const std::uint64_t kLcgMultiplier = 6364136223846793005ULL;
const std::uint64_t kLcgIncrement = 1442695040888963407ULL;

// Ranges up to this size are shuffled in a table; larger ones are permuted
// by a keyed bijection without a table.
const std::uint64_t kPoolLimit = 1u << 16;

}  // namespace

// ---------------------------------------------------------------------------
// CRandom: a splitmix64 sequence.

CRandom::CRandom() : m_state(0) {}
CRandom::CRandom(unsigned int seed) : m_state(seed) {}
CRandom::~CRandom() {}

void CRandom::Seed(unsigned int seed) { m_state = seed; }

std::uint64_t CRandom::Next()
{
    // The step is odd, so the state visits all 2^64 values before repeating, and mix64, being a
    // bijection, keeps the outputs distinct over that period.
    m_state += 0x9E3779B97F4A7C15ULL;
    return mix64(m_state);
}

// Needs lo <= hi, which the callers ensure with min and max. Both ends are included.
long long CRandom::Between(long long lo, long long hi)
{
    const std::uint64_t range = spanOf(lo, hi);
    if (range == 0)
        return static_cast<long long>(Next());
    // Multiply-shift with rejection of the few biased values.
    std::uint64_t x = Next();
    unsigned __int128 m = static_cast<unsigned __int128>(x) * range;
    std::uint64_t low = static_cast<std::uint64_t>(m);
    // The high half of m is the result and the low half decides rejection. Values with low under
    // 2^64 mod range are redrawn; for range 10 that threshold is 6. It is always below range, so
    // the outer test skips the costly division in most draws.
    if (low < range) {
        const std::uint64_t threshold = (0 - range) % range;
        while (low < threshold) {
            x = Next();
            m = static_cast<unsigned __int128>(x) * range;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return offsetFrom(lo, static_cast<std::uint64_t>(m >> 64));
}

// Here a single argument gives 0..n, while GetRandom(n) gives 1..n; a bound below the fixed end
// just swaps the two.
int CRandom::GetRandomInt(int n) { return static_cast<int>(Between(std::min(0, n), std::max(0, n))); }
int CRandom::GetRandomInt(int a, int b) { return static_cast<int>(Between(std::min(a, b), std::max(a, b))); }
long CRandom::GetRandom(long n) { return static_cast<long>(Between(std::min(1L, n), std::max(1L, n))); }
long CRandom::GetRandom(long a, long b) { return static_cast<long>(Between(std::min(a, b), std::max(a, b))); }
double CRandom::GetRandomDouble() { return unitInterval(Next()); }

// ---------------------------------------------------------------------------
// CUniqueRandom

CUniqueRandom::CUniqueRandom() : CUniqueRandom(0) {}

CUniqueRandom::CUniqueRandom(unsigned int seed)
    : CRandom(seed), m_bInCycle(false), m_nLow(0), m_nHigh(0), m_nSize(0), m_nDrawn(0), m_nHalfBits(0), m_Keys{}
{
}

void CUniqueRandom::Seed(unsigned int seed)
{
    // The cycle and pool are dropped too, so the next draw refills the pool in ascending order. A
    // kept pool order would make the results depend on draws made before seeding.
    CRandom::Seed(seed);
    m_bInCycle = false;
    m_Pool.clear();
}

// Single-argument draws start at 1 in this class, for int as well as long.
int CUniqueRandom::GetRandomInt(int n) { return static_cast<int>(Draw(1, n)); }
int CUniqueRandom::GetRandomInt(int a, int b) { return static_cast<int>(Draw(a, b)); }
long CUniqueRandom::GetRandom(long n) { return Draw(1, n); }
long CUniqueRandom::GetRandom(long a, long b) { return Draw(a, b); }

// Begins a pass in which each value of lo..hi comes up once. Small ranges use the pool; larger
// ones use Permute with fresh keys. On a repeat of the same range the pool keeps its last order,
// which is as good a start for a new shuffle as a sorted one.
void CUniqueRandom::StartCycle(long lo, long hi)
{
    const bool sameRange = m_bInCycle && lo == m_nLow && hi == m_nHigh;
    m_bInCycle = true;
    m_nLow = lo;
    m_nHigh = hi;
    m_nSize = spanOf(lo, hi);
    m_nDrawn = 0;
    if (m_nSize != 0 && m_nSize <= kPoolLimit) {
        // The pool always holds every value of the range, in some order.
        if (!sameRange || m_Pool.size() != m_nSize) {
            m_Pool.resize(m_nSize);
            std::iota(m_Pool.begin(), m_Pool.end(), lo);
        }
        return;
    }
    // Draw tells the two methods apart by whether the pool is empty, so it must be cleared here.
    m_Pool.clear();
    m_nHalfBits = 1;
    // Finds the smallest h with 2^(2h) >= size: for 100000, h = 8 gives 65536, too few, so h
    // becomes 9. The limit of 32 keeps the shift below 64 bits.
    while (m_nSize != 0 && m_nHalfBits < 32 && (std::uint64_t(1) << (2 * m_nHalfBits)) < m_nSize)
        ++m_nHalfBits;
    if (m_nSize == 0)
        m_nHalfBits = 32;
    for (std::uint64_t& key : m_Keys)
        key = Next();
}

// A four-round Feistel permutation of 0..2^(2*m_nHalfBits)-1.
std::uint64_t CUniqueRandom::Permute(std::uint64_t index) const
{
    const int h = m_nHalfBits;
    const std::uint64_t mask = (h >= 32) ? 0xFFFFFFFFULL : ((std::uint64_t(1) << h) - 1);
    std::uint64_t left = (index >> h) & mask;
    std::uint64_t right = index & mask;
    // Each round can be undone whatever mix64 returns, because right moves to left unchanged. That
    // makes the whole mapping one to one, which Draw needs for values without repeats.
    for (std::uint64_t key : m_Keys) {
        const std::uint64_t next = left ^ (mix64(right + key) & mask);
        left = right;
        right = next;
    }
    return (left << h) | right;
}

long CUniqueRandom::Draw(long a, long b)
{
    const long lo = std::min(a, b), hi = std::max(a, b);
    // A changed range abandons the current cycle, and a used-up one starts again, so values are
    // unique only within one cycle.
    if (!m_bInCycle || lo != m_nLow || hi != m_nHigh || (m_nSize != 0 && m_nDrawn >= m_nSize))
        StartCycle(lo, hi);
    if (!m_Pool.empty()) {
        // One step of a Fisher-Yates shuffle: entries before m_nDrawn are already handed out, so
        // the partner j comes from the rest, the current entry included.
        const std::uint64_t j = static_cast<std::uint64_t>(Between(static_cast<long long>(m_nDrawn),
                                                                   static_cast<long long>(m_nSize - 1)));
        std::swap(m_Pool[m_nDrawn], m_Pool[j]);
        return m_Pool[m_nDrawn++];
    }
    // Cycle walking keeps the permutation inside 0..size-1.
    std::uint64_t x = m_nDrawn++;
    // Results at or beyond size are permuted again; with size 100000, a result of 200000 goes
    // round once more. The start lies inside the range and a permutation's cycle returns to its
    // start, so the loop ends, and different starts end at different values.
    do
        x = Permute(x);
    while (m_nSize != 0 && x >= m_nSize);
    return static_cast<long>(offsetFrom(lo, x));
}

// ---------------------------------------------------------------------------
// CRandGen: x' = a x + c (mod 2^64), each value mixed on output.

CRandGen::CRandGen() : CRandGen(0) {}

CRandGen::CRandGen(long long seed)
    : m_nSeed(seed), m_nMaxSkips(0), m_nStartingRow(0), m_nRndEnd(0), m_nCurrent(static_cast<std::uint64_t>(seed))
{
}

CRandGen::~CRandGen() {}

std::uint64_t CRandGen::NextValue()
{
    m_nCurrent = m_nCurrent * kLcgMultiplier + kLcgIncrement;
    return mix64(m_nCurrent);
}

// Sets the state to n steps after the seed, not after the current position, so 0 rewinds to the
// start. It takes at most 64 passes.
void CRandGen::SkipSeeds(long long n)
{
    // Compose the step with itself by repeated squaring: n steps of
    // x -> a x + c are x -> A x + C.
    std::uint64_t accMult = 1, accPlus = 0;
    std::uint64_t curMult = kLcgMultiplier, curPlus = kLcgIncrement;
    for (std::uint64_t delta = static_cast<std::uint64_t>(n); delta != 0; delta >>= 1) {
        // Each set bit adds its power of two steps: n = 5 combines the 1-step and 4-step forms.
        if (delta & 1) {
            accMult *= curMult;
            accPlus = accPlus * curMult + curPlus;
        }
        // Two steps give a(ax + c) + c = a^2 x + (a + 1)c, so curPlus must be updated before
        // curMult is squared.
        curPlus = (curMult + 1) * curPlus;
        curMult *= curMult;
    }
    m_nCurrent = accMult * static_cast<std::uint64_t>(m_nSeed) + accPlus;
}

// Takes exactly one value from the sequence per call, unlike the redrawing in Between, so a caller
// can count calls to find a position for SkipSeeds.
long long CRandGen::UnifInt(long long lo, long long hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    const std::uint64_t range = spanOf(lo, hi);
    const std::uint64_t x = NextValue();
    return range == 0 ? static_cast<long long>(x) : offsetFrom(lo, scaleDown(x, range));
}

double CRandGen::UnifReal(double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    return lo + (hi - lo) * unitInterval(NextValue());
}

// The buffer must hold the larger bound plus one char for the terminator. Uses one sequence value
// for the length and one per character. The last index is sizeof - 2 = 61, since sizeof also
// counts the terminating zero.
int CRandGen::MakeAlphaString(int min, int max, char* out)
{
    static const char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    min = std::max(min, 0);
    max = std::max(max, 0);
    const int len = static_cast<int>(UnifInt(min, max));
    for (int i = 0; i < len; ++i)
        out[i] = kAlnum[UnifInt(0, sizeof kAlnum - 2)];
    out[len] = '\0';
    return len;
}

int CRandGen::MakeAlphaString(int min, int max, std::string& out)
{
    // Sized for the longest possible result and its terminator, then cut to the real length; the 0
    // in max keeps the size at 1 or more for negative bounds.
    out.assign(static_cast<size_t>(std::max({min, max, 0})) + 1, '\0');
    const int len = MakeAlphaString(min, max, &out[0]);
    out.resize(static_cast<size_t>(len));
    return len;
}

void CRandGen::GenerateDate(double from, double to, kxDateTime& out)
{
    // Written as a negated test so that NaN, which fails every comparison, is caught as well.
    if (!(std::fabs(from) < 1e9 && std::fabs(to) < 1e9))   // no date: out unchanged
        return;
    if (from > to)
        std::swap(from, to);
    // Whole seconds from the first at or after from to the last at or before to.
    const long long first = static_cast<long long>(std::ceil(std::llround(from * 86400000.0) / 1000.0));
    const long long last = static_cast<long long>(std::floor(std::llround(to * 86400000.0) / 1000.0));
    // No whole second lies between the bounds, as when both fall 0.4 s past one; from itself is
    // the result and no random value is used.
    if (first > last) {
        out = kxDateTime(from);
        return;
    }
    out = kxDateTime() + kxDateTimeSpan::Seconds(UnifInt(first, last));
}
