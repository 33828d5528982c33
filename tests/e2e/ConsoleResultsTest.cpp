// A results folder that cannot take a run's results, with a real agent on
// the PostgreSQL test server: the folder on a file system of 1 MB, or the
// console under a file-size limit of 300 KB, while 2 users write 5 result
// pages of about 470 KB each. The console names the file and the reason,
// stops the test and fails the run; nothing it wrote is left half written.
// And a results folder renamed or removed, or files of it removed, while the
// run goes, and a summary that does not fit the file-size limit.
#include "E2EFakeAgent.h"
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <csignal>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

enum class Limit { SmallFileSystem, FileSizeLimit };

struct Case {
    const char* name;
    Limit limit;
    const char* reason;   // the system's, as the console gives it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every file below the folder, those whose names start with '.' too.
void AllFiles(const std::string& folder, std::vector<std::string>& found)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (entry->d_type == DT_DIR)
            AllFiles(folder + "/" + name, found);
        else
            found.push_back(folder + "/" + name);
    }
    ::closedir(dir);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ConsoleResults : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        if (m_bMounted)
            ::umount2(m_Mount.c_str(), MNT_DETACH);
    }

    // Makes dir/results a file system of 1 MB; false when this system lets
    // the test mount none.
    bool MountSmallFileSystem()
    {
        m_Mount = dir / "results";
        ::mkdir(m_Mount.c_str(), 0777);
        m_bMounted = ::mount("tmpfs", m_Mount.c_str(), "tmpfs", 0, "size=1m") == 0;
        return m_bMounted;
    }

    // The console under a file-size limit of 300 KB, as `ulimit -f 300`
    // in a user's shell sets it: SIGXFSZ at its default disposition.
    ConsoleRun StartLimitedConsole(const std::string& testFile)
    {
        return StartConsole(dir, testFile, {}, {"/usr/bin/prlimit", "--fsize=" + std::to_string(300 * 1024)});
    }

    TempDir dir;

private:
    std::string m_Mount;
    bool m_bMounted = false;
};

TEST_P(ConsoleResults, AFolderThatCannotTakeTheResultsFailsTheRunAndStopsTheTest)
{
    const Case& c = GetParam();
    if (c.limit == Limit::SmallFileSystem && !MountSmallFileSystem())
        GTEST_SKIP() << "this system lets the test mount no file system; the file-size limit stands for it";
    // 440 rows of about 1 KB: a page of about 470 KB.
    const json test{
        {"name", "pages"},
        {"profile", PgPlainProfile()},
        {"users", 2},
        {"iterations", 5},
        {"output_results", true},
        {"jobs",
         {{{"class", "CSQLStatementXact"},
           {"properties",
            {{"NAME", "big"}, {"SQL", "SELECT g, repeat('x', 1000) AS pad FROM generate_series(1, 440) g"}}}}}}};
    WriteFile(dir / "test.json", test.dump(2));
    ConsoleRun console =
        c.limit == Limit::FileSizeLimit ? StartLimitedConsole(dir / "test.json") : StartConsole(dir, dir / "test.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");

    const int exit = console.process->Wait(120000);
    const std::string out = console.process->Stdout(), err = console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    const std::string folder = ResultsFolder(dir);
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> files;
    AllFiles(folder, files);
    int pages = 0;
    for (const std::string& file : files)
        pages += file.find("/pages/") != std::string::npos ? 1 : 0;
    std::cout << "[ FIGURES  ] " << c.name << ": console exit " << exit << ", " << files.size() << " files, " << pages
              << " pages" << std::endl;

    EXPECT_EQ(exit, 4) << out << err;
    EXPECT_NE(err.find("zrvconsole: cannot write " + folder + "/"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(": ") + c.reason + "\n"), std::string::npos) << err;
    EXPECT_NE(out.find("zrvconsole: stopping the test..."), std::string::npos) << out;

    const json summary = json::parse(ReadFile(folder + "/summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << ReadFile(folder + "/summary.json");
    EXPECT_EQ(summary.value("status", ""), "failed");
    const std::string reason = summary.value("reason", "");
    EXPECT_NE(reason.find("The results could not be written (cannot write " + folder + "/"), std::string::npos)
        << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_NE(ReadFile(folder + "/summary.txt").find("Test 'pages' failed: "), std::string::npos);
    EXPECT_FALSE(json::parse(ReadFile(folder + "/test.json"), nullptr, false).is_discarded());
    // What is there is whole: no file written beside is left, and every
    // page and stream ends as an execution's text does.
    for (const std::string& file : files) {
        EXPECT_EQ(file.find("/."), std::string::npos) << file;
        if (file.find("/pages/") != std::string::npos || file.find("/streams/") != std::string::npos) {
            const std::string text = ReadFile(file);
            EXPECT_FALSE(text.empty()) << file;
            EXPECT_TRUE(EndsWith(text, "</body></html>") || EndsWith(text, "</body></html>\n"))
                << file << " ends with " << text.substr(text.size() > 40 ? text.size() - 40 : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Full, ConsoleResults,
                         ::testing::Values(Case{"SmallFileSystem", Limit::SmallFileSystem, "No space left on device"},
                                           Case{"FileSizeLimit", Limit::FileSizeLimit, "File too large"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The run's folder renamed while the run goes, with an empty folder made
// under its name; removed; the files the run keeps open, and its test,
// removed from it; or one of them replaced by another file of its name.
// Every file of the run goes in the folder the run made, whatever its name
// becomes; a folder or a file of the run that went fails the run, naming
// it. The console is frozen while its folder changes, so the change is
// whole before it writes again.
TEST(ConsoleResultsFolder, EveryFileOfTheRunGoesInTheFolderTheRunMade)
{
    enum Change { Renamed, Removed, FilesRemoved, FileReplaced };
    struct Case {
        const char* what;
        Change change;
        int exit;
        const char* said;   // on standard error, after the folder's name
    };
    const Case cases[] = {
        {"renamed", Renamed, 0, nullptr},
        {"removed", Removed, 4, ": No such file or directory\n"},
        {"its files removed", FilesRemoved, 4, " while the test ran\n"},
        {"its log replaced", FileReplaced, 4, " while the test ran\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const json test{{"name", "moved"},
                        {"profile", PgPlainProfile()},
                        {"duration", 4},
                        {"think_time", 200},
                        {"output_results", true},
                        {"jobs",
                         {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "q"}, {"SQL", "SELECT 1"}}}}}}};
        WriteFile(dir / "test.json", test.dump(2));
        ConsoleRun console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        WriteAgentConfig(dir / "home", 10);
        Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                      dir.Path(), "agent");
        // The run goes: its first page is there.
        ASSERT_TRUE(WaitFor([&] { return !Files(ResultsFolder(dir) + "/pages").empty(); }, 60000))
            << console.process->Stdout() << console.process->Stderr();
        const std::string folder = ResultsFolder(dir), moved = folder + ".moved";
        console.process->Signal(SIGSTOP);
        ASSERT_TRUE(WaitStopped(console.process->Pid(), 10000));
        switch (c.change) {
        case Renamed:
            EXPECT_TRUE(::rename(folder.c_str(), moved.c_str()) == 0 && ::mkdir(folder.c_str(), 0777) == 0);
            break;
        case Removed:
            EXPECT_EQ(std::system(("rm -r '" + folder + "'").c_str()), 0);
            break;
        case FilesRemoved:
            for (const char* name : {"log.txt", "timings.csv", "test.json"})
                EXPECT_EQ(::unlink((folder + "/" + name).c_str()), 0) << name;
            break;
        case FileReplaced:
            EXPECT_EQ(::unlink((folder + "/log.txt").c_str()), 0);
            WriteFile(folder + "/log.txt", "another file\n");
            break;
        }
        console.process->Signal(SIGCONT);

        const int exit = console.process->Wait(60000);
        const std::string out = console.process->Stdout(), err = console.process->Stderr();
        EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
        const std::string kept = c.change == Renamed ? moved : folder;
        std::vector<std::string> inMoved, inNew;
        AllFiles(moved, inMoved);
        AllFiles(folder, inNew);
        const json summary = json::parse(ReadFile(kept + "/summary.json"), nullptr, false);
        std::cout << "[ FIGURES  ] " << c.what << ": console exit " << exit << ", summary "
                  << (summary.is_object() ? summary.value("status", "") : std::string("none")) << ", "
                  << inMoved.size() << " files in the moved folder, " << inNew.size() << " under its name; said: "
                  << err << std::endl;
        EXPECT_EQ(exit, c.exit) << out << err;
        if (c.change == Removed) {
            EXPECT_NE(err.find("zrvconsole: cannot create " + folder + "/"), std::string::npos) << err;
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
            continue;
        }
        ASSERT_TRUE(summary.is_object()) << kept;
        if (c.change != Renamed) {
            const std::string gone = c.change == FilesRemoved ? "log.txt, test.json and timings.csv were removed from "
                                                              : "log.txt was removed from ";
            EXPECT_NE(err.find("zrvconsole: " + gone + folder + c.said), std::string::npos) << err;
            EXPECT_EQ(summary["status"], "failed");
            EXPECT_NE(summary.value("reason", "").find("The results could not be written (" + gone + folder),
                      std::string::npos)
                << summary.dump(2);
            EXPECT_NE(out.find("Test 'moved' failed: The results could not be written ("), std::string::npos) << out;
            continue;
        }
        EXPECT_TRUE(inNew.empty()) << inNew.front();
        EXPECT_EQ(err, "");
        for (const char* name : {"test.json", "log.txt", "timings.csv", "summary.txt", "summary.json",
                                 "streams/user1-q.txt"})
            EXPECT_FALSE(ReadFile(moved + "/" + name).empty()) << name;
        EXPECT_EQ(summary["status"], "completed");
        // A page of every execution, the early ones and the late ones.
        EXPECT_EQ(Files(moved + "/pages").size(), summary["jobs"][0]["count"].get<size_t>()) << summary.dump(2);
    }
}

// A summary that the file-size limit does not take (summary.txt fits,
// summary.json does not): neither summary is left, so none reads
// completed, and the screen's summary says the results could not be
// written.
TEST(ConsoleResultsFolder, ASummaryThatCannotBeWrittenLeavesNoSummaryAndTheScreenSaysSo)
{
    TempDir dir;
    WriteFile(dir / "test.json", R"({"name":"q","profile":{"driver":21},"iterations":1,
                                     "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"q"}}]})");
    // summary.txt takes 229 bytes, summary.json 373; test.json 209.
    const size_t limit = 300;
    ConsoleRun console =
        StartConsole(dir, dir / "test.json", {}, {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit)});
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    FakeAgent agent;
    ASSERT_TRUE(agent.Connect(console.port));
    nlohmann::json test;
    ASSERT_TRUE(agent.WaitFor("test", test, 30000));
    const nlohmann::json totals{{"users_running", 0}, {"users", 1},  {"iterations", 1}, {"executions", 1},
                                {"failures", 0},      {"errors", 0}, {"elapsed_s", 1.0}};
    agent.Send({{"type", "started"}, {"name", "q"}, {"jobs", {"q"}}, {"users", 1}});
    agent.Send(TimingsMessage(nlohmann::json::array({TimingEntry(0, 1)}), totals));
    agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", totals}});

    const int exit = console.process->Wait(30000);
    const std::string out = console.process->Stdout(), err = console.process->Stderr();
    const std::string folder = ResultsFolder(dir);
    std::vector<std::string> files;
    AllFiles(folder, files);
    std::cout << "[ FIGURES  ] console exit " << exit << ", summary.txt "
              << nlohmann::json(ReadFile(folder + "/summary.txt")).dump() << "; said: " << out << err << std::endl;
    EXPECT_EQ(exit, 4) << out << err;
    EXPECT_NE(err.find("zrvconsole: cannot write " + folder + "/summary.json: File too large\n"), std::string::npos)
        << err;
    EXPECT_NE(out.find("Test 'q' failed: The results could not be written (cannot write " + folder +
                       "/summary.json: File too large).\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("completed"), std::string::npos) << out;
    // Nothing of the summary, whole or not; the rest of the run is there.
    for (const std::string& file : files) {
        EXPECT_EQ(file.find("summary"), std::string::npos) << file;
        EXPECT_EQ(file.find("/."), std::string::npos) << file;
    }
    EXPECT_NE(ReadFile(folder + "/timings.csv").find("\n1,1.000,q,1,0,"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(ReadFile(folder + "/test.json"), nullptr, false).is_object());
}

}  // namespace
}  // namespace e2e
