/*
 * Cuts a received byte stream into lines, limits how deep their JSON nests, and turns a tally into
 * JSON and back. Append adds a block and Next is then called until it returns false; offsets into
 * one buffer let Next resume its search where it stopped. Overflow is final: the buffer is emptied
 * and both calls do nothing more. ReadTallyEntry takes what TallyEntry writes, but checks it as
 * outside data.
 */
#include "KXProtocolWire.h"

#include <cstring>
#include <limits>

namespace kxproto {

// Brackets inside strings do not count, and a backslash keeps the quote after it from ending the
// string. With maxDepth 2, [[1]] passes and [[[1]]] stops at the third bracket.
bool NestingWithin(const std::string& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

void LineBuffer::Compact()
{
    // Dropping the consumed front only when it is at least half of what is
    // held keeps every byte moved a bounded number of times.
    if (m_nStart == 0 || m_nStart < m_Buffer.size() - m_nStart)
        return;
    m_Buffer.erase(0, m_nStart);
    // The offsets count from the buffer's front, so they move with it: start 60 and scanned 90
    // become 0 and 30.
    m_nScanned -= m_nStart;
    m_nStart = 0;
}

void LineBuffer::Append(const char* data, size_t size)
{
    if (m_bOverflow)
        return;
    Compact();
    m_Buffer.append(data, size);
    // The unended line at the back grows by the block, or starts after the
    // block's last line end; only the block is looked at.
    const void* last = size ? ::memrchr(data, '\n', size) : nullptr;
    // With 3 bytes pending, the block "ab\ncd" leaves 5 - 2 - 1 = 2, and the block "abcd" leaves 3
    // + 4 = 7.
    m_nTail = last ? size - static_cast<size_t>(static_cast<const char*>(last) - data) - 1 : m_nTail + size;
    if (m_nTail > m_nMax)
        SetOverflow();
}

void LineBuffer::SetOverflow()
{
    m_bOverflow = true;
    std::string().swap(m_Buffer);
    m_nStart = m_nScanned = m_nTail = 0;
}

bool LineBuffer::Next(std::string& line)
{
    if (m_bOverflow)
        return false;
    const size_t end = m_Buffer.find('\n', m_nScanned);
    if (end == std::string::npos) {
        m_nScanned = m_Buffer.size();
        Compact();
        return false;
    }
    // The tail checked in Append misses a long line whose end came in the same block, so the
    // length is checked here too. A '\r' before the line end counts towards it.
    if (end - m_nStart > m_nMax) {
        SetOverflow();
        return false;
    }
    line.assign(m_Buffer, m_nStart, end - m_nStart);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    m_nStart = m_nScanned = end + 1;
    return true;
}

nlohmann::json TallyEntry(int job, const kxmeasure::JobTally& tally)
{
    nlohmann::json buckets = nlohmann::json::array();
    for (const auto& bucket : tally.Histogram().Sparse()) {
        buckets.push_back(bucket.first);
        buckets.push_back(bucket.second);
    }
    return nlohmann::json{{"job", job},
                          {"count", tally.Count()},
                          {"failures", tally.Failures()},
                          {"sum_ns", tally.SumNs()},
                          {"min_ns", tally.MinNs()},
                          {"max_ns", tally.MaxNs()},
                          {"response_sum_ns", tally.ResponseSumNs()},
                          {"histogram", buckets}};
}

namespace {

// The library parses a non-negative integer as unsigned, so -1 and 1.0 are refused here; value is
// written only on success.
bool Whole(const nlohmann::json& entry, const char* name, uint64_t& value, std::string& error)
{
    auto found = entry.find(name);
    if (found == entry.end() || !found->is_number_unsigned()) {
        error = std::string("the timing's '") + name + "' is not a whole number of 0 or more";
        return false;
    }
    value = found->get<uint64_t>();
    return true;
}

}  // namespace

bool ReadTallyEntry(const nlohmann::json& entry, int& job, kxmeasure::JobTally& tally, std::string& error)
{
    tally.Clear();
    error.clear();
    if (!entry.is_object()) {
        error = "a timing is not an object";
        return false;
    }
    uint64_t number = 0;
    kxmeasure::JobTally::Parts parts;
    if (!Whole(entry, "job", number, error) || !Whole(entry, "count", parts.count, error) ||
        !Whole(entry, "failures", parts.failures, error) || !Whole(entry, "sum_ns", parts.sumNs, error) ||
        !Whole(entry, "min_ns", parts.minNs, error) || !Whole(entry, "max_ns", parts.maxNs, error) ||
        !Whole(entry, "response_sum_ns", parts.responseSumNs, error))
        return false;
    if (number > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        error = "the timing's job number is too large";
        return false;
    }
    if (parts.failures > parts.count) {
        error = "a timing has more failures than executions";
        return false;
    }
    auto buckets = entry.find("histogram");
    if (buckets == entry.end() || !buckets->is_array() || buckets->size() % 2 != 0) {
        error = "the timing's histogram is not a list of bucket and count pairs";
        return false;
    }
    kxmeasure::LatencyHistogram histogram;
    // With 10 executions, 2 failures and 5 already held, the next bucket may add 3. Failures were
    // found no larger than count and earlier buckets passed the same test, so that remainder does
    // not drop below 0.
    for (size_t i = 0; i < buckets->size(); i += 2) {
        const nlohmann::json& bucket = (*buckets)[i];
        const nlohmann::json& count = (*buckets)[i + 1];
        // The types are tested before the values are read, and the range before the cast to 32
        // bits below.
        if (!bucket.is_number_unsigned() || !count.is_number_unsigned() || bucket.get<uint64_t>() > UINT32_MAX ||
            bucket.get<uint64_t>() >= kxmeasure::LatencyHistogram::kBuckets) {
            error = "the timing's histogram holds a bucket out of range";
            return false;
        }
        // Checked before it is added, so the histogram's total cannot wrap.
        if (count.get<uint64_t>() > parts.count - parts.failures - histogram.Count()) {
            error = "the timing's histogram holds more than the successful executions";
            return false;
        }
        histogram.AddToBucket(static_cast<uint32_t>(bucket.get<uint64_t>()), count.get<uint64_t>());
    }
    if (!tally.Restore(parts, std::move(histogram))) {
        error = "the timing's histogram does not hold every successful execution";
        return false;
    }
    // Set last, so a refused entry leaves the caller's job as it was.
    job = static_cast<int>(number);
    return true;
}

}  // namespace kxproto
