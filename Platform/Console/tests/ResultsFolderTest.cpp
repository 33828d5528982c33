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

    folder.Timing("a,b", 1, true, 1.5, 2.0, 10.0);
    ResultsFolder second;
    ASSERT_TRUE(second.Create(base + "/deeper", "my test/../x", error));
    EXPECT_NE(second.Path(), folder.Path());
    std::system(("rm -rf " + base).c_str());
}

}  // namespace
}  // namespace zrvconsole
