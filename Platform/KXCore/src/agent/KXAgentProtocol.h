// The messages between the agent and its console: one JSON object a line
// (Platform/Console/PROTOCOL.md).
#pragma once

#include "KXAgentTest.h"
#include "TestDefinitionReader.h"

#include <string>
#include <vector>

namespace kxproto {

// Gathers received bytes and hands out complete lines (without the line
// end), in time linear in the bytes received. A line longer than the limit
// sets the overflow flag as soon as that many bytes of it are in, and from
// then on nothing more is kept or handed out.
class LineBuffer {
public:
    explicit LineBuffer(size_t maxLine = kxtestdef::kMaxMessageBytes) : m_nMax(maxLine) {}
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

// Deepest nesting of arrays and objects a message may have.
const int kMaxNesting = kxtestdef::kMaxNesting;
// Whether the JSON text nests arrays and objects no deeper than maxDepth
// (counted without parsing, so any text may be given).
bool NestingWithin(const std::string& text, int maxDepth);

// Messages of the agent; each ends with a line end.
std::string Hello(const std::string& host, long pid);
std::string Started(const KXString& name, const std::vector<KXString>& jobs, int users);
// The jobs' tallies of an interval of the run that ended endSeconds after
// its start; jobs that did nothing are left out.
std::string Timings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs);
std::string Progress(const CTestProgress& progress);
std::string Log(int level, const KXString& text, const KXString& number, const KXString& location);
std::string Result(int user, int job, const KXString& text);
std::string Finished(const CTestOutcome& outcome);

// A message of the console.
struct Command {
    enum Kind { Test, Stop, Busy, Unknown, Invalid } kind = Invalid;
    std::string type;          // as received
    CTestDefinition test;      // Test
    bool more = false;         // Test: another test follows this one
    KXString text;             // Busy: why the console serves no other agent
    KXString error;            // Invalid, or a Test whose definition is not valid
};

Command Parse(const std::string& line);

}  // namespace kxproto
