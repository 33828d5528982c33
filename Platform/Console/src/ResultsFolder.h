// The folder a run's results go to: the log, every timing, the jobs'
// result streams and their result pages, and the summary.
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
//     pages/user<N>-<job>-<K>.html  its result pages: the text of an
//                                   execution each
//     summary.txt, summary.json
//
// The folder is opened once: every file and subfolder is made in the folder
// Create made, whatever becomes of its name (a folder renamed keeps the whole
// run; one removed takes no new file, which fails the run).
//
// Every write is checked. The first that fails is kept (Failure names the
// file and the system's reason); from then on the running files (the log,
// the timings, the streams and the pages) are no longer written, so the
// folder holds what came up to that moment. What fails leaves nothing half
// written: a line or a stream's text that cannot be written whole is taken
// back, and a whole file is written beside under a temporary name and
// renamed, so it is there complete or not at all.
//
// <job> is the job's name as FilePart makes it; jobs whose names would
// share files (within a step or with a job of an earlier one) get their
// number in the step's jobs after a '~' instead ("a_b~4"), and setup jobs
// their number in the step's setup jobs after a "~s" ("mk~s1").
#pragma once

#include "KXJobTally.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zrvconsole {

class ResultsFolder {
public:
    ResultsFolder() = default;
    ~ResultsFolder();
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;

    // Creates a new folder below base; false with error set.
    bool Create(const std::string& base, const std::string& testName, std::string& error);
    // The name the folder was made under, for messages.
    const std::string& Path() const { return m_Path; }

    // Each write is false when it failed, or when an earlier one did.
    bool Log(const std::string& line);
    // A job's row of the interval that ended endSeconds after the start of
    // the step (counted from 1).
    bool Timing(int step, double endSeconds, const std::string& job, const kxmeasure::JobTally& tally);
    // The names of the jobs of the step that starts, and of its setup jobs,
    // in their order: each job gets files of its own, the same in every
    // step that has it.
    void SetJobs(const std::vector<std::string>& jobs, const std::vector<std::string>& setupJobs);
    // Appends the text of an execution to the job's stream (a setup job's
    // with setup) and writes it as the stream's next page.
    bool ResultText(int user, const std::string& job, const std::string& text, bool setup = false);
    // Writes the file whole or not at all, also after a failure of another
    // write; false with error set ("cannot write PATH: REASON"). A file
    // written with keep is among those CheckKeptFiles checks.
    bool WriteFile(const std::string& name, const std::string& content, std::string& error, bool keep = false);
    // Writes the files (name, content) whole, all of them or none: each
    // goes beside under a temporary name, and they take their names only
    // once every one was written. false with error set for the first that
    // failed.
    bool WriteFiles(const std::vector<std::pair<std::string, std::string>>& files, std::string& error);
    // Whether the files the run keeps (the log, the timings and those
    // written with keep) are still in the folder under their names, the
    // same files; false, the failure kept naming those that went, when not.
    bool CheckKeptFiles();
    // Whether a write failed, and the first failure.
    bool Failed() const { return !m_Failure.empty(); }
    const std::string& Failure() const { return m_Failure; }
    // Removes what Create and the caller wrote before the run, and the
    // folder while its name is still the folder's, for a run in which
    // nothing ran.
    void Discard();

    // A name as a file name part: ASCII letters, digits, '-' and '.', and
    // characters beyond ASCII other than blanks, controls and invisible ones
    // as they are (UTF-8), every other byte '_'; at most 100 bytes, never
    // empty nor starting with '.'.
    static std::string FilePart(const std::string& name);

private:
    typedef std::map<std::string, std::string> JobParts;   // job name -> its file name part

    // An open file or folder, closed when it goes.
    class Descriptor {
    public:
        explicit Descriptor(int fd = -1) : m_nFd(fd) {}
        ~Descriptor() { Close(); }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;

        int Fd() const { return m_nFd; }
        void Reset(int fd = -1);
        // false with errno set when the close fails.
        bool Close();

    private:
        int m_nFd;
    };

    // Makes the run's folder below the open base folder, named after stem;
    // false with error set.
    bool MakeRunFolder(const Descriptor& base, const std::string& baseName, const std::string& stem,
                       std::string& error);
    // Opens a file of the folder for writing; false with errno set.
    bool OpenIn(Descriptor& file, const std::string& name, int flags) const;
    // Makes a subfolder (there already is fine); false, the failure kept,
    // when it cannot be made.
    bool MakeSubfolder(const char* name);
    void Close();
    // Appends text to the open file whole, or takes back what was written
    // of it; false (the failure kept) when it fails.
    bool Append(int fd, const std::string& name, const std::string& text);
    // Keeps the first failure; always false.
    bool Fail(const std::string& error);
    // Gives each job of the list new to parts its file name part; named
    // counts the new jobs each plain part would name, marker precedes a
    // job's number.
    void AddParts(const std::vector<std::string>& jobs, JobParts& parts, std::map<std::string, int>& named,
                  const char* marker);

    std::string m_Path;
    Descriptor m_Folder;
    Descriptor m_Log;
    Descriptor m_Timings;
    std::string m_Failure;
    // Files written whole that CheckKeptFiles checks, held open so that no
    // other file takes their identity.
    std::map<std::string, std::unique_ptr<Descriptor>> m_Kept;
    std::map<std::string, int> m_Pages;   // stream -> pages written
    JobParts m_JobParts;
    JobParts m_SetupParts;
    std::set<std::string> m_TakenParts;
};

}  // namespace zrvconsole
