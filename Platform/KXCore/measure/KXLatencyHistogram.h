// A fixed-layout log-linear histogram of latencies in nanoseconds. Values
// below 256 ns have a bucket each; above, every power of two is split into
// 128 buckets of equal width, so a bucket's middle is within 1/256 (0.4 %)
// of every value in it. Octaves are allocated when a value first falls in
// them: a histogram of latencies that span a few powers of two takes a few
// kilobytes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kxmeasure {

class LatencyHistogram {
public:
    static constexpr int kSubBits = 7;                           // 128 buckets per power of two
    static constexpr uint32_t kSubBuckets = 1u << kSubBits;
    static constexpr uint32_t kLinear = 2 * kSubBuckets;          // 0..255 ns, one bucket each
    static constexpr int kOctaves = 64 - kSubBits;                 // the first holds the linear range
    static constexpr uint32_t kBuckets = kLinear + (kOctaves - 1) * kSubBuckets;

    LatencyHistogram() = default;
    LatencyHistogram(const LatencyHistogram& other);
    LatencyHistogram& operator=(const LatencyHistogram& other);
    LatencyHistogram(LatencyHistogram&&) noexcept = default;
    LatencyHistogram& operator=(LatencyHistogram&&) noexcept = default;

    // The bucket of a value, and the value that stands for a bucket (its middle).
    static uint32_t BucketOf(uint64_t ns);
    static uint64_t BucketValue(uint32_t bucket);

    void Record(uint64_t ns) { AddToBucket(BucketOf(ns), 1); }
    // false when the bucket is out of range.
    bool AddToBucket(uint32_t bucket, uint64_t count);
    void Merge(const LatencyHistogram& other);
    // Zeroes the counts; the octaves stay allocated for the next values.
    void Clear();

    uint64_t Count() const { return m_nCount; }
    // The nearest-rank quantile (q from 0 to 1): the middle of the bucket of
    // the smallest recorded value with at least q of the values at or below
    // it; 0 when empty.
    uint64_t Quantile(double q) const;

    // The non-empty buckets in order: (bucket, count).
    std::vector<std::pair<uint32_t, uint64_t>> Sparse() const;

private:
    typedef std::unique_ptr<uint64_t[]> Octave;
    static uint32_t OctaveSize(int octave) { return octave == 0 ? kLinear : kSubBuckets; }
    static uint32_t OctaveStart(int octave) { return octave == 0 ? 0 : kLinear + (octave - 1) * kSubBuckets; }
    static int OctaveOf(uint32_t bucket);
    uint64_t* Counts(int octave);

    Octave m_Octaves[kOctaves];
    uint64_t m_nCount = 0;
};

}  // namespace kxmeasure
