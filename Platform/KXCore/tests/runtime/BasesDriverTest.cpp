/*
 * Tests the driver core through a fake driver that counts logons and records statements, with a
 * handler behind it that stores what is passed on. A reported error is dropped if its number is on
 * the ignore list; otherwise it sets the status and the last error and goes on to the added
 * handler. Connecting keeps the test parameters and ends in logon, by way of the statement layer's
 * hooks when these are set. Further tests cover the choice of node, the stop signal, the
 * recognition of DDL, and connection profiles with the copies that test parameters take of them.
 */
#include "KXDriverBase.h"

#include "ErrorNumberCases.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FakeDriver : public CDriverBase {
public:
    BOOL logon() override
    {
        ++logons;
        return logonResult;
    }
    // A statement layer that records what the core asks of it.
    void AddStatementLayer()
    {
        // The hooks receive the base class, and the casts hold because they are installed on a
        // FakeDriver itself.
        m_StatementLayer.pfnConnect = [](CDriverBase& d, wxObject* parms) {
            ++static_cast<FakeDriver&>(d).layerConnects;
            // Calls Connect and not ConnectDriver, which is what invokes this hook and would come
            // back here without end.
            return static_cast<FakeDriver&>(d).Connect(parms);
        };
        m_StatementLayer.pfnCancelSQL = [](CDriverBase& d) { ++static_cast<FakeDriver&>(d).cancels; };
        m_StatementLayer.pfnExecuteDirect = [](CDriverBase& d, const wchar_t* sql) {
            static_cast<FakeDriver&>(d).statements.push_back(sql);
            return TRUE;
        };
    }
    int logons = 0;
    int layerConnects = 0;
    int cancels = 0;
    BOOL logonResult = TRUE;
    std::vector<KXString> statements;
};

class CollectingHandler : public CErrorHandler {
public:
    // Stores a copy, since the record may be a local of the reporter, as in Report below, and be
    // gone after the call.
    void HandleError(CError* e) override { records.push_back(*e); }
    std::vector<CError> records;
};

CError Record(eErrorLevel level, const wchar_t* number, const wchar_t* text)
{
    CError e;
    e.m_eErrorLevel = level;
    e.m_szErrorNumber = number;
    e.m_szErrorMessage = text;
    return e;
}

// googletest builds a new fixture for each test, so no ignore list, status or collected record
// carries over from one to the next.
class DriverErrors : public ::testing::Test {
protected:
    void SetUp() override { driver.AddHandler(&next); }
    void Report(eErrorLevel level, const wchar_t* number, const wchar_t* text)
    {
        CError e = Record(level, number, text);
        driver.HandleError(&e);
    }
    FakeDriver driver;
    CollectingHandler next;
};

TEST_F(DriverErrors, AnErrorIsRecordedAndPassedOn)
{
    Report(ERROR_LEVEL, L"942", L"table missing");
    EXPECT_TRUE(driver.IsErrorStatusSet());
    EXPECT_EQ(KXString(L"table missing"), driver.GetLastErrorMessage());
    EXPECT_EQ(942, driver.GetLastErrorNumber());
    ASSERT_EQ(1u, next.records.size());
    EXPECT_EQ(KXString(L"table missing"), next.records[0].m_szErrorMessage);

    driver.ResetErrorStatus();
    EXPECT_FALSE(driver.IsErrorStatusSet());
    EXPECT_TRUE(driver.GetLastErrorMessage().IsEmpty());
}

TEST_F(DriverErrors, InformationAndWarningsArePassedOnWithoutStatus)
{
    driver.HandleInfoMsg(L"note");
    driver.HandleWarningMsg(L"careful");
    EXPECT_FALSE(driver.IsErrorStatusSet());
    EXPECT_EQ(2u, next.records.size());
    // Unlike the two messages before it, a critical one does set the status.
    driver.HandleCriticalMsg(L"broken");
    EXPECT_TRUE(driver.IsErrorStatusSet());
}

TEST_F(DriverErrors, IgnoredNumbersAreDroppedUntilTheirLastRemoval)
{
    // Additions are counted, not merged: two adds and one removal leave one entry, so 942 is still
    // dropped. The next removal takes the last one away.
    driver.AddIgnoreError(942);
    driver.AddIgnoreError(942);     // e.g. the constructor and a job both list it
    driver.RemoveIgnoreError(942);
    Report(ERROR_LEVEL, L"942", L"dropped");
    EXPECT_FALSE(driver.IsErrorStatusSet());
    EXPECT_TRUE(next.records.empty());

    driver.RemoveIgnoreError(942);
    driver.RemoveIgnoreError(942);  // one more than added changes nothing
    Report(ERROR_LEVEL, L"942", L"kept");
    EXPECT_TRUE(driver.IsErrorStatusSet());
    EXPECT_EQ(1u, next.records.size());
}

TEST_F(DriverErrors, OnlyWholeNumbersMatchTheIgnoreList)
{
    // The text begins with the digits 42. A conversion that stopped at the first letter would read
    // 42 and wrongly drop this error.
    driver.AddIgnoreError(42);
    Report(ERROR_LEVEL, L"42P01", L"relation missing");
    EXPECT_TRUE(driver.IsErrorStatusSet());
    EXPECT_EQ(1u, next.records.size());
}

TEST_F(DriverErrors, StatusDiffersFromTheNoErrorValueWhateverTheNumber)
{
    // The value that means "no error" can be set, and a record's number may happen to equal it.
    // With 1 as that value and an error numbered "1", storing the number as the status would look
    // like success, so the status must become something else.
    struct Case {
        int noError;
        const wchar_t* number;
    } cases[] = {{0, L"0"}, {0, L"-1"}, {1, L"1"}, {1, L""}, {0, L"60"}};
    for (const Case& c : cases) {
        // Also clears the status left by the round before, which the next line relies on.
        driver.SetNoErrorStatus(c.noError);
        EXPECT_FALSE(driver.IsErrorStatusSet());
        Report(ERROR_LEVEL, c.number, L"failed");
        EXPECT_TRUE(driver.IsErrorStatusSet()) << c.noError << " " << KXString(c.number).ToUTF8();
        EXPECT_NE(c.noError, driver.m_nErrorStatus);
    }
}

TEST_F(DriverErrors, ListsAnswerForTheLastError)
{
    driver.AddDeadlockError(60);
    driver.AddReconnectError(3113);
    Report(ERROR_LEVEL, L"60", L"deadlock");
    EXPECT_TRUE(driver.DeadlockError());
    EXPECT_FALSE(driver.ReconnectError());
    // Replaces 60 as the last error, so the deadlock answer turns false again although 60 is still
    // on its list.
    Report(CRITICAL_LEVEL, L"3113", L"end of file on channel");
    EXPECT_FALSE(driver.DeadlockError());
    EXPECT_TRUE(driver.ReconnectError());
}

// A record's number counts (for the ignore list and the last error number)
// only when its whole text is an int.
TEST(DriverBase, ARecordsNumberIsReadOnlyFromAWholeInt)
{
    for (const kxtest::ErrorNumberCase& c : kxtest::kErrorNumberCases) {
        SCOPED_TRACE(KXString(c.text).ToUTF8());
        CError record = Record(ERROR_LEVEL, c.text, L"failed");
        FakeDriver reported;
        reported.HandleError(&record);
        // A text that is not wholly an int leaves the last error number at 0.
        EXPECT_EQ(reported.GetLastErrorNumber(), c.numbered ? c.number : 0);

        // A second driver, because the first already has its error status set.
        FakeDriver ignoring;
        CollectingHandler next;
        ignoring.AddHandler(&next);
        // Listed for rows of both kinds. Where the text is not a whole int, the error must get
        // through even though this number is being ignored.
        ignoring.AddIgnoreError(c.number);
        ignoring.HandleError(&record);
        EXPECT_EQ(next.records.empty(), c.numbered);
        EXPECT_EQ(ignoring.IsErrorStatusSet(), !c.numbered);
    }
}

TEST(DriverBase, SqlCallEightLogsOn)
{
    FakeDriver driver;
    EXPECT_TRUE(driver.SQLcall(CDriverBase::SQLCALL_LOGON));
    EXPECT_EQ(1, driver.logons);
    // Code 3 returns false without reaching logon, so the count stays at 1.
    EXPECT_FALSE(driver.SQLcall(3));
    EXPECT_EQ(1, driver.logons);
    // The result of logon is what the caller of SQLcall gets back.
    driver.logonResult = FALSE;
    EXPECT_FALSE(driver.SQLcall(8));
}

TEST(DriverBase, ConnectKeepsTestParametersOnly)
{
    FakeDriver driver;
    CKXObject notParameters;
    // An object of another class is refused before logon, and no pointer to it is kept.
    EXPECT_FALSE(driver.ConnectDriver(&notParameters));
    EXPECT_EQ(0, driver.logons);
    EXPECT_EQ(nullptr, driver.GetTestParms());

    CTestParms parms;
    EXPECT_TRUE(driver.ConnectDriver(&parms));
    EXPECT_EQ(1, driver.logons);
    // The driver keeps the caller's pointer and makes no copy, so the parameters must live as long
    // as the driver uses them.
    EXPECT_EQ(&parms, driver.GetTestParms());
}

TEST(DriverBase, TheCoreReachesTheStatementLayer)
{
    FakeDriver driver;
    driver.AddStatementLayer();
    CTestParms parms;
    // Runs from ConnectDriver through the hook to Connect and on to logon, which is why both
    // counts below are 1.
    EXPECT_TRUE(driver.ConnectDriver(&parms));
    EXPECT_EQ(1, driver.layerConnects);
    EXPECT_EQ(1, driver.logons);
    EXPECT_TRUE(driver.CancelQuery());
    EXPECT_EQ(1, driver.cancels);
    EXPECT_TRUE(driver.Commit());
    // Commit has no call of its own in the layer; it sends the text COMMIT through
    // pfnExecuteDirect.
    ASSERT_EQ(1u, driver.statements.size());
    EXPECT_EQ(KXString(L"COMMIT"), driver.statements[0]);

    // Without a statement layer: no false success, nothing to cancel.
    FakeDriver bare;
    EXPECT_FALSE(bare.Commit());
    EXPECT_TRUE(bare.CancelQuery());
    EXPECT_TRUE(bare.statements.empty());
}

TEST(DriverBase, NodesSpreadUsersOverTheCluster)
{
    CDriverBase driver;
    EXPECT_EQ(1, driver.GetNodeNumber());
    EXPECT_EQ(1, driver.GetMaxNodesNumber());

    COracleProfile profile;
    profile.SetEnableClustering(TRUE);
    profile.SetNodeCount(3);
    CTestParms parms;
    // Takes a copy of the profile, so clustering and the node count have to be set before this
    // call.
    parms.CopyProfile(&profile);
    driver.UpdateTestParms(&parms);
    EXPECT_EQ(3, driver.GetMaxNodesNumber());
    const int expected[] = {1, 2, 3, 1, 2};
    // User IDs start at 1 and go round the nodes: node = (user - 1) mod 3 + 1, so user 4 gives 3
    // mod 3 + 1 = 1. The driver sees each new ID without another UpdateTestParms, because it reads
    // the same parms object.
    for (int user = 1; user <= 5; ++user) {
        parms.SetUserID(user);
        EXPECT_EQ(expected[user - 1], driver.SetNode());
        EXPECT_EQ(expected[user - 1], driver.GetNodeNumber());
    }
}

TEST(DriverBase, StopEventEndsWaits)
{
    CDriverBase driver;
    ASSERT_NE(nullptr, driver.m_hStopEvent);
    // A timeout of 0 polls without waiting; the result is 0 when the event is set and something
    // else when it is not.
    EXPECT_NE(0, KXWaitForEvent(driver.m_hStopEvent, 0));
    driver.SignalStop();
    EXPECT_EQ(0, KXWaitForEvent(driver.m_hStopEvent, 0));
    // A wait does not use up the signal, so several waits can end on one stop; ClearStop is what
    // takes it back.
    EXPECT_EQ(0, KXWaitForEvent(driver.m_hStopEvent, 0));    // stays set
    driver.ClearStop();
    EXPECT_NE(0, KXWaitForEvent(driver.m_hStopEvent, 0));
}

TEST(DriverBase, TheStopKeepsItsFirstMomentUntilCleared)
{
    typedef std::chrono::steady_clock Clock;
    CDriverBase driver;
    // With no stop signalled the moment is the largest time point, so a comparison with the
    // present finds it still ahead.
    EXPECT_EQ(Clock::time_point::max(), driver.StopMoment());
    // Set three seconds back so that it cannot be mistaken for a time read from the clock during
    // the test.
    const Clock::time_point first = Clock::now() - std::chrono::seconds(3);
    driver.SignalStop(first);
    driver.SignalStop(Clock::now());        // a later pass of the cancel loop
    EXPECT_EQ(first, driver.StopMoment());
    driver.ClearStop();
    EXPECT_EQ(Clock::time_point::max(), driver.StopMoment());
    // Without an argument the driver takes the time itself. The steady clock never runs backwards,
    // so that moment cannot lie after the one read below.
    driver.SignalStop();
    EXPECT_LE(driver.StopMoment(), Clock::now());

    // Signalling a stop does not count by itself, even after the signals above; the number moves
    // with NoteEndedByStop.
    EXPECT_EQ(0, driver.EndedByStopCount());
    driver.NoteEndedByStop();
    driver.NoteEndedByStop();
    EXPECT_EQ(2, driver.EndedByStopCount());
}

TEST(DriverBase, DdlIsRecognisedByTheFirstWord)
{
    CDriverBase driver;
    // Leading blanks are skipped and case is ignored.
    EXPECT_TRUE(driver.IsDDL(L"  create table t (a int)"));
    EXPECT_TRUE(driver.IsDDL(L"DROP INDEX i"));
    EXPECT_TRUE(driver.IsDDL(L"TRUNCATE TABLE t"));
    // CREATE counts as the first word but not inside a literal further on, and it must be the
    // whole word, which rules out CREATED.
    EXPECT_FALSE(driver.IsDDL(L"SELECT 'CREATE' FROM dual"));
    EXPECT_FALSE(driver.IsDDL(L"CREATED"));
    EXPECT_FALSE(driver.IsDDL(L""));
}

TEST(Profiles, SettingsFillTheProfileAndRejectBadValues)
{
    CPostgreSQLProfile pg;
    EXPECT_TRUE(pg.SetSetting(L"server", L"db1"));
    // Keys match in any case, and blanks around the number are removed: the port reads back as
    // 5433.
    EXPECT_TRUE(pg.SetSetting(L"PORT", L" 5433 "));
    EXPECT_TRUE(pg.SetSetting(L"Database", L"bench"));
    EXPECT_TRUE(pg.SetSetting(L"USER", L"u"));
    EXPECT_TRUE(pg.SetSetting(L"PASSWORD", L"p w'd"));
    EXPECT_TRUE(pg.SetSetting(L"INFINITECONNECTIONTIMEOUT", L"1"));
    // A refused value changes nothing: the port is still 5433 below, and the reconnect attempts
    // stay at 0.
    EXPECT_FALSE(pg.SetSetting(L"PORT", L"54x"));
    EXPECT_FALSE(pg.SetSetting(L"RECONNECTATTEMPTS", L""));
    EXPECT_FALSE(pg.SetSetting(L"ENABLECLUSTERING", L"2"));
    EXPECT_FALSE(pg.SetSetting(L"NOSUCHKEY", L"1"));
    EXPECT_EQ(KXString(L"db1"), pg.GetServerName());
    EXPECT_EQ(KXString(L"5433"), pg.GetPort());
    // The server is text 1, under either name.
    EXPECT_TRUE(pg.SetSetting(L"TEXT1", L"db2"));
    EXPECT_EQ(KXString(L"db2"), pg.GetServerName());
    EXPECT_EQ(KXString(L"bench"), pg.GetDefaultDatabase());
    // The blank and the quote come back untouched; the profile stores the password without quoting
    // it.
    EXPECT_EQ(KXString(L"p w'd"), pg.GetPassword());
    EXPECT_TRUE(pg.GetInfiniteConnectionTimeout());
    EXPECT_EQ(0, pg.GetReconnectAttempts());
    EXPECT_EQ(21, pg.GetDriverID());

    CMySQLProfile my;
    EXPECT_TRUE(my.SetSetting(L"port", L"3307"));
    // The port is an int here, while the PostgreSQL profile above returns it as text.
    EXPECT_EQ(3307, my.GetPort());
    EXPECT_EQ(20, my.GetDriverID());

    COracleProfile ora;
    EXPECT_TRUE(ora.SetSetting(L"ALIAS", L"ORCL"));
    EXPECT_TRUE(ora.SetSetting(L"CONNECTAS", L"1"));
    EXPECT_EQ(KXString(L"ORCL"), ora.GetText1());
    EXPECT_EQ(eSysDBA, ora.GetConnectAs());
    EXPECT_EQ(9, ora.GetDriverID());
}

TEST(Profiles, TestParametersKeepTheirOwnCopy)
{
    COracleProfile profile;
    profile.SetPassword(L"secret");
    profile.SetHost(L"h1");
    CTestParms parms;
    parms.CopyProfile(&profile);
    // Changed after the copy was taken; the held profile must still say h1.
    profile.SetHost(L"h2");

    // wxDynamicCast gives null for another class, so this also shows that the copy is a full
    // COracleProfile and not just its base part.
    COracleProfile* held = wxDynamicCast(parms.GetProfile(), COracleProfile);
    ASSERT_NE(nullptr, held);
    EXPECT_NE(&profile, held);
    EXPECT_EQ(KXString(L"h1"), held->GetHost());
    EXPECT_EQ(KXString(L"secret"), held->GetPassword());

    // The copy constructor duplicates the profile too. If both shared one pointer, clearing it in
    // parms below would leave the copy pointing at a deleted object.
    CTestParms copy(parms);
    ASSERT_NE(nullptr, copy.GetProfile());
    EXPECT_NE(parms.GetProfile(), copy.GetProfile());
    parms.CopyProfile(nullptr);
    EXPECT_EQ(nullptr, parms.GetProfile());
    EXPECT_NE(nullptr, wxDynamicCast(copy.GetProfile(), COracleProfile));
}

}  // namespace
