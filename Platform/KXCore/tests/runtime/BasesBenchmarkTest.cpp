/*
 * Exercises the parsing of column type names and the bookkeeping of a benchmark: who owns the jobs
 * added to it, how they are found again, and how creation statements and test run files are
 * stored. What Parse and GetNewXactByID return belongs to the caller and goes straight into a
 * unique_ptr, whereas a job handed to AddXact is deleted by the benchmark. The tests build their
 * own objects and reach the type manager through PDNGetDBTypeManager.
 */
#include "KXBenchmark.h"
#include "KXDbType.h"
#include "KXTestRunHistory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DbTypes, NamesRoundTripThroughParse)
{
    // These are already in the form GetName writes: upper case, no blanks, defaults spelled out. A
    // plain CHAR would not fit here, because it comes back as CHAR(1).
    const wchar_t* names[] = {L"CHAR(10)",    L"VARCHAR2(30)", L"VARCHAR2(4000)", L"NUMBER",
                              L"NUMBER(10)",  L"NUMBER(5,2)",  L"NUMBER(5,-2)",   L"FLOAT",
                              L"FLOAT(63)",   L"INTEGER",      L"DATE",           L"TIMESTAMP",
                              L"TIMESTAMP(3)", L"LONG"};
    for (const wchar_t* name : names) {
        std::unique_ptr<CDbType> type(PDNGetDBTypeManager()->Parse(name));
        ASSERT_NE(nullptr, type) << KXString(name).ToUTF8();
        EXPECT_EQ(KXString(name), type->GetName());
        std::unique_ptr<CDbType> again(PDNGetDBTypeManager()->Parse(type->GetName()));
        ASSERT_NE(nullptr, again);
        // Compares the two types by value; they are separate objects, so their pointers differ.
        EXPECT_TRUE(*type == *again);
    }
}

TEST(DbTypes, ParseAcceptsCaseAndBlanksAndRefusesTheRest)
{
    // CHAR without a length means 1, but VARCHAR2 needs one, from 1 to 4000. NUMBER(39) is one
    // above Oracle's highest precision of 38, and a scale of 200 is above its limit of 127. The
    // last length does not fit a 32-bit int and has to be refused, not wrapped.
    struct Case {
        const wchar_t* text;
        const wchar_t* name;    // null: refused
    } cases[] = {
        {L" varchar2 ( 30 ) ", L"VARCHAR2(30)"},
        {L"Number(5, 2)", L"NUMBER(5,2)"},
        {L"char", L"CHAR(1)"},
        {L"", nullptr},
        {L"VARCHAR2", nullptr},
        {L"VARCHAR2(0)", nullptr},
        {L"VARCHAR2(4001)", nullptr},
        {L"NUMBER(39)", nullptr},
        {L"NUMBER(5,2,1)", nullptr},
        {L"NUMBER(5", nullptr},
        {L"NUMBER(x)", nullptr},
        {L"NUMBER(5,200)", nullptr},
        {L"DATE(3)", nullptr},
        {L"BLOB", nullptr},
        {L"DATE DATE", nullptr},
        {L"VARCHAR2(99999999999)", nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDbType> type(PDNGetDBTypeManager()->Parse(c.text));
        if (!c.name) {
            EXPECT_EQ(nullptr, type) << KXString(c.text).ToUTF8();
            continue;
        }
        ASSERT_NE(nullptr, type) << KXString(c.text).ToUTF8();
        EXPECT_EQ(KXString(c.name), type->GetName());
    }
}

// Counts its own destruction.
class CountedXact : public CXact {
public:
    // The counter is the caller's and must outlive this object, as the destructor writes to it.
    explicit CountedXact(int* deleted) : m_deleted(deleted) {}
    // The override compiles only while CXact has a virtual destructor, which deletion through a
    // CXact pointer depends on.
    ~CountedXact() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST(Benchmark, JobsAndObjectsBelongToTheBenchmark)
{
    int deleted = 0;
    {
        // Lives in an inner block so that its destructor has run before the count of deletions is
        // checked.
        PDNBenchmark benchmark;
        benchmark.SetBenchmarkID(10);
        benchmark.SetDriverID(21);
        CountedXact* first = new CountedXact(&deleted);
        first->SetXactID(801);
        benchmark.AddXact(first);
        // A null job is ignored: three calls leave two entries.
        benchmark.AddXact(nullptr);
        benchmark.AddXact(new CountedXact(&deleted));
        ASSERT_EQ(2, benchmark.GetXacts().GetSize());
        EXPECT_EQ(first, benchmark.GetXacts()[0]);

        CBenchmarkObject* table =
            benchmark.AddBenchmarkObject(L"C_Warehouse", 1, 89, 0x40000040, 101, 501, 401, 0.0, 0.0);
        benchmark.AddBenchmarkObject(L"C_Warehouse_I1", 0, 0, 128, 301, 701, -1, 0.0, 0.0);
        EXPECT_EQ(10, table->m_nBenchmarkID);
        EXPECT_TRUE(table->IsType(BENCHMARK_OBJECT_TABLE));
        EXPECT_FALSE(table->IsType(BENCHMARK_OBJECT_INDEX));
        // Find ignores case but wants the whole name, so the prefix C_Ware finds nothing.
        EXPECT_EQ(table, benchmark.GetBenchmarkObjects().Find(L"C_WAREHOUSE"));
        EXPECT_EQ(nullptr, benchmark.GetBenchmarkObjects().Find(L"C_Ware"));

        // Never added to the benchmark, just pointed at it; both IDs are read through that link.
        CXact job;
        job.SetBenchmark(&benchmark);
        EXPECT_EQ(10, job.GetBenchmarkID());
        EXPECT_EQ(21, job.GetDriverID());

        // A scale of zero is refused and the former value, here 1.0, stays in force.
        EXPECT_FALSE(benchmark.SetBenchmarkScale(0.0));
        EXPECT_DOUBLE_EQ(1.0, benchmark.GetBenchmarkScale());
        EXPECT_TRUE(benchmark.SetBenchmarkScale(0.01));
    }
    EXPECT_EQ(2, deleted);
}

TEST(Benchmark, NewJobByIdIsACopyOfTheRegisteredClass)
{
    PDNBenchmark benchmark;
    CXact* registered = new CXact;
    registered->SetXactID(101);
    registered->SetName(L"Create");
    benchmark.AddXact(registered);

    // The benchmark deletes the registered job and the test deletes this one, so they must be two
    // objects; a shared one would be deleted twice.
    std::unique_ptr<CXact> job(benchmark.GetNewXactByID(101));
    ASSERT_NE(nullptr, job);
    EXPECT_NE(registered, job.get());
    EXPECT_EQ(KXString(L"Create"), job->GetName());
    EXPECT_EQ(nullptr, benchmark.GetNewXactByID(999));
}

TEST(Benchmark, CreationMappingsMatchObjectAndDriver)
{
    CBenchmarkCreationSQLMappingsArray mappings;
    mappings.SetMap(L"C_Item", 9, L"CREATE TABLE C_Item (I INT) TABLESPACE X");
    mappings.SetMap(L"C_Item", 21, L"CREATE TABLE C_Item (I INT)");
    // Same name apart from case and same driver, so this replaces the entry before it: three
    // calls, two entries, and BIGINT is what a lookup finds.
    mappings.SetMap(L"c_item", 21, L"CREATE TABLE C_Item (I BIGINT)");
    ASSERT_EQ(2, mappings.GetSize());
    ASSERT_NE(nullptr, mappings.GetMap(L"C_ITEM", 21));
    EXPECT_EQ(KXString(L"CREATE TABLE C_Item (I BIGINT)"), mappings.GetMap(L"C_ITEM", 21)->m_szSQL);
    // Name and driver must both match: C_Item exists but not for driver 20, and driver 9 has an
    // entry but not for C_Stock.
    EXPECT_EQ(nullptr, mappings.GetMap(L"C_Item", 20));
    EXPECT_EQ(nullptr, mappings.GetMap(L"C_Stock", 9));
}

TEST(Benchmark, TestRunHistoryKeepsFilesInOrder)
{
    CTestRunHistory history;
    history.AddTestRunFile(L"a.LST", L"/r", 1, 10, -1, -1);
    history.AddTestRunFile(L"b.LST", L"/r", 3, 10, -1, -1);
    auto files = history.GetTestRunFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(KXString(L"b.LST"), files[1].m_szName);
    EXPECT_EQ(3, files[1].m_nKind);
}

}  // namespace
