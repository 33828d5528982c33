/*
 * Exercises a job that reads SQL statements from an XML file and hands them to the driver one
 * after another. Small helpers assemble the file texts, and a fixture puts the file into a
 * temporary folder and connects the job to a fake driver and script engine. What reached the
 * database is read from the driver's journal, and failures from the recorded errors or log events.
 * A run prepares the job, fetches and executes statements until none is left, and then cleans up.
 * Further tests cover counting statements, rewriting their latencies and storing the job.
 */
#include "DBCoreTestUtil.h"

#include "KXArchive.h"
#include "KXEvents.h"
#include "KXJobCycle.h"
#include "KXSQLFile.h"
#include "KXSQLFileXact.h"
#include "KXSettings.h"
#include "KXXMLArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using Journal = std::vector<std::wstring>;

namespace {

std::string Bind(const char* name, const char* value)
{
    return std::string("<BIND_PARAMETERS><ELEMENT class=\"CBindParameter\"><BIND_PARAMETER>") + name +
           "</BIND_PARAMETER><BASE_VALUE>" + value + "</BASE_VALUE><BIND_TYPE>3</BIND_TYPE></ELEMENT></BIND_PARAMETERS>";
}

// A null type leaves the SQLType attribute out altogether, which the failure cases need. The
// children are inserted as they are, so they must already be valid XML.
std::string Statement(const char* type, const std::string& children)
{
    std::string open = type ? std::string("<Statement SQLType=\"") + type + "\">" : std::string("<Statement>");
    return "  " + open + children + "</Statement>\n";
}

std::string File(const std::string& statements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statements>\n" + statements + "</Statements>\n";
}

// The blanks around the SQL are there to be trimmed, as the journal shows the statement without
// them. With EXECUTE_AFTER_PREPARE at 0 the statement is only prepared and leaves the executing to
// a later one.
const std::string kPrepare = Statement(
    "PrepareSQL", "<NAME>p1</NAME><SQL>  UPDATE t SET a = :a  </SQL><EXECUTE_AFTER_PREPARE>0</EXECUTE_AFTER_PREPARE>" +
                      Bind(":a", "p$KXSeq()"));
// This refers to the prepared statement by the name p1 and brings its own bind value. The
// parameter is spelled :A here and :a there, and the journal's "[e1]" shows that the two still
// match.
const std::string kExecutePrepared =
    Statement("ExecutePreparedSQL", "<NAME>e1</NAME><PREPAREDSQLNAME>p1</PREPAREDSQLNAME>" + Bind(":A", "e$KXSeq()"));
// The type is in lower case on purpose, since the job has to accept it in any spelling. The
// COMMENT child gives the rewriting test something to drop.
const std::string kQuery1 = Statement("executesql", "<NAME>q1</NAME><SQL>SELECT $KXSeq()</SQL><COMMENT>x</COMMENT>");
const std::string kQuery2 = Statement("ExecuteSQL", "<NAME>q2</NAME><SQL>SELECT 2 + $KXSeq()</SQL>");

// Log events of level 4.
class CriticalEvents : public CEventHandler {
public:
    // The constructor subscribes and the destructor unsubscribes, so the event manager is not left
    // with a pointer to a handler that is gone.
    CriticalEvents() { GetEventManager()->Advise(this); }
    ~CriticalEvents() override { GetEventManager()->Unadvise(this); }
    void OnEvent(const CBaseEvent& event) override
    {
        if (event.GetLevel() == 4)
            texts.push_back(W(event.GetText()));
    }
    std::vector<std::wstring> texts;
};

// A file job over a file in a temporary folder, which is also the settings
// manager's base folder (so received copies are looked for below it).
struct FileFixture : DriverFixture {
    // The members are built before this body runs, so the folder already exists here. The job is
    // declared last and therefore destroyed first, while the folder, the driver and the engine it
    // was given are still alive.
    FileFixture()
    {
        PDNGetSettingsManager()->SetBaseDirPath(dir.path().c_str());
        path = dir.Path("statements.xml");
        job.SetFileName(path.c_str());
        job.SetDriver(&driver);
        job.SetScriptEngine(&engine);
    }
    void Write(const std::string& text) { WriteText(path, text); }
    kxtest::JobCycleResult Run(int iterations) { return kxtest::RunJobCycle(job, &driver, nullptr, iterations, &engine); }

    TempDir dir;
    std::string path;
    CSQLFileXact job;
};

}  // namespace

TEST(SQLFileXact, RunsMixedStatementsInFileOrder)
{
    FileFixture f;
    f.Write(File(kPrepare + kExecutePrepared + kQuery1 + kQuery2));
    const auto run = f.Run(2);
    EXPECT_TRUE(run.AllSucceeded(2));
    // This is the journal of one iteration. The prepared statement is freed at its end, so the
    // second iteration has to prepare it again, which the entry at index 5 confirms.
    const Journal once = {L"prepare UPDATE t SET a = :a", L"execute 1 [e1]", L"execute SELECT 1",
                          L"execute SELECT 2 + 1", L"free 1"};
    ASSERT_EQ(f.driver.m_Journal.size(), 2 * once.size());
    EXPECT_EQ(Journal(f.driver.m_Journal.begin(), f.driver.m_Journal.begin() + once.size()), once);
    EXPECT_EQ(f.driver.m_Journal[5], L"prepare UPDATE t SET a = :a");
    EXPECT_TRUE(f.errors.records.empty());
    EXPECT_EQ(f.driver.PreparedCount(), 0u);
    EXPECT_TRUE(f.driver.m_PreparedStatementsMap.IsEmpty());
    EXPECT_TRUE(f.engine.texts.empty()) << "every worker's scripts are removed";
}

TEST(SQLFileXact, SameNamedPrepareStatementsShareOneWorker)
{
    FileFixture f;
    const std::string second = Statement("PrepareSQL", "<NAME>p1</NAME><SQL>DELETE FROM t</SQL>");
    f.Write(File(kPrepare + second + kExecutePrepared));
    // The steps are driven by hand to see which worker object each statement gets. Each worker is
    // executed before the next one is fetched, because the second p1 is loaded into the same
    // object and replaces what it held.
    ASSERT_TRUE(f.job.PreBenchmark());
    ASSERT_TRUE(f.job.PreExecute());
    CXact* first = f.job.GetNextXactToExecute();
    ASSERT_NE(first, nullptr);
    first->Execute();
    CXact* again = f.job.GetNextXactToExecute();
    EXPECT_EQ(again, first);
    again->Execute();
    CXact* execute = f.job.GetNextXactToExecute();
    ASSERT_NE(execute, nullptr);
    execute->Execute();
    EXPECT_EQ(f.job.GetNextXactToExecute(), nullptr);
    EXPECT_TRUE(f.job.PostExecute());
    // Preparing again under the same name frees handle 1 before handle 2 is made. The second p1
    // does not switch off executing after preparing, so it runs once by itself and once more
    // through e1. It declares no parameters, so both executions show empty brackets.
    EXPECT_EQ(f.driver.m_Journal, (Journal{L"prepare UPDATE t SET a = :a", L"free 1", L"prepare DELETE FROM t",
                                           L"execute 2 []", L"execute 2 []", L"free 2"}))
        << "the second statement executes after preparing, then e1 executes it by name";
    f.job.PostIteration();
    f.job.PostBenchmark();
}

TEST(SQLFileXact, FailuresEndTheExecutionWithAReport)
{
    const struct {
        const char* name;
        std::string file;
        size_t executed;            // statements the driver saw
        eErrorLevel level;
        std::wstring message;       // start of the report
    } cases[] = {
        {"other SQLType", File(kQuery1 + Statement("RunSQL", "<NAME>x</NAME>") + kQuery2), 1, ERROR_LEVEL,
         L"Invalid SQL file specified."},
        {"no SQLType", File(kQuery1 + Statement(nullptr, "<NAME>lost</NAME>") + kQuery2), 1, ERROR_LEVEL,
         L"Statement 'lost' in file "},
        {"unnamed without SQLType", File(Statement(nullptr, "<SQL>x</SQL>")), 0, ERROR_LEVEL,
         L"Statement 1 in file "},
        {"worker script fails", File(Statement("ExecuteSQL", "<NAME>s</NAME><SQL>$KX $FAIL_PREPARE</SQL>") + kQuery2),
         0, CRITICAL_LEVEL, L"SCRIPT ERROR> cannot prepare"},
        {"not an SQL file", "<Other/>", 0, CRITICAL_LEVEL, L"File '"},
        {"malformed", "<Statements><Statement>", 0, CRITICAL_LEVEL, L"SQL definition file '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture f;
        f.Write(c.file);
        f.Run(1);
        EXPECT_EQ(f.driver.m_Journal.size(), c.executed);
        const Journal messages = f.errors.Messages(c.level);
        ASSERT_EQ(messages.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // beginning of the message.
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    }

    FileFixture missing;
    missing.job.SetFileName(missing.dir.Path("absent.xml").c_str());
    EXPECT_FALSE(missing.job.PreExecute());
    EXPECT_EQ(missing.errors.Messages(ERROR_LEVEL),
              Journal{L"Error loading SQL definition file (" + W(missing.job.GetFileName()) + L"). Error: 2"});
}

// Whether call ends without a writer on the FIFO at path. One that waits
// for a writer is set free (writers come and go until it ends) and false
// is returned.
bool EndsWithoutAWriter(const std::string& fifo, const std::function<void()>& call)
{
    // The call runs on its own thread because opening a FIFO for reading can block until a writer
    // appears. The future's destructor waits for that thread, so returning while the call is stuck
    // would hang the whole test run.
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Opening for writing without blocking fails at once when nobody is reading, so this loop
        // cannot get stuck itself. When it succeeds, a waiting reader's open returns, and the
        // close then gives it the end of the file.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    return false;
}

TEST(SQLFileXact, OnlyARegularFileIsReadAndNoneIsWaitedFor)
{
    for (const char* kind : {"FIFO", "folder"}) {
        SCOPED_TRACE(kind);
        FileFixture f;
        ASSERT_EQ(kind == std::string("FIFO") ? ::mkfifo(f.path.c_str(), 0600) : ::mkdir(f.path.c_str(), 0700), 0);
        // Each variable starts with a value other than the expected one, so the checks below hold
        // only if the calls really set them.
        BOOL prepared = TRUE;
        __int64 count = 0;
        bool rewritten = true;
        EXPECT_TRUE(EndsWithoutAWriter(f.path, [&] {
            prepared = f.job.PreExecute();
            count = f.job.GetXactCount();
            CLatency latency;
            KXString to = f.dir.Path("rewritten.xml").c_str();
            rewritten = f.job.ChangeXactLatencies(latency, to);
        }));
        EXPECT_FALSE(prepared);
        // Exactly one error is expected, the one from preparing. Counting and rewriting fail
        // through their return values and add no record of this level.
        EXPECT_EQ(f.errors.Messages(ERROR_LEVEL),
                  Journal{L"Error loading SQL definition file (" + W(f.job.GetFileName()) +
                          L"): it is not a regular file."});
        EXPECT_EQ(count, -1);
        EXPECT_FALSE(rewritten);
    }
}

TEST(SQLFileXact, ReceivedCopyIsPreferredWhenExecutingButNotWhenCounting)
{
    FileFixture f;
    f.Write(File(kQuery1 + kQuery2));
    const std::string received = PDNGetSettingsManager()->GetReceivedFilePath().ToUTF8();
    ASSERT_FALSE(received.empty());
    // The received copy has the same file name but only one statement, so the results show which
    // of the two files was read.
    WriteText(received + "/statements.xml", File(kQuery2));

    EXPECT_EQ(f.job.GetXactCount(), 2) << "counting reads the named file";
    EXPECT_EQ(W(f.job.GetFileName()), KXString(f.path.c_str()).wx().ToStdWstring());
    EXPECT_TRUE(f.Run(1).AllSucceeded(1));
    EXPECT_EQ(f.driver.m_Journal, Journal{L"execute SELECT 2 + 1"});
    // Executing switches the job's file name to the received copy, and the name stays that way
    // after the run.
    EXPECT_EQ(W(f.job.GetFileName()), KXString((received + "/statements.xml").c_str()).wx().ToStdWstring());
}

TEST(SQLFileXact, CountingStatements)
{
    FileFixture f;
    CriticalEvents events;
    CSQLFileXact bare;
    bare.SetFileName(L"statements.xml");
    EXPECT_EQ(bare.GetXactCount(), 0) << "a name without a folder is not looked for";

    // A file that cannot be found gives -1 and one event. The single event also shows that the
    // bare name above gave its 0 silently.
    f.job.SetFileName(f.dir.Path("nowhere.xml").c_str());
    EXPECT_EQ(f.job.GetXactCount(), -1);
    ASSERT_EQ(events.texts.size(), 1u);
    EXPECT_EQ(events.texts[0], L"file '" + W(f.job.GetFileName()) + L"' is not exist.");

    f.job.SetFileName(f.path.c_str());
    f.Write(File(kPrepare + kQuery1 + kQuery2));
    EXPECT_EQ(f.job.GetXactCount(), 3);
    f.Write(File(kQuery1));
    EXPECT_EQ(f.job.GetXactCount(), 3) << "the count is kept";
    // Setting the count to -1 discards the kept value, so the next call reads the file again and
    // finds its single statement.
    KXString key = L"XACT_COUNT", reset = L"-1";
    f.job.SetProperty(key, reset);
    EXPECT_EQ(f.job.GetXactCount(), 1);
}

TEST(SQLFileXact, RewritingLatenciesKeepsEveryStatement)
{
    FileFixture f;
    f.Write(File(kPrepare + kExecutePrepared + kQuery1));
    CLatency latency;
    latency.m_nLatencyType = CLatency::LATENCY_RANDOM;
    latency.m_nMinimum = 10;
    latency.m_nMaximum = 20;
    // Without a target name the job's own file is replaced, and the statements_new.xml beside it
    // must not be left behind.
    f.job.ChangeXactLatencies(latency);

    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("statements_new.xml")));
    const std::string text = ReadText(f.path);
    EXPECT_NE(text.find("NumberOfStatements=\"3\""), std::string::npos);
    EXPECT_EQ(text.find("COMMENT"), std::string::npos) << "children the kind does not list are dropped";

    SAXParse reader;
    ASSERT_EQ(reader.Parse(f.path.c_str()), 0) << W(reader.GetErrorMsg());
    // The types are expected in file order and in their original spelling, so "executesql" must
    // not be turned into its usual form.
    const wchar_t* types[] = {L"PrepareSQL", L"ExecutePreparedSQL", L"executesql"};
    for (const wchar_t* type : types) {
        SCOPED_TRACE(W(type));
        std::string statement;
        ASSERT_EQ(reader.GetNextStatement(&statement), 0);
        CXMLArchive ar(L"check", CKXArchive::load);
        ASSERT_EQ(ar.Parse(statement), 0);
        ASSERT_EQ(ar.FindNode(L"Statement"), 0);
        KXString read;
        ASSERT_EQ(ar.GetAttribute(L"SQLType", read), 0);
        EXPECT_EQ(W(read), type);
        ar.PushNode();
        CLatency written;
        ar >> CElement(L"LATENCY") >> written;
        EXPECT_TRUE(written == latency);
        KXString name;
        ar >> CElement(L"NAME") >> name;
        EXPECT_FALSE(name.IsEmpty());
    }

    // The rewritten file still runs the same way.
    EXPECT_TRUE(f.Run(1).AllSucceeded(1));
    EXPECT_EQ(f.driver.m_Journal,
              (Journal{L"prepare UPDATE t SET a = :a", L"execute 1 [e1]", L"execute SELECT 1", L"free 1"}));
}

// The first statement can be rewritten and the second has an unknown type, so the failure comes
// partway through. The original must still be unchanged to the last byte, with no half-written
// file beside it.
TEST(SQLFileXact, FailedRewriteLeavesTheFileAlone)
{
    FileFixture f;
    const std::string original = File(kQuery1 + Statement("RunSQL", "<NAME>x</NAME>"));
    f.Write(original);
    CLatency latency;
    f.job.ChangeXactLatencies(latency);
    EXPECT_EQ(ReadText(f.path), original);
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("statements_new.xml")));
}

TEST(SQLFileXact, ArchiveRoundTripAndProperties)
{
    FileFixture f;
    f.job.SetMaxRowCount(4);
    // The key is given in lower case to show that property names are matched without regard to
    // case.
    KXString key = L"modify_time", value = L"36923.75";
    f.job.SetProperty(key, value);
    EXPECT_EQ(f.job.m_ModifyTime, CDateTimeUtil::GetDateTime(36923.0)) << "only the integral part is used";
    key = L"XACT_COUNT";
    value = L"9";
    f.job.SetProperty(key, value);

    const std::unique_ptr<CSQLFileXact> loaded = Load<CSQLFileXact>(Store(f.job));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(W(loaded->GetFileName()), W(f.job.GetFileName()));
    EXPECT_EQ(loaded->m_nXactCount, 9);
    EXPECT_EQ(loaded->m_ModifyTime, f.job.m_ModifyTime);
    EXPECT_EQ(loaded->GetSQLType(), KX_SQLTYPE_FILE);
    EXPECT_TRUE(loaded->IsUserXact());
    EXPECT_FALSE(loaded->GetDisplayChildren());

    REST_PROPERTY_TABLE table;
    f.job.GetPropertyTable(table);
    // The first entry is read next, so an empty table has to end the test here.
    ASSERT_FALSE(table.empty());
    EXPECT_STREQ(table[0].lpName, "FILENAME");
}
