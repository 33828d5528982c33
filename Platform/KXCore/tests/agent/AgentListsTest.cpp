// The driver and benchmark lists that decide which libraries the agent loads.
#include "KXBenchmarkManager.h"
#include "KXDriverManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace {

// Writes small list files and checks what CDriverArray and CBenchmarkArray make of them. SetUp
// makes a folder for each test, Write puts the text into its one file and returns the path for
// Read, and TearDown removes the folder. Each Write replaces the text before it, so a list has to
// be read before the next call.
class AgentListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kxagent-lists-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    KXString Write(const std::string& content)
    {
        std::ofstream(dir + "/list") << content;
        return KXString(dir + "/list");
    }
    std::string dir;
};

TEST_F(AgentListsTest, DriversAreReadAndRestrictedToTheValidNumbers)
{
    CDriverArray drivers;
    // The text mixes a comment, a blank line, tabs, leading spaces and a CRLF ending; the names
    // checked below must come out without the carriage return or the padding.
    ASSERT_TRUE(drivers.Read(Write("# number library name\n\n9 PDNOracle8 Oracle Database\r\n"
                                   "  21\tKXDPostgreSQL   PostgreSQL\n33 Other Something else\n")));
    CDriverInfo info;
    ASSERT_TRUE(drivers.Lookup(9, info));
    EXPECT_EQ(info.m_szLibrary, KXString(L"PDNOracle8"));
    EXPECT_EQ(info.m_szName, KXString(L"Oracle Database"));
    ASSERT_TRUE(drivers.Lookup(21, info));
    EXPECT_EQ(info.m_szName, KXString(L"PostgreSQL"));

    const unsigned int valid[] = {9, 2, 1, 7, 4, 10, 11, 12, 20, 21};
    drivers.SetValidDrivers(valid, sizeof valid / sizeof valid[0]);
    // Three drivers were read and 33 is not among the valid numbers, so 9 and 21 remain. Valid
    // numbers the list does not name add nothing.
    EXPECT_EQ(drivers.GetDrivers().size(), 2u);
    EXPECT_FALSE(drivers.Lookup(33, info));
}

TEST_F(AgentListsTest, AListWithAnInvalidLineOrNoFileLoadsNothing)
{
    // The first text has a good line before the bad one, and it must be dropped too. The others
    // lack a name or have a negative number.
    const char* broken[] = {"9 PDNOracle8 Oracle\nnine PDNOracle8 Oracle\n", "9 PDNOracle8\n", "-1 Lib Name\n"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        CDriverArray drivers;
        EXPECT_FALSE(drivers.Read(Write(text)));
        EXPECT_TRUE(drivers.GetDrivers().empty());
    }
    CDriverArray drivers;
    EXPECT_FALSE(drivers.Read(KXString(dir + "/missing")));
}

TEST_F(AgentListsTest, BenchmarksAreFoundByLibraryWhateverTheCase)
{
    CBenchmarkArray benchmarks;
    ASSERT_TRUE(benchmarks.Read(Write("tpcc_pgsql 21 TPC-C for PostgreSQL\n")));
    CBenchmarkInfo info;
    ASSERT_TRUE(benchmarks.Lookup(L"TPCC_PGSQL", info));
    EXPECT_EQ(info.m_nDriverID, 21u);
    EXPECT_EQ(info.m_szName, KXString(L"TPC-C for PostgreSQL"));
    // Case is ignored but the whole name must match: the beginning of a library's name does not
    // find it.
    EXPECT_FALSE(benchmarks.Lookup(L"tpcc", info));
    EXPECT_FALSE(benchmarks.Read(Write("tpcc_pgsql postgres TPC-C\n")));
}

}  // namespace
