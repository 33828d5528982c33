#include "ResultsFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrvconsole {
namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// The text of an execution is a page, whatever markup it holds.
TEST(ResultsFolder, StreamsKeepEverythingAndEveryTextIsAPage)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    ResultsFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(base + "/deeper", "my test/../x", error)) << error;
    EXPECT_EQ(folder.Path().find("/deeper/my_test_.._x-"), base.size());

    const std::string first = "Executed 'q'SQL : SELECT '<html>', '</body></html>'\n<html><head>one</head><body>"
                              "</body></html>";
    const std::string stock = "Low Stock : 3\n";
    folder.ResultText(2, "select order", first);
    folder.ResultText(2, "select order", stock);
    folder.ResultText(2, "select order", "");

    EXPECT_EQ(Read(folder.Path() + "/streams/user2-select_order.txt"), first + stock);
    EXPECT_EQ(Read(folder.Path() + "/pages/user2-select_order-1.html"), first + "\n");
    EXPECT_EQ(Read(folder.Path() + "/pages/user2-select_order-2.html"), stock);
    EXPECT_NE(::access((folder.Path() + "/pages/user2-select_order-3.html").c_str(), F_OK), 0);

    ResultsFolder second;
    ASSERT_TRUE(second.Create(base + "/deeper", "my test/../x", error));
    EXPECT_NE(second.Path(), folder.Path());
    std::system(("rm -rf " + base).c_str());
}

TEST(ResultsFolder, FilePartsAreSafeAndKeepLettersBeyondAscii)
{
    const struct {
        std::string name, part;
    } cases[] = {
        {"select order", "select_order"},
        {"Umsatz K\u00f6ln", "Umsatz_K\u00f6ln"},
        {"\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e"},
        {"a/../b", "a_.._b"},
        {"..", "_.."},
        {"", "_"},
        {"tab\there\n", "tab_here_"},
        // Blanks, controls and direction marks beyond ASCII: a '_' per byte.
        {"x\u00a0y\u0085z\u202e", "x__y__z___"},
        // Bytes that are no UTF-8 character (an overlong '/' among them).
        {"a\xc0\xaf\xc3", "a___"},
        {std::string(150, 'a'), std::string(100, 'a')},
        // A character is never cut.
        {std::string(99, 'a') + "\u00e9", std::string(99, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultsFolder::FilePart(c.name), c.part) << c.name;
}

// Jobs whose names make the same file name part get their number; a job
// keeps its files in every step, and a job of a later step does not take
// an earlier one's.
TEST(ResultsFolder, EachJobGetsFilesOfItsOwn)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    ResultsFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(base, "t", error)) << error;
    // A result text of one page.
    const auto pageOf = [](const std::string& job) { return "<html><body>" + job + "</body></html>\n"; };
    const auto run = [&](const std::vector<std::string>& jobs) {
        folder.SetJobs(jobs, {});
        for (const std::string& job : jobs)
            folder.ResultText(1, job, pageOf(job));
    };
    run({"Umsatz K\u00f6ln", "Umsatz K\u00fcln", "a b", "a_b", "a/b", "select order"});
    run({"a_b", "select_order"});
    // Numbers an earlier step's jobs have are passed over.
    run({"a+b", "a=b", "a?b"});
    // Each stream's part and its job.
    const std::map<std::string, std::string> streams = {
        {"Umsatz_K\u00f6ln", "Umsatz K\u00f6ln"},
        {"Umsatz_K\u00fcln", "Umsatz K\u00fcln"},
        {"a_b~3", "a b"},
        {"a_b~4", "a_b"},
        {"a_b~5", "a/b"},
        {"a_b~1", "a+b"},
        {"a_b~2", "a=b"},
        {"a_b~6", "a?b"},
        {"select_order", "select order"},
        {"select_order~2", "select_order"},
    };
    for (const auto& s : streams) {
        const std::string page = pageOf(s.second);
        EXPECT_EQ(Read(folder.Path() + "/streams/user1-" + s.first + ".txt"), s.first == "a_b~4" ? page + page : page);
        EXPECT_EQ(Read(folder.Path() + "/pages/user1-" + s.first + "-1.html"), page) << s.first;
    }
    EXPECT_EQ(Read(folder.Path() + "/pages/user1-a_b~4-2.html"), pageOf("a_b"));
    EXPECT_EQ(Files(folder.Path() + "/streams").size(), streams.size());
    EXPECT_EQ(Files(folder.Path() + "/pages").size(), streams.size() + 1);
    std::system(("rm -rf " + base).c_str());
}

// A setup job's pages are filed under its name, apart from those of a job
// of the run with the same name: when names would share files, setup jobs
// get their number among the setup's jobs after "~s".
TEST(ResultsFolder, SetupJobsGetFilesOfTheirOwn)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    ResultsFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(base, "t", error)) << error;
    const auto pageOf = [](const std::string& job, bool setup) { return (setup ? "setup " : "run ") + job + "\n"; };
    // Each job writes a page, each setup job two (the setup ran twice).
    const auto run = [&](const std::vector<std::string>& jobs, const std::vector<std::string>& setup) {
        folder.SetJobs(jobs, setup);
        for (int time = 0; time < 2; ++time)
            for (const std::string& job : setup)
                folder.ResultText(1, job, pageOf(job, true), true);
        for (const std::string& job : jobs)
            folder.ResultText(1, job, pageOf(job, false));
    };
    run({"q"}, {"mk"});
    // The setup job keeps its files; the run's job "mk" and the setup job
    // "q" find their names taken.
    run({"mk"}, {"s", "mk", "q"});
    // Within a step.
    run({"x y"}, {"x_y"});
    struct Stream {
        const char* part;
        const char* job;
        bool setup;
        int pages;
    };
    const std::vector<Stream> streams = {
        {"q", "q", false, 1},      {"mk", "mk", true, 4},       {"mk~1", "mk", false, 1}, {"s", "s", true, 2},
        {"q~s3", "q", true, 2},    {"x_y~1", "x y", false, 1},  {"x_y~s1", "x_y", true, 2},
    };
    size_t pages = 0;
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.part);
        const std::string page = pageOf(s.job, s.setup);
        std::string stream;
        for (int k = 1; k <= s.pages; ++k) {
            EXPECT_EQ(Read(folder.Path() + "/pages/user1-" + s.part + "-" + std::to_string(k) + ".html"), page);
            stream += page;
        }
        EXPECT_EQ(Read(folder.Path() + "/streams/user1-" + s.part + ".txt"), stream);
        pages += static_cast<size_t>(s.pages);
    }
    EXPECT_EQ(Files(folder.Path() + "/streams").size(), streams.size());
    EXPECT_EQ(Files(folder.Path() + "/pages").size(), pages);
    std::system(("rm -rf " + base).c_str());
}

// A row per job and interval, with the times of the successful executions.
TEST(ResultsFolder, TimingsHoldARowPerJobAndInterval)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    std::string path;
    {
        ResultsFolder folder;
        std::string error;
        ASSERT_TRUE(folder.Create(base, "t", error)) << error;
        path = folder.Path() + "/timings.csv";
        kxmeasure::JobTally tally;
        tally.Add(true, 500000, 1000000);
        tally.Add(true, 1500000, 3000000);
        tally.Add(false, 0, 0);
        folder.Timing(1, 1.0, "a,b", tally);
        kxmeasure::JobTally failed;
        failed.Add(false, 0, 0);
        folder.Timing(1, 2.25, "idle", failed);
        // The next step's times start again; its step tells its rows apart.
        folder.Timing(2, 1.0, "a,b", failed);
        // A name with a line end of either kind is quoted too.
        folder.Timing(2, 1.0, "c\rd", failed);
    }
    EXPECT_EQ(Read(path), "step,end_s,job,count,failures,avg_ms,p50_ms,p95_ms,p99_ms,max_ms,avg_response_ms\n"
                          "1,1.000,\"a,b\",3,1,2.000,1.001,3.000,3.000,3.000,1.000\n"
                          "1,2.250,idle,1,1,,,,,,\n"
                          "2,1.000,\"a,b\",1,1,,,,,,\n"
                          "2,1.000,\"c\rd\",1,1,,,,,,\n");
    std::system(("rm -rf " + base).c_str());
}

// Every name in a folder, those starting with '.' too.
std::vector<std::string> AllFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Every file goes in the folder Create made, whatever becomes of its name:
// renamed, with another folder made under its name, it gets the rest of the
// run; removed, nothing more can be made in it. Discard removes the files it
// made, and leaves a folder that took the name alone.
TEST(ResultsFolder, EveryFileGoesInTheFolderItMade)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    kxmeasure::JobTally tally;
    tally.Add(true, 1000, 1000);
    {
        ResultsFolder folder;
        std::string error;
        ASSERT_TRUE(folder.Create(base, "t", error)) << error;
        const std::string path = folder.Path(), moved = path + ".moved";
        ASSERT_TRUE(folder.Log("before"));
        ASSERT_TRUE(folder.ResultText(1, "job", "one\n"));
        ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);

        EXPECT_TRUE(folder.Log("after"));
        EXPECT_TRUE(folder.Timing(1, 1.0, "job", tally));
        EXPECT_TRUE(folder.ResultText(1, "job", "two\n"));
        EXPECT_TRUE(folder.ResultText(2, "job", "three\n"));
        EXPECT_TRUE(folder.WriteFile("summary.txt", "whole\n", error)) << error;
        EXPECT_FALSE(folder.Failed()) << folder.Failure();
        EXPECT_EQ(folder.Path(), path) << "the name it was made under, for messages";
        EXPECT_TRUE(AllFiles(path).empty());
        EXPECT_EQ(Read(moved + "/log.txt"), "before\nafter\n");
        EXPECT_NE(Read(moved + "/timings.csv").find("\n1,1.000,job,1,0,"), std::string::npos);
        EXPECT_EQ(Read(moved + "/streams/user1-job.txt"), "one\ntwo\n");
        EXPECT_EQ(Read(moved + "/streams/user2-job.txt"), "three\n");
        EXPECT_EQ(Read(moved + "/pages/user1-job-2.html"), "two\n");
        EXPECT_EQ(Read(moved + "/pages/user2-job-1.html"), "three\n");
        EXPECT_EQ(Read(moved + "/summary.txt"), "whole\n");
        EXPECT_EQ(AllFiles(moved + "/pages").size(), 3u);
        EXPECT_TRUE(folder.CheckKeptFiles()) << folder.Failure();

        ASSERT_EQ(std::system(("rm -rf '" + moved + "'").c_str()), 0);
        EXPECT_FALSE(folder.ResultText(1, "job", "four\n"));
        EXPECT_EQ(folder.Failure(), "cannot create " + path + "/streams: No such file or directory");
        EXPECT_FALSE(folder.WriteFile("summary.json", "{}\n", error));
        EXPECT_EQ(error, "cannot write " + path + "/summary.json: No such file or directory");
        EXPECT_TRUE(AllFiles(path).empty());
    }
    {
        ResultsFolder folder;
        std::string error;
        ASSERT_TRUE(folder.Create(base + "/discard", "t", error)) << error;
        const std::string path = folder.Path(), moved = path + ".moved";
        ASSERT_TRUE(folder.WriteFile("test.json", "{}\n", error)) << error;
        ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
        folder.Discard();
        EXPECT_TRUE(AllFiles(moved).empty());
        EXPECT_EQ(::access(path.c_str(), F_OK), 0) << "a folder that took the name is not the run's";
    }
    std::system(("rm -rf " + base).c_str());
}

// The files the run keeps (its log and timings, held open, and those
// written with keep) are checked by name and identity: one removed or
// replaced by another file of its name fails the check, naming each.
TEST(ResultsFolder, AKeptFileThatWentFailsTheCheck)
{
    struct Case {
        const char* what;
        std::vector<const char*> removed;
        const char* replaced;   // by another file of its name; null: none
        const char* failure;    // before the folder's name; null: the check holds
    };
    const Case cases[] = {
        {"nothing went", {}, nullptr, nullptr},
        {"the log removed", {"log.txt"}, nullptr, "log.txt was removed from "},
        {"the test replaced", {}, "test.json", "test.json was removed from "},
        {"all three removed", {"timings.csv", "log.txt", "test.json"}, nullptr,
         "log.txt, test.json and timings.csv were removed from "},
    };
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultsFolder folder;
        std::string error;
        ASSERT_TRUE(folder.Create(base, c.what, error)) << error;
        ASSERT_TRUE(folder.WriteFile("test.json", "{}\n", error, true)) << error;
        ASSERT_TRUE(folder.WriteFile("summary.txt", "not kept\n", error)) << error;
        ASSERT_EQ(::unlink((folder.Path() + "/summary.txt").c_str()), 0);
        for (const char* name : c.removed)
            ASSERT_EQ(::unlink((folder.Path() + "/" + name).c_str()), 0) << name;
        if (c.replaced) {
            ASSERT_EQ(::unlink((folder.Path() + "/" + c.replaced).c_str()), 0);
            std::ofstream(folder.Path() + "/" + c.replaced) << "{}\n";
        }
        EXPECT_EQ(folder.CheckKeptFiles(), c.failure == nullptr);
        EXPECT_EQ(folder.Failure(),
                  c.failure ? c.failure + folder.Path() + " while the test ran" : std::string());
    }
    std::system(("rm -rf " + base).c_str());
}

// A file-size limit makes writes fail as a full disk does: the first failure
// is kept with the file and the reason, what failed leaves nothing half
// written, the running files stop there, and whole files are still written
// whole or not at all.
TEST(ResultsFolder, AWriteThatFailsLeavesNothingHalfWritten)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    ResultsFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(base, "t", error)) << error;
    const std::string path = folder.Path();
    ASSERT_TRUE(folder.Log("first"));
    ASSERT_TRUE(folder.ResultText(1, "job", "small\n"));
    ASSERT_TRUE(folder.WriteFile("summary.json", "old\n", error)) << error;

    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = 4096;
    // The class alone, not the console: the console's main ignores SIGXFSZ
    // (the e2e test of the limit starts it as a user's shell does), so the
    // test process does so for the time of the limit.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string a(3000, 'a'), b(3000, 'b');
    const bool second = folder.ResultText(1, "job", a);
    const bool third = folder.ResultText(1, "job", b);
    const std::string failure = folder.Failure();
    const bool later = folder.Log("later");
    kxmeasure::JobTally tally;
    tally.Add(true, 1000, 1000);
    const bool timing = folder.Timing(1, 1.0, "job", tally);
    const bool afterFailure = folder.ResultText(1, "job", "x\n");
    std::string summaryError;
    const bool smallSummary = folder.WriteFile("summary.txt", "whole\n", error);
    const bool largeSummary = folder.WriteFile("summary.json", std::string(5000, 's'), summaryError);
    // A set of files is written whole or not at all: none of it stays.
    std::string setError;
    const bool set = folder.WriteFiles({{"a.txt", "fits\n"}, {"b.txt", std::string(5000, 'b')}}, setError);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(second);
    EXPECT_FALSE(third);
    EXPECT_EQ(failure, "cannot write " + path + "/streams/user1-job.txt: File too large");
    EXPECT_TRUE(folder.Failed());
    // The stream is taken back to what it held; no page of the text.
    EXPECT_EQ(Read(path + "/streams/user1-job.txt"), "small\n" + a);
    EXPECT_EQ(Read(path + "/pages/user1-job-2.html"), a + "\n");
    EXPECT_EQ(AllFiles(path + "/pages").size(), 2u);
    // The running files end at the failure.
    EXPECT_FALSE(later);
    EXPECT_FALSE(timing);
    EXPECT_FALSE(afterFailure);
    EXPECT_EQ(Read(path + "/log.txt"), "first\n");
    EXPECT_EQ(Read(path + "/timings.csv").find("\n1,"), std::string::npos);
    // Whole files: the small one is written, the large one leaves the one
    // before it in place, and nothing half written stays beside them.
    EXPECT_TRUE(smallSummary) << error;
    EXPECT_EQ(Read(path + "/summary.txt"), "whole\n");
    EXPECT_FALSE(largeSummary);
    EXPECT_EQ(summaryError, "cannot write " + path + "/summary.json: File too large");
    EXPECT_EQ(Read(path + "/summary.json"), "old\n");
    EXPECT_FALSE(set);
    EXPECT_EQ(setError, "cannot write " + path + "/b.txt: File too large");
    EXPECT_NE(::access((path + "/a.txt").c_str(), F_OK), 0) << "a file of a set not written stayed";
    EXPECT_EQ(folder.Failure(), failure) << "the first failure is kept";
    for (const std::string& name : AllFiles(path))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    std::system(("rm -rf " + base).c_str());
}

}  // namespace
}  // namespace zrvconsole
