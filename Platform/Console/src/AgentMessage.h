// The messages of an agent as the console reads them
// (Platform/Console/PROTOCOL.md). Every member the console uses is checked
// for its type, so a malformed message is an error that names the member,
// never a crash; what one message may take in memory is bounded.
#pragma once

#include "KXJobTally.h"
#include "KXProtocolWire.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zrvconsole {

// The counts of a progress message and of a finished message's totals.
struct Totals {
    long long usersRunning = 0;
    long long users = 0;
    long long iterations = 0;
    long long executions = 0;
    long long failures = 0;
    long long errors = 0;
    double elapsedSeconds = 0.0;
};

struct AgentMessage {
    enum Kind { Hello, Started, Timings, Progress, Log, Result, Text, Finished, Alive, Interrupted, Other };
    Kind kind = Other;
    std::string type;                 // as received; empty when unreadable

    struct {
        std::string host = "?";
        long long pid = 0;
    } hello;
    struct {
        std::string name;
        std::vector<std::string> jobs;
        std::vector<std::string> setupJobs;   // empty without setup jobs
        long long users = 0;
    } started;
    struct {
        double endSeconds = 0.0;
        std::vector<std::pair<int, kxmeasure::JobTally>> jobs;   // job number, tally
        Totals totals;                // the run's, at end_s
    } timings;
    Totals progress;
    struct {
        int level = 3;
        std::string text;
        std::string location;         // empty without one
        bool more = false;            // the text goes on in the text messages that follow
        bool refused = false;         // it refuses the test the console sent: no outcome follows for that test
    } log;
    struct {
        int user = 0;
        int job = 0;                  // indexes the setup's jobs when setup is set
        bool setup = false;           // a setup job's result
        std::string text;
        bool more = false;            // the text goes on in the text messages that follow
    } result;
    struct {
        std::string text;             // the next piece of a log or result text
        bool more = false;            // more pieces follow
        bool cut = false;             // the agent cut the text short at a stop
    } text;
    struct {
        std::string status;           // completed, failed or stopped
        std::string reason;           // empty without one
        Totals totals;
        long long resultPagesLost = 0;   // left out at a stop; 0 from an agent that does not say
        double resultWaitSeconds = 0.0;  // the users waited for the console to take their pages
    } finished;
};

// What the parsed form of one message may take beside its texts, reckoned
// per value, member and container as the JSON library lays them out.
const size_t kMaxParsedBytes = 2 * kxproto::kMaxLineBytes;

// Reads one line of an agent. false with error set (naming the member, never
// quoting a value) when it is no message the console can take; type and
// kind are set whenever the line names one. A list of jobs of the message
// ("jobs", "setup_jobs") holds at most maxListedJobs entries: no more than
// the test has, so that the names of jobs it has not take no memory.
bool ReadAgentMessage(const std::string& line, AgentMessage& out, std::string& error,
                      size_t maxParsedBytes = kMaxParsedBytes, size_t maxListedJobs = SIZE_MAX);

}  // namespace zrvconsole
