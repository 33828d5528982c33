// The messages between the agent and its console: one JSON object a line
// (Platform/Console/PROTOCOL.md). The limits, the line splitter and the
// tally's encoding are in KXProtocolWire.h, which the console shares.
#pragma once

#include "KXAgentTest.h"
#include "KXProtocolWire.h"

#include <string>
#include <vector>

namespace kxproto {

// Messages of the agent; each ends with a line end.
std::string Hello(const std::string& host, long pid);
std::string Started(const KXString& name, const std::vector<KXString>& jobs, int users);
// The jobs' tallies of an interval of the run that ended endSeconds after
// its start; jobs that did nothing are left out.
std::string Timings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs);
std::string Progress(const CTestProgress& progress);
std::string Log(int level, const KXString& text, const KXString& number, const KXString& location);
// A result message that may be cut short: ended at any of cuts (ascending
// offsets in line, about 16 KiB of text apart, never inside a character or
// an escape) with kResultCutTail in place of the rest, it is still one
// whole message: {"type":"result",...,"text":"<the text so far>","cut":true}.
struct ResultLine {
    std::string line;
    std::vector<size_t> cuts;
};
extern const char kResultCutTail[];
// text: the job's result text in UTF-8.
ResultLine Result(int user, int job, const std::string& text);
// pagesLost: the result pages of the test that a stop left out.
std::string Finished(const CTestOutcome& outcome, long long pagesLost);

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
