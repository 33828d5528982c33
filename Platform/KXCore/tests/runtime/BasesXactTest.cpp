/*
 * Checks the job class CXact and the scenario CUserXact: parent links, cancelling, copying, script
 * errors, the order of execution and archiving. TraceXact and TraceScenario append their calls to
 * one vector owned by the test, so the order across a parent and its children can be compared as a
 * single list. Jobs given to AddChildXact are not deleted by the tests, whereas a job without a
 * parent is. Some tests call Execute directly, others let RunJobCycle drive the phases around it.
 */
#include "KXArchive.h"
#include "KXConvert.h"
#include "KXDriverBase.h"
#include "KXJobCycle.h"
#include "KXScriptEngine.h"
#include "KXUserXact.h"
#include "WideCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A job that writes every call into a shared trace.
class TraceXact : public CXact {
public:
    // The trace is borrowed and must outlive the job. The result is returned by every step, not
    // just by Execute, so with FALSE a job cycle already fails in PreBenchmark.
    TraceXact(std::vector<std::string>* trace, const std::string& name, BOOL result = TRUE)
        : m_trace(trace), m_name(name), m_result(result)
    {
        SetName(KXString(name));
    }
    BOOL Execute() override { return Note("Execute"); }
    BOOL PreBenchmark() override { return Note("PreBenchmark"); }
    BOOL PreIteration() override { return Note("PreIteration"); }
    BOOL PostIteration() override { return Note("PostIteration"); }
    BOOL PostBenchmark() override { return Note("PostBenchmark"); }

    CXact* m_cancel = nullptr;      // asked to stop when this job executes

private:
    // Records "name.step" and then passes on the cancel request before returning, so the request
    // is already pending when the caller decides about the next job.
    BOOL Note(const char* step)
    {
        m_trace->push_back(m_name + "." + step);
        if (m_cancel && std::string(step) == "Execute")
            m_cancel->RequestCancel();
        return m_result;
    }
    std::vector<std::string>* m_trace;
    std::string m_name;
    BOOL m_result;
};

// A user scenario whose PreExecute and PostExecute are traced.
class TraceScenario : public CUserXact {
public:
    explicit TraceScenario(std::vector<std::string>* trace, BOOL preResult = TRUE)
        : m_trace(trace), m_preResult(preResult)
    {
    }
    BOOL PreExecute() override
    {
        m_trace->push_back("PreExecute");
        // The base class call stands first in the && so that it runs even when m_preResult is
        // FALSE.
        return CUserXact::PreExecute() && m_preResult;
    }
    BOOL PostExecute() override
    {
        m_trace->push_back("PostExecute");
        return CUserXact::PostExecute();
    }
    BOOL IsUserXact() override { return TRUE; }

private:
    std::vector<std::string>* m_trace;
    BOOL m_preResult;
};

TEST(XactDefaults, IsInUserXactFollowsTheParent)
{
    std::vector<std::string> trace;
    CXact plainParent;
    TraceScenario scenario(&trace);
    // This job never gets a parent, so the test has to delete it at the end; the other two are
    // handed to their parents.
    CXact* alone = new CXact;
    CXact* underPlain = new CXact;
    CXact* underScenario = new CXact;
    plainParent.AddChildXact(underPlain);
    scenario.AddChildXact(underScenario);

    EXPECT_FALSE(alone->IsInUserXact());
    EXPECT_FALSE(underPlain->IsInUserXact());
    EXPECT_TRUE(underScenario->IsInUserXact());
    EXPECT_EQ(&scenario, underScenario->GetParentXact());
    // A user scenario itself is never inside one.
    TraceScenario* inner = new TraceScenario(&trace);
    scenario.AddChildXact(inner);
    EXPECT_FALSE(inner->IsInUserXact());
    delete alone;
}

TEST(XactDefaults, XactCountIsTheChildArray)
{
    CXact job;
    EXPECT_EQ(0, job.GetXactCount());
    job.AddChildXact(new CXact);
    job.AddChildXact(new CXact);
    EXPECT_EQ(2, job.GetXactCount());
    EXPECT_EQ(2, job.GetXacts().GetSize());
}

TEST(XactDefaults, ResultRowUsesOneTabBetweenValues)
{
    CXact job;
    EXPECT_FALSE(job.OutputResults());
    job.GetResultsFile() << 12 << tab << L"discarded" << endmessage;   // no stream: nothing happens

    kxtest::WideCapture out;
    job.SetResultsFile(&out.Stream());
    EXPECT_FALSE(job.OutputResults());          // output still off
    job.SetOutputResults(TRUE);
    ASSERT_TRUE(job.OutputResults());
    // Exactly one tab separates the two values, and endmessage leaves no character of its own in
    // the captured text.
    job.GetResultsFile() << 12 << tab << L"abc" << endmessage;
    EXPECT_EQ(L"12\tabc", out.str());
}

TEST(XactDefaults, CancelComesFromAnotherThreadAndReachesChildren)
{
    CXact parent;
    CXact* child = new CXact;
    parent.AddChildXact(child);
    EXPECT_FALSE(child->CancelXact());
    // The join makes sure the request has been made before the checks, so the outcome does not
    // depend on timing.
    std::thread([&parent] { parent.RequestCancel(); }).join();
    EXPECT_TRUE(parent.CancelXact());
    // The child was never asked to stop itself. Its answer follows the parent, which is why a
    // single ResetCancel on the parent clears it below.
    EXPECT_TRUE(child->CancelXact());
    parent.ResetCancel();
    EXPECT_FALSE(child->CancelXact());
}

TEST(XactDefaults, CopyObjectCopiesTheJobBaseOnly)
{
    CXact source;
    source.SetName(L"Job");
    source.SetXactID(801);
    source.SetSQLType(-1001);
    source.AddChildXact(new CXact);
    source.m_nXactRows = 99;
    source.m_CreationSQLMappings.SetMap(L"T1", 21, L"CREATE TABLE T1 (A INT)");

    CXact copy;
    CXact::CopyObject(&copy, &source);
    EXPECT_EQ(KXString(L"Job"), copy.GetName());
    EXPECT_EQ(801, copy.GetXactID());
    EXPECT_EQ(-1001, copy.GetSQLType());
    // The source has one child and 99 rows, but the copy stays at 0 for both: children and run
    // results are not part of the job base.
    EXPECT_EQ(0, copy.GetXactCount());
    EXPECT_EQ(0, copy.m_nXactRows);
    // Stored as T1 and found as t1, so the lookup ignores the case of the name.
    ASSERT_NE(nullptr, copy.m_CreationSQLMappings.GetMap(L"t1", 21));
}

TEST(XactDefaults, BenchmarkPropertiesCarryTheRunValuesAndCopyDeeply)
{
    CBenchmarkProperties properties;
    properties.SetBenchmarkID(15);
    properties.SetScale(3.0);
    properties.SetRefreshFromScale(2.0);
    properties.SetRefreshToScale(3.0);
    properties.SetCreateUseBackup(TRUE);
    properties.SetReloadObjects(TRUE);
    ColumnInfo* column = new ColumnInfo;
    column->SetDataType(PDNGetDBTypeManager()->Parse(L"NUMBER(5,2)"));
    column->SetWeight(10);
    properties.GetRepBenchmarkProperties()->GetColumnInfo()->Add(column);

    CXact job;
    job.SetBenchmarkProperties(properties);
    EXPECT_EQ(15, job.GetBenchmarkID());
    EXPECT_DOUBLE_EQ(3.0, job.GetScale());
    EXPECT_DOUBLE_EQ(2.0, job.GetRefreshFromScale());
    EXPECT_DOUBLE_EQ(3.0, job.GetRefreshToScale());
    EXPECT_TRUE(job.IsCreateUseBackup());
    EXPECT_TRUE(job.GetReloadObjects());
    // Nothing above sets this flag, so it shows the default, and that the neighbouring flags are
    // not mixed up with it.
    EXPECT_FALSE(job.GetUseLastBackup());

    ColumnInfo* copied = job.GetRepBenchmarkProperties().GetColumnInfo()->GetColumnInfo(0);
    ASSERT_NE(nullptr, copied);
    // Another address with equal values below shows that the job has its own column object and
    // does not share the one in properties.
    EXPECT_NE(column, copied);
    EXPECT_EQ(KXString(L"NUMBER(5,2)"), copied->GetTypeName());
    EXPECT_EQ(10, copied->GetWeight());
}

// An engine that refuses every text.
class RefusingEngine : public CKXScriptEngine {
public:
    // Fails without writing a handle. The message set here is the text InitializeScript is
    // expected to report.
    int PrepareStatement(const KXString&, int*) override
    {
        SetErrorMsg(L"bad call at 3");
        return SCRIPT_FAILURE;
    }
};

class CollectingHandler : public CErrorHandler {
public:
    // Stores a copy, so the records can be checked later whatever becomes of the object behind e.
    void HandleError(CError* e) override { records.push_back(*e); }
    std::vector<CError> records;
};

TEST(XactScripts, InitializeScriptReportsTheEngineError)
{
    CXact job;
    int handle = 0;
    EXPECT_FALSE(job.InitializeScript(L"x", &handle));      // no engine

    CDriverBase driver;
    CollectingHandler next;
    // The error travels from the engine through the driver of the job to this handler, so without
    // the driver the test would have nothing to look at.
    driver.AddHandler(&next);
    RefusingEngine refusing;
    job.SetDriver(&driver);
    job.SetScriptEngine(&refusing);
    EXPECT_FALSE(job.InitializeScript(L"$KXBad(", &handle));
    EXPECT_EQ(0, handle);
    ASSERT_EQ(1u, next.records.size());
    // The engine only said "bad call at 3"; the prefix is added on the way to the handler.
    EXPECT_EQ(KXString(L"SCRIPT ERROR> bad call at 3"), next.records[0].m_szErrorMessage);
    EXPECT_EQ(CRITICAL_LEVEL, next.records[0].m_eErrorLevel);

    CKXScriptEngine plain;
    job.SetScriptEngine(&plain);
    EXPECT_TRUE(job.InitializeScript(L"SELECT 1", &handle));
    EXPECT_EQ(0, handle);     // a text without script calls has no handle
}

TEST(UserXact, ExecuteRunsEveryJobBetweenPreAndPostExecute)
{
    std::vector<std::string> trace;
    TraceScenario scenario(&trace);
    scenario.AddChildXact(new TraceXact(&trace, "A"));
    scenario.AddChildXact(new TraceXact(&trace, "B", FALSE));
    scenario.AddChildXact(new TraceXact(&trace, "C"));

    // A failed job does not stop the scenario: C and PostExecute still run, and the failure only
    // shows in the result.
    EXPECT_FALSE(scenario.Execute());     // B failed
    EXPECT_EQ((std::vector<std::string>{"PreExecute", "A.Execute", "B.Execute", "C.Execute", "PostExecute"}),
              trace);

    trace.clear();
    EXPECT_FALSE(scenario.Execute());     // a second execution starts from the first job again
    // PreExecute, three jobs and PostExecute make five entries, so index 1 is the first job.
    EXPECT_EQ(5u, trace.size());
    EXPECT_EQ("A.Execute", trace[1]);
}

TEST(UserXact, FailedPreExecuteRunsNothingElse)
{
    std::vector<std::string> trace;
    TraceScenario scenario(&trace, FALSE);
    scenario.AddChildXact(new TraceXact(&trace, "A"));
    EXPECT_FALSE(scenario.Execute());
    // Not even PostExecute runs, so cleanup that must follow a failed PreExecute cannot rely on
    // it.
    EXPECT_EQ(std::vector<std::string>{"PreExecute"}, trace);
}

TEST(UserXact, CancelEndsTheLoopBeforeTheNextJob)
{
    std::vector<std::string> trace;
    TraceScenario scenario(&trace);
    TraceXact* first = new TraceXact(&trace, "A");
    // A asks its own parent to stop from inside Execute. A still finishes, B is skipped, and
    // PostExecute runs all the same.
    first->m_cancel = &scenario;
    scenario.AddChildXact(first);
    scenario.AddChildXact(new TraceXact(&trace, "B"));
    scenario.Execute();
    EXPECT_EQ((std::vector<std::string>{"PreExecute", "A.Execute", "PostExecute"}), trace);
}

TEST(UserXact, PhasesReachTheChildrenAndCopiesCloneThem)
{
    std::vector<std::string> trace;
    CUserXact scenario;
    scenario.SetUserName(L"SCOTT");
    scenario.AddChildXact(new CXact);
    scenario.GetXacts()[0]->SetName(L"first");
    CDriverBase driver;

    kxtest::JobCycleResult r = kxtest::RunJobCycle(scenario, &driver, nullptr, 2);
    EXPECT_TRUE(r.AllSucceeded(2));
    // The driver was given for the scenario only, so finding it in the child shows that the parent
    // hands it down.
    EXPECT_EQ(&driver, scenario.GetXacts()[0]->GetDriver());

    CUserXact copy;
    copy.CopyObject(&scenario);
    EXPECT_EQ(KXString(L"SCOTT"), copy.GetUserName());
    ASSERT_EQ(1, copy.GetXactCount());
    // The copy owns a clone rather than the same child, and the clone's parent must be the copy; a
    // link left on the source would dangle once the source is gone.
    EXPECT_NE(scenario.GetXacts()[0], copy.GetXacts()[0]);
    EXPECT_EQ(KXString(L"first"), copy.GetXacts()[0]->GetName());
    EXPECT_EQ(&copy, copy.GetXacts()[0]->GetParentXact());
}

TEST(JobCycle, RunsTheStepsInTheCoreOrder)
{
    std::vector<std::string> trace;
    TraceXact job(&trace, "J");
    kxtest::JobCycleResult r = kxtest::RunJobCycle(job, nullptr, nullptr, 2);
    EXPECT_TRUE(r.AllSucceeded(2));
    // The benchmark steps enclose the whole run once and the iteration steps enclose each Execute,
    // so two iterations give 1 + 2 * 3 + 1 = 8 entries.
    EXPECT_EQ((std::vector<std::string>{"J.PreBenchmark", "J.PreIteration", "J.Execute", "J.PostIteration",
                                        "J.PreIteration", "J.Execute", "J.PostIteration", "J.PostBenchmark"}),
              trace);

    trace.clear();
    TraceXact failing(&trace, "F", FALSE);
    r = kxtest::RunJobCycle(failing, nullptr, nullptr, 3);
    EXPECT_FALSE(r.AllSucceeded(3));
    // F fails in PreBenchmark, so none of the three iterations starts, yet PostBenchmark still
    // runs.
    EXPECT_EQ((std::vector<std::string>{"F.PreBenchmark", "F.PostBenchmark"}), trace);
}


TEST(UserXact, ArchiveKeepsTheJobBaseValuesAndTheChildren)
{
    CUserXact scenario;
    scenario.SetName(L"Scenario");
    scenario.SetXactID(7);
    scenario.SetSQLType(-1005);
    scenario.SetWeight(3);
    scenario.SetUserName(L"SCOTT");
    scenario.m_dBaseXactResponseTime = 2.5;
    scenario.m_Latency.m_nLatencyType = CLatency::LATENCY_FIXED;
    scenario.m_Latency.m_nMinimum = 20;
    CXact* child = new CXact;
    child->SetName(L"Child");
    child->SetStatementText(L"SELECT 1");
    scenario.AddChildXact(child);

    // Storing and loading use separate archives, so the text is the only link between the two
    // jobs.
    CKXArchive out(CKXArchive::store);
    // Loading has to read in the same order as this line writes: first the JOB element, then the
    // job.
    out << CElement(L"JOB") << scenario;
    std::string text;
    ASSERT_TRUE(out.SaveToString(text)) << out.GetLastErrorMsg().ToUTF8();

    CKXArchive in(CKXArchive::load);
    ASSERT_TRUE(in.LoadFromString(text)) << in.GetLastErrorMsg().ToUTF8();
    CUserXact loaded;
    in >> CElement(L"JOB") >> loaded;
    EXPECT_EQ(KXString(L"Scenario"), loaded.GetName());
    EXPECT_EQ(7, loaded.GetXactID());
    EXPECT_EQ(-1005, loaded.GetSQLType());
    EXPECT_EQ(3, loaded.GetWeight());
    EXPECT_EQ(KXString(L"SCOTT"), loaded.GetUserName());
    EXPECT_DOUBLE_EQ(2.5, loaded.m_dBaseXactResponseTime);
    EXPECT_TRUE(loaded.m_Latency == scenario.m_Latency);
    ASSERT_EQ(1, loaded.GetXactCount());
    EXPECT_EQ(KXString(L"Child"), loaded.GetXacts()[0]->GetName());
    EXPECT_EQ(KXString(L"SELECT 1"), loaded.GetXacts()[0]->GetStatementText());
    // An address cannot come out of the text, so loading has to set the parent again, and to the
    // loaded scenario.
    EXPECT_EQ(&loaded, loaded.GetXacts()[0]->GetParentXact());
}

}  // namespace
