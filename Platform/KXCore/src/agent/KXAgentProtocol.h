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
// setupJobs: the names of the setup's jobs, left out when there are none.
std::string Started(const KXString& name, const std::vector<KXString>& jobs,
                    const std::vector<KXString>& setupJobs, int users);
// The jobs' tallies of an interval of the run that ended endSeconds after
// its start (jobs that did nothing are left out), with the run's totals at
// that moment, taken with the tallies.
std::string Timings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs, const CTestProgress& totals);
std::string Progress(const CTestProgress& progress);
// A log message as one line, whatever the length of its text: for the
// agent's own short announcements, sent among the run's reports.
std::string Log(int level, const KXString& text, const KXString& number, const KXString& location);
// The error message that refuses a test that came while one runs, marked
// so that a console waiting for that test's outcome knows none follows.
std::string Refusal(const KXString& text);

// A log message or result text on its way to the console: one line, or,
// when its text is longer than a piece (about 16 KiB), a first line with
// "more": true and "text" lines that continue the text, the last of them
// without "more". The console joins them. The sender may write other lines
// (the run's reports) between them, and may end the message after any line
// but the last by writing kCutLine, which says the text was cut short.
struct TextLines {
    std::string lines;            // every line, one after the other
    std::vector<size_t> breaks;   // where each line but the last ends
};
extern const char kCutLine[];
// What the agent writes when it has written nothing for a while: a sign of
// life, whatever its threads wait for.
extern const char kAliveLine[];
TextLines LogLines(int level, const KXString& text, const KXString& number, const KXString& location);
// text: the job's result text in UTF-8; setup: of a setup job, whose
// number indexes the setup's jobs.
TextLines Result(int user, int job, bool setup, const std::string& text);
// pagesLost: the result pages of the test that a stop left out;
// resultWaitSeconds: how long its users waited for room for their result
// pages, all together (sent when a millisecond or more).
std::string Finished(const CTestOutcome& outcome, long long pagesLost, double resultWaitSeconds);
// The agent was told to stop by a signal: a running test stops, its outcome
// follows, and the agent ends.
std::string Interrupted();

// A message of the console.
struct Command {
    enum Kind { Welcome, Test, Stop, Busy, Unknown, Invalid } kind = Invalid;
    // A message of the console's protocol: one that makes a connection the
    // console's.
    bool FromConsole() const { return kind == Welcome || kind == Test || kind == Stop || kind == Busy; }
    std::string type;          // as received
    CTestDefinition test;      // Test
    bool more = false;         // Test: another test follows this one
    KXString text;             // Busy: why the console serves no other agent
    KXString error;            // Invalid, or a Test whose definition is not valid
};

Command Parse(const std::string& line);

}  // namespace kxproto
