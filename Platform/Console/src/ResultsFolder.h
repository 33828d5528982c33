// The folder a run's results go to: the log, every timing, the jobs'
// result streams and the result pages found in them, and the summary.
//
//   <base>/<test name>-<yyyymmdd-hhmmss>/
//     test.json        the test as sent, passwords masked, files by name
//     log.txt          the agent's log messages
//     timings.csv      a row per job per interval: step (1 for a file
//                      without steps), end_s (the interval's end, seconds
//                      since the step's run started), job, count, failures,
//                      and of the successful executions avg_ms, p50_ms,
//                      p95_ms, p99_ms, max_ms (whole execution) and
//                      avg_response_ms (the job's own timer)
//     streams/user<N>-<job>.txt     a job's result stream
//     pages/user<N>-<job>-<K>.html  the result pages in it
//     summary.txt, summary.json
#pragma once

#include "KXJobTally.h"

#include <cstdio>
#include <map>
#include <string>

namespace zrvconsole {

class ResultsFolder {
public:
    ResultsFolder() = default;
    ~ResultsFolder();
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;

    // Creates a new folder below base; false with error set.
    bool Create(const std::string& base, const std::string& testName, std::string& error);
    const std::string& Path() const { return m_Path; }

    void Log(const std::string& line);
    // A job's row of the interval that ended endSeconds after the start of
    // the step (counted from 1).
    void Timing(int step, double endSeconds, const std::string& job, const kxmeasure::JobTally& tally);
    // Appends to the job's stream and writes each complete page in text.
    void ResultText(int user, const std::string& job, const std::string& text);
    bool WriteFile(const std::string& name, const std::string& content);
    // Removes the folder with what it holds, for a run in which nothing ran.
    void Discard();

    // A job name as a file name part.
    static std::string FilePart(const std::string& name);

private:
    void Close();

    std::string m_Path;
    std::FILE* m_pLog = nullptr;
    std::FILE* m_pTimings = nullptr;
    std::map<std::string, int> m_Pages;   // stream -> pages written
};

}  // namespace zrvconsole
