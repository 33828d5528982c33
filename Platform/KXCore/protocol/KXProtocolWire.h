// What both ends of the agent connection share, without the toolkit: the
// protocol's limits, the splitter that cuts received bytes into lines and
// the encoding of a job's tally in a timings message
// (Platform/Console/PROTOCOL.md).
#pragma once

#include "KXJobTally.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace kxproto {

// Longest message line either end takes: a longer one ends the connection.
const size_t kMaxLineBytes = size_t(64) << 20;
// Deepest nesting of arrays and objects a message may have.
const int kMaxNesting = 64;
// Whether the JSON text nests arrays and objects no deeper than maxDepth
// (counted without parsing, so any text may be given).
bool NestingWithin(const std::string& text, int maxDepth);

// Gathers received bytes and hands out complete lines (without the line
// end and a '\r' before it), in time linear in the bytes received. A line
// longer than the limit sets the overflow flag as soon as that many bytes
// of it are in, and from then on nothing more is kept or handed out. Bytes
// after the last line end are never handed out: a line cut off by a lost
// connection is not a message.
class LineBuffer {
public:
    explicit LineBuffer(size_t maxLine = kMaxLineBytes) : m_nMax(maxLine) {}
    void Append(const char* data, size_t size);
    bool Next(std::string& line);
    bool Overflow() const { return m_bOverflow; }
    // Bytes held, consumed lines included until the next compaction.
    size_t Held() const { return m_Buffer.size(); }

private:
    void Compact();
    void SetOverflow();

    std::string m_Buffer;
    size_t m_nStart = 0;      // first byte not handed out
    size_t m_nScanned = 0;    // [m_nStart, m_nScanned) holds no line end
    size_t m_nTail = 0;       // bytes after the last line end received
    size_t m_nMax;
    bool m_bOverflow = false;
};

// A job's tally as an entry of a timings message:
// {"job", "count", "failures", "sum_ns", "min_ns", "max_ns", "response_sum_ns",
//  "histogram": [bucket, count, bucket, count, ...]}.
nlohmann::json TallyEntry(int job, const kxmeasure::JobTally& tally);
// Reads an entry; false with error set when it is not a valid one (a
// bucket out of range, bucket counts that do not add up to the successful
// executions, a negative or fractional number).
bool ReadTallyEntry(const nlohmann::json& entry, int& job, kxmeasure::JobTally& tally, std::string& error);

}  // namespace kxproto
