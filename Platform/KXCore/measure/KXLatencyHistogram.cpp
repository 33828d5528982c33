/*
 * Counts values in buckets grouped into octaves, each a separately allocated array. Record goes
 * through BucketOf and AddToBucket, which creates the octave on first use; Quantile and Sparse
 * walk the octaves upward and skip null ones as empty. m_nCount must stay the sum of the bucket
 * counts, since Quantile takes its rank from it.
 */
#include "KXLatencyHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kxmeasure {

// The octaves are unique_ptr arrays, so a copy is a merge into an empty histogram.
LatencyHistogram::LatencyHistogram(const LatencyHistogram& other) { Merge(other); }

LatencyHistogram& LatencyHistogram::operator=(const LatencyHistogram& other)
{
    if (this != &other) {
        Clear();
        Merge(other);
    }
    return *this;
}

uint32_t LatencyHistogram::BucketOf(uint64_t ns)
{
    if (ns < kLinear)
        return static_cast<uint32_t>(ns);
    const int top = 63 - __builtin_clzll(ns);           // 8..63
    const int shift = top - kSubBits;
    // The shift leaves a number from 128 to 255, whose leading bit is subtracted: 1000 has top 9
    // and shift 2, 1000 >> 2 is 250, sub is 122, and the bucket is 256 + 128 + 122 = 506.
    const uint32_t sub = static_cast<uint32_t>(ns >> shift) - kSubBuckets;
    return kLinear + static_cast<uint32_t>(top - kSubBits - 1) * kSubBuckets + sub;
}

uint64_t LatencyHistogram::BucketValue(uint32_t bucket)
{
    if (bucket < kLinear)
        return bucket;
    const int shift = static_cast<int>((bucket - kLinear) / kSubBuckets) + 1;
    const uint64_t sub = (bucket - kLinear) % kSubBuckets;
    const uint64_t width = uint64_t(1) << shift;
    // Bucket 506 goes back to 250 << 2 plus half its width of 4, so 1002.
    return ((kSubBuckets + sub) << shift) + width / 2;
}

int LatencyHistogram::OctaveOf(uint32_t bucket)
{
    return bucket < kLinear ? 0 : static_cast<int>((bucket - kLinear) / kSubBuckets) + 1;
}

uint64_t* LatencyHistogram::Counts(int octave)
{
    Octave& counts = m_Octaves[octave];
    if (!counts)
        counts.reset(new uint64_t[OctaveSize(octave)]());
    return counts.get();
}

bool LatencyHistogram::AddToBucket(uint32_t bucket, uint64_t count)
{
    if (bucket >= kBuckets)
        return false;
    // Returns before Counts, so adding nothing allocates no octave.
    if (count == 0)
        return true;
    const int octave = OctaveOf(bucket);
    Counts(octave)[bucket - OctaveStart(octave)] += count;
    m_nCount += count;
    return true;
}

void LatencyHistogram::Merge(const LatencyHistogram& other)
{
    for (int o = 0; o < kOctaves; ++o) {
        const uint64_t* from = other.m_Octaves[o].get();
        if (!from)
            continue;
        uint64_t* to = Counts(o);
        for (uint32_t i = 0; i < OctaveSize(o); ++i)
            to[i] += from[i];
    }
    m_nCount += other.m_nCount;
}

void LatencyHistogram::Clear()
{
    for (int o = 0; o < kOctaves; ++o)
        if (m_Octaves[o])
            std::memset(m_Octaves[o].get(), 0, OctaveSize(o) * sizeof(uint64_t));
    m_nCount = 0;
}

uint64_t LatencyHistogram::Quantile(double q) const
{
    if (m_nCount == 0)
        return 0;
    const double wanted = std::ceil(std::min(std::max(q, 0.0), 1.0) * static_cast<double>(m_nCount));
    // With q 0.5 and 5 values the rank is 3. It is at least 1, or q 0 would stop at the first
    // allocated bucket even when that is empty.
    const uint64_t rank = std::min<uint64_t>(std::max<uint64_t>(static_cast<uint64_t>(wanted), 1), m_nCount);
    uint64_t seen = 0;
    for (int o = 0; o < kOctaves; ++o) {
        const uint64_t* counts = m_Octaves[o].get();
        if (!counts)
            continue;
        for (uint32_t i = 0; i < OctaveSize(o); ++i) {
            seen += counts[i];
            if (seen >= rank)
                return BucketValue(OctaveStart(o) + i);
        }
    }
    return 0;
}

std::vector<std::pair<uint32_t, uint64_t>> LatencyHistogram::Sparse() const
{
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (int o = 0; o < kOctaves; ++o) {
        const uint64_t* counts = m_Octaves[o].get();
        if (!counts)
            continue;
        // Clear leaves zeroed octaves allocated, so an octave that exists may still hold nothing.
        for (uint32_t i = 0; i < OctaveSize(o); ++i)
            if (counts[i])
                out.emplace_back(OctaveStart(o) + i, counts[i]);
    }
    return out;
}

}  // namespace kxmeasure
