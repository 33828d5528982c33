// The loaders' access to the data set of their benchmark.
#include "CDS_TPCC.h"
#include "KXBenchmark.h"
#include "KXC_PostgreSQL_Jobs.h"
#include "KXC_PostgreSQL_Load.h"

#include <gtest/gtest.h>

namespace {

// The smallest concrete loader: it makes no rows and only passes the scale on to UseDataSetTable
// for the district table.
class TestLoader : public CXact_LoadTableBaseEx_PostgreSQL {
public:
    TestLoader() : CXact_LoadTableBaseEx_PostgreSQL(10) {}
    BOOL SetRowData(int, __int64) override { return FALSE; }
    BOOL InitializeDataSet(double fScale) override { return UseDataSetTable(TPCC_DISTRICT, fScale); }
};

}  // namespace

TEST(KXCJobs, LoadersReachTheBenchmarksDataSet)
{
    PDNBenchmark benchmark;
    TestLoader loader;
    // The links are added one at a time: no benchmark, a benchmark without a data set, then both.
    EXPECT_EQ(KXC_DataSet(loader), nullptr);
    EXPECT_FALSE(loader.InitializeDataSet(2));

    loader.m_pBenchmark = &benchmark;
    EXPECT_FALSE(loader.InitializeDataSet(2));
    EXPECT_EQ(loader.m_pTable, nullptr);

    CDS_TPCC dataSet;
    benchmark.m_pDataSet = &dataSet;
    EXPECT_EQ(KXC_DataSet(loader), &dataSet);
    ASSERT_TRUE(loader.InitializeDataSet(2));
    EXPECT_EQ(loader.m_pTable, dataSet.GetTable(TPCC_DISTRICT));
    EXPECT_EQ(dataSet.GetBenchmarkScale(), 2);
    // Ten districts per warehouse: scale 2 gives 20 rows.
    EXPECT_EQ(loader.m_pTable->GetRowCount(), 20);
    // dataSet is destroyed before benchmark, which must not keep a pointer to it.
    benchmark.m_pDataSet = nullptr;
}
