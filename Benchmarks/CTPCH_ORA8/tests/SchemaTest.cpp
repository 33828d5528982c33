// The create, drop and index jobs on the scripted client: the texts they
// run, with the partition clauses by scale, switches and server version.
#include "TPCHOraTestSupport.h"


namespace {

// Runs schema jobs against the scripted client and hands back the statement texts they sent. Run
// sets the switches and version anew on each call, while the benchmark's scale is left to the
// test, which must set it beforehand if it matters.
class SchemaTest : public tpchora::PluginTest {
protected:
    // Runs the job once with partitioning as given; the texts it executed.
    std::vector<std::string> Run(int id, bool partitioning, int version = 10)
    {
        // Clears the client's record first, so that Executed returns the statements of this run
        // alone.
        si::Reset();
        CXact& job = Job(id);
        // Partitioning depends on two switches, the job's and the driver's. Run varies only the
        // job's and always turns the driver's on, so a test that wants the driver's off must
        // execute the job itself.
        job.m_bUsePartitioning = partitioning;
        driver->m_bPartitionEnable = true;
        driver->m_nDBMajorVersion = version;
        lastResult = job.Execute();
        return Executed();
    }

    // For jobs that send a single statement. Any other count is a test failure, and with no
    // statement at all the empty string keeps the caller from indexing an empty vector.
    std::string RunOne(int id, bool partitioning, int version = 10)
    {
        const std::vector<std::string> texts = Run(id, partitioning, version);
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? std::string() : texts[0];
    }

    // What Execute returned in the latest Run, kept here because Run returns the texts.
    BOOL lastResult = FALSE;
};

// Tabs and the trailing blank count, since the tests compare the whole text; a partition clause is
// appended directly after that blank.
const char kPartDDL[] =
    "CREATE TABLE H_Part (p_partkey\t\tNUMBER\tNOT NULL, p_name\t\t\tvarchar (55), p_mfgr\t\t\tchar (25), "
    "p_brand\t\t\tchar (10), p_type\t\t\tvarchar (25), p_size\t\t\tNUMBER, p_container\t\tchar (10), "
    "p_retailprice\tNUMBER, p_comment\t\tvarchar (23)) ";

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Counts matches at every position, moving on by one character after each hit, so overlapping ones
// count too.
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

// At least four hash partitions of up to 500000 rows at the benchmark's scale.
TEST_F(SchemaTest, HashPartitionsByScale)
{
    // The count is the table's rows at scale 1 times the scale, divided by 500000, rounded up and
    // never below 4. Partsupp at scale 11 has 8800000 rows, which gives 17.6 and so 18 partitions;
    // Part at 11 gives 4.4 and so 5; Supplier at 100 gives 2, raised to 4.
    const struct {
        double scale;
        int id;
        const char* clause;
    } cases[] = {
        {0.5, 101, "  PARTITION BY HASH(P_PARTKEY) PARTITIONS 4 "},
        {1, 101, "  PARTITION BY HASH(P_PARTKEY) PARTITIONS 4 "},
        {1, 102, "  PARTITION BY HASH(s_suppkey) PARTITIONS 4 "},
        {1, 103, "  PARTITION BY HASH(ps_partkey) PARTITIONS 4 "},
        {1, 104, "  PARTITION BY HASH(c_custkey) PARTITIONS 4 "},
        {10, 101, "  PARTITION BY HASH(P_PARTKEY) PARTITIONS 4 "},
        {10, 103, "  PARTITION BY HASH(ps_partkey) PARTITIONS 16 "},
        {10, 104, "  PARTITION BY HASH(c_custkey) PARTITIONS 4 "},
        {11, 101, "  PARTITION BY HASH(P_PARTKEY) PARTITIONS 5 "},
        {11, 103, "  PARTITION BY HASH(ps_partkey) PARTITIONS 18 "},
        {100, 102, "  PARTITION BY HASH(s_suppkey) PARTITIONS 4 "},
        {1000, 102, "  PARTITION BY HASH(s_suppkey) PARTITIONS 20 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.id));
        benchmark->SetBenchmarkScale(c.scale);
        const std::string text = RunOne(c.id, true);
        EXPECT_TRUE(lastResult);
        EXPECT_TRUE(EndsWith(text, std::string(") ") + c.clause)) << text;
        // SUBPARTITION BY would match as well, so a count of one also rules out subpartitions.
        EXPECT_EQ(Occurrences(text, "PARTITION BY"), 1) << text;
        const si::Call executed = Executes().back();
        EXPECT_EQ(executed.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        // OCI takes the iteration count of a statement that is not a query as the number of times
        // to run it, so DDL needs exactly 1.
        EXPECT_EQ(executed.iters, 1u);
    }
    // The loop leaves the scale at 1000, so it is set back before the complete text is compared
    // once, columns and clause together.
    benchmark->SetBenchmarkScale(1);
    EXPECT_EQ(RunOne(101, true), std::string(kPartDDL) + "  PARTITION BY HASH(P_PARTKEY) PARTITIONS 4 ");
}

// 84 monthly partitions from before 1992 to after October 1998, each with
// four hash subpartitions, whatever the scale.
TEST_F(SchemaTest, MonthlyRangePartitions)
{
    for (double scale : {1.0, 300.0}) {
        benchmark->SetBenchmarkScale(scale);
        const std::string order = RunOne(105, true);
        EXPECT_NE(order.find(") "
                             "  PARTITION BY RANGE (o_orderdate) SUBPARTITION BY HASH(o_custkey) SUBPARTITIONS 4 ( "
                             "PARTITION ord1 VALUES LESS THAN (to_date('1992-01-01','YYYY-MM-DD')) ,  "
                             "PARTITION ord2 VALUES LESS THAN (to_date('1992-02-01','YYYY-MM-DD')) ,  "),
                  std::string::npos)
            << order;
        // Partition n ends at the start of month n counted from January 1992, so number 13 has to
        // roll over to January 1993.
        EXPECT_NE(order.find("PARTITION ord13 VALUES LESS THAN (to_date('1993-01-01','YYYY-MM-DD')) ,  PARTITION ord14 "),
                  std::string::npos);
        // November 1998 is month 6 * 12 + 11 = 83, the last dated bound. Partition 84 with
        // MAXVALUE takes all later dates, without which such rows would be rejected.
        EXPECT_TRUE(EndsWith(order, "PARTITION ord82 VALUES LESS THAN (to_date('1998-10-01','YYYY-MM-DD')) ,  "
                                    "PARTITION ord83 VALUES LESS THAN (to_date('1998-11-01','YYYY-MM-DD')) , "
                                    "PARTITION ord84 VALUES LESS THAN (MAXVALUE)) "))
            << order;
        EXPECT_EQ(Occurrences(order, "PARTITION ord"), 84);

        const std::string lineitem = RunOne(106, true);
        // The two tables differ in keyword case and in the blanks around the commas, so each text
        // is spelled out separately.
        EXPECT_NE(lineitem.find(") "
                                "  PARTITION BY RANGE (l_shipdate) subpartition by hash(l_partkey) subpartitions 4 ("
                                "PARTITION item1 VALUES LESS THAN (to_date('1992-01-01','YYYY-MM-DD')) , "
                                "PARTITION item2 VALUES LESS THAN (to_date('1992-02-01','YYYY-MM-DD')) , "),
                  std::string::npos)
            << lineitem;
        EXPECT_TRUE(EndsWith(lineitem, "PARTITION item83 VALUES LESS THAN (to_date('1998-11-01','YYYY-MM-DD')) , "
                                       "PARTITION item84 VALUES LESS THAN (MAXVALUE))"))
            << lineitem;
        EXPECT_EQ(Occurrences(lineitem, "PARTITION item"), 84);
    }
}

// Without partitioning the DDL runs alone; the fixed tables get a blank; the
// published text never has a clause.
TEST_F(SchemaTest, TextsWithoutPartitions)
{
    EXPECT_EQ(RunOne(101, false), kPartDDL);
    EXPECT_EQ(RunOne(107, false),
              "CREATE TABLE H_Nation (n_nationkey     NUMBER\tNOT NULL, n_name\t\t\tchar (25), n_regionkey     NUMBER, "
              "n_comment\t\tvarchar (152)) ");
    // Region is run with partitioning on and still gets no clause, only a second blank at the end.
    EXPECT_EQ(RunOne(108, true), "CREATE TABLE H_Region (r_regionkey\tNUMBER, r_name\t\tchar (25), r_comment\tvarchar "
                                 "(152))  ");
    // With the driver's switch off the job's own switch has no effect. Run would turn the driver's
    // back on, so the job is executed directly.
    driver->m_bPartitionEnable = false;
    CXact& order = Job(105);
    order.m_bUsePartitioning = TRUE;
    si::Reset();
    EXPECT_TRUE(order.Execute());
    EXPECT_EQ(Executed().back().find("PARTITION"), std::string::npos);
    for (int id = 101; id <= 108; ++id) {
        SCOPED_TRACE(id);
        Run(id, true);
        // Checked after a run with partitioning on: the clause goes into the executed statement
        // only, and GetExecuteSQL keeps the plain DDL.
        EXPECT_EQ(Job(id).GetExecuteSQL().Find(L"PARTITION"), -1);
        EXPECT_TRUE(EndsWith(Job(id).GetExecuteSQL().ToUTF8(), ") "));
    }
}

TEST_F(SchemaTest, IndexTextsByVersion)
{
    // Partitioning is on in every case. Version 9 gets the bare text; from 10 on, the line item
    // and order indexes gain a global hash clause, while those of Partsupp and Customer gain just
    // a trailing blank.
    const struct {
        int id;
        int version;
        const char* text;
    } cases[] = {
        {301, 9, "create index H_lineitem_idx1 on H_Lineitem (l_orderkey)"},
        {301, 10, "create index H_lineitem_idx1 on H_Lineitem (l_orderkey) GLOBAL PARTITION BY HASH(l_orderkey) "
                  "PARTITIONS 4"},
        {310, 10, "create unique index H_orders_idx1 on H_Order (o_orderkey) GLOBAL PARTITION BY HASH(o_orderkey) "
                  "PARTITIONS 4"},
        {320, 10, "create unique index H_partsupp_idx1 on H_Partsupp (ps_partkey,ps_suppkey) "},
        {330, 9, "create unique index H_customer_idx1 on H_Customer (c_custkey)"},
        {330, 11, "create unique index H_customer_idx1 on H_Customer (c_custkey) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(RunOne(c.id, true, c.version), c.text);
        EXPECT_TRUE(lastResult);
        EXPECT_EQ(Executes().back().mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        EXPECT_EQ(Job(c.id).GetExecuteSQL().Find(L"GLOBAL"), -1);
    }
    // Run does not clear the error records, so this covers all the cases above.
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

// A missing index fails the job without a message; any other error is
// reported; the ignore list is as before.
TEST_F(SchemaTest, DropIndexIgnoresOnlyMissingObjects)
{
    // Every nonzero code makes Execute return false; the codes differ only in whether a message is
    // reported. 942 and 4043 stay quiet, 1418 does not.
    const struct {
        int id;
        int ora;   // 0: success
        bool reported;
    } cases[] = {{801, 0, false}, {810, 942, false}, {820, 4043, false}, {830, 1418, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        si::Reset();
        errors.records.clear();
        if (c.ora)
            si::OnMatch("^drop index").Error(c.ora, "failed");
        CXact& job = Job(c.id);
        EXPECT_EQ(job.Execute(), c.ora == 0);
        const std::vector<std::string> texts = Executed();
        ASSERT_EQ(texts.size(), 1u);
        // The expected name comes from the job's description: "Drop index " is 11 characters long,
        // so Mid(11) leaves the index name.
        EXPECT_EQ(texts[0], "drop index " + U8(job.GetDescription().Mid(11)));
        EXPECT_EQ(Executes()[0].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        EXPECT_EQ(errors.records.size(), c.reported ? 1u : 0u) << ::testing::PrintToString(errors.Messages());
        // The timer must be stopped on the failing paths too.
        EXPECT_TRUE(job.GetTimer().HasEnded());
        // The codes this job tolerates must not stay on the driver's ignore list, or later jobs
        // would lose their messages for them.
        EXPECT_FALSE(driver->IsIgnoreError(942));
        EXPECT_FALSE(driver->IsIgnoreError(4043));
    }
}

// The backup copy goes first, then the table.
TEST_F(SchemaTest, DropTableDropsBackupThenTable)
{
    const std::vector<std::string> texts = Run(606, false);
    EXPECT_TRUE(lastResult);
    // Fatal, because both texts are indexed below. The first is checked only for the backup
    // table's name, the second in full.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("H_Lineitem_BAK"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "DROP TABLE H_Lineitem");
}
