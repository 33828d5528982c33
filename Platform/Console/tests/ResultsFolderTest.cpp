#include "ResultsFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

TEST(ResultsFolder, StreamsKeepEverythingAndEveryPageGetsAFile)
{
    char pattern[] = "/tmp/zrvconsole-results-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    ResultsFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(base + "/deeper", "my test/../x", error)) << error;
    EXPECT_EQ(folder.Path().find("/deeper/my_test_.._x-"), base.size());

    const std::string page1 = "<html><head>one</head><body></body></html>";
    const std::string page2 = "<html><head>two</head><body></body></html>";
    folder.ResultText(2, "select order", "Executed 'q'SQL : SELECT 1\n" + page1 + "\n" + page2 + "\n");
    folder.ResultText(2, "select order", "no page here\n");

    const std::string stream = Read(folder.Path() + "/streams/user2-select_order.txt");
    EXPECT_EQ(stream.find("Executed 'q'SQL : SELECT 1"), 0u);
    EXPECT_NE(stream.find("no page here"), std::string::npos);
    EXPECT_EQ(Read(folder.Path() + "/pages/user2-select_order-1.html"), page1 + "\n");
    EXPECT_EQ(Read(folder.Path() + "/pages/user2-select_order-2.html"), page2 + "\n");

    ResultsFolder second;
    ASSERT_TRUE(second.Create(base + "/deeper", "my test/../x", error));
    EXPECT_NE(second.Path(), folder.Path());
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
    }
    EXPECT_EQ(Read(path), "step,end_s,job,count,failures,avg_ms,p50_ms,p95_ms,p99_ms,max_ms,avg_response_ms\n"
                          "1,1.000,\"a,b\",3,1,2.000,1.001,3.000,3.000,3.000,1.000\n"
                          "1,2.250,idle,1,1,,,,,,\n"
                          "2,1.000,\"a,b\",1,1,,,,,,\n");
    std::system(("rm -rf " + base).c_str());
}

}  // namespace
}  // namespace zrvconsole
