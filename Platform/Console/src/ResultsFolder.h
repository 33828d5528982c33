// The folder a run's results go to: the log, every timing, the jobs'
// result streams and the result pages found in them, and the summary.
//
//   <base>/<test name>-<yyyymmdd-hhmmss>/
//     test.json        the test as sent, passwords masked, files by name
//     log.txt          the agent's log messages
//     timings.csv      job,user,ok,response_ms,elapsed_ms,at_ms
//     streams/user<N>-<job>.txt     a job's result stream
//     pages/user<N>-<job>-<K>.html  the result pages in it
//     summary.txt, summary.json
#pragma once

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
    void Timing(const std::string& job, int user, bool ok, double responseMs, double elapsedMs, double atMs);
    // Appends to the job's stream and writes each complete page in text.
    void ResultText(int user, const std::string& job, const std::string& text);
    bool WriteFile(const std::string& name, const std::string& content);

    // A job name as a file name part.
    static std::string FilePart(const std::string& name);

private:
    std::string m_Path;
    std::FILE* m_pLog = nullptr;
    std::FILE* m_pTimings = nullptr;
    std::map<std::string, int> m_Pages;   // stream -> pages written
};

}  // namespace zrvconsole
