// A results folder that cannot take a run's results, with a real agent on
// the PostgreSQL test server: the folder on a file system of 1 MB, or the
// console under a file-size limit of 300 KB, while 2 users write 5 result
// pages of about 470 KB each. The console names the file and the reason,
// stops the test and fails the run; nothing it wrote is left half written.
// And a results folder renamed or removed while the run goes.
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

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
// under its name, or removed: every file of the run goes in the folder the
// run made, whatever its name becomes, and a folder removed fails the run
// naming it.
TEST(ConsoleResultsFolder, EveryFileOfTheRunGoesInTheFolderTheRunMade)
{
    struct Case {
        const char* what;
        bool removed;   // else renamed, an empty folder under its name
        int exit;
    };
    for (const Case& c : {Case{"renamed", false, 0}, Case{"removed", true, 4}}) {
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
        if (c.removed)
            std::system(("rm -rf '" + folder + "'").c_str());
        else
            ASSERT_TRUE(::rename(folder.c_str(), moved.c_str()) == 0 && ::mkdir(folder.c_str(), 0777) == 0);

        const int exit = console.process->Wait(60000);
        const std::string out = console.process->Stdout(), err = console.process->Stderr();
        EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
        std::vector<std::string> inMoved, inNew;
        AllFiles(moved, inMoved);
        AllFiles(folder, inNew);
        std::cout << "[ FIGURES  ] " << c.what << ": console exit " << exit << ", " << inMoved.size()
                  << " files in the moved folder, " << inNew.size() << " under its name; said: " << err << std::endl;
        EXPECT_EQ(exit, c.exit) << out << err;
        if (c.removed) {
            EXPECT_NE(err.find("zrvconsole: cannot "), std::string::npos) << err;
            EXPECT_NE(err.find(folder + "/"), std::string::npos) << err;
            EXPECT_NE(err.find(": No such file or directory\n"), std::string::npos) << err;
            continue;
        }
        EXPECT_TRUE(inNew.empty()) << inNew.front();
        EXPECT_EQ(err, "");
        for (const char* name : {"test.json", "log.txt", "timings.csv", "summary.txt", "summary.json",
                                 "streams/user1-q.txt"})
            EXPECT_FALSE(ReadFile(moved + "/" + name).empty()) << name;
        const json summary = json::parse(ReadFile(moved + "/summary.json"), nullptr, false);
        ASSERT_TRUE(summary.is_object());
        EXPECT_EQ(summary["status"], "completed");
        // A page of every execution, the early ones and the late ones.
        EXPECT_EQ(Files(moved + "/pages").size(), summary["jobs"][0]["count"].get<size_t>()) << summary.dump(2);
    }
}

}  // namespace
}  // namespace e2e
