/*
 * Pins down what a driver gets from its base class and from the helpers around it, using a fake
 * driver in place of a real database. The tests cover the registry of prepared statements, the
 * results of operations a driver leaves alone, the class records used to create jobs by name, the
 * masking of passwords, and the reading of error numbers. Each test builds its own drivers and
 * profiles, so no state passes from one to the next. Where two code paths must agree, both are fed
 * the same record and their results are compared with each other.
 */
#include "DBCoreTestUtil.h"

#include "ErrorNumberCases.h"
#include "KXDriverSupport.h"
#include "KXLibrary.h"
#include "KXSecretMask.h"

// The registry finds a record by its exact name. Saving under a name already present overwrites
// the fields of the existing record, so a pointer obtained earlier stays usable and shows the new
// data. An empty name is refused on saving, and looking up an empty or null name gives null.
TEST(DriverContract, RegistrySavesUpdatesAndRemovesByName)
{
    kxtest::FakeDatabaseDriver driver;
    CBindParameterArray first, second;

    EXPECT_FALSE(driver.SaveStatement(L"", 7, &first));
    EXPECT_EQ(driver.GetStatement(L""), nullptr);
    EXPECT_EQ(driver.GetStatement(nullptr), nullptr);

    ASSERT_TRUE(driver.SaveStatement(L"q", 7, &first));
    CPreparedStatementInfo* record = driver.GetStatement(L"q");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(driver.SaveStatement(L"q", 8, &second));
    EXPECT_EQ(driver.GetStatement(L"q"), record) << "the record is updated in place";
    EXPECT_EQ(record->m_nStatementData, 8);
    EXPECT_EQ(record->m_pBindParameters, &second);
    EXPECT_EQ(driver.GetStatement(L"Q"), nullptr) << "names compare exactly";

    // Removing an unknown or a null name must change nothing, which is why the count is still 1
    // before the real removal.
    driver.RemoveStatement(L"never saved");
    driver.RemoveStatement(nullptr);
    EXPECT_EQ(driver.m_PreparedStatementsMap.GetCount(), 1);
    driver.RemoveStatement(L"q");
    EXPECT_EQ(driver.GetStatement(L"q"), nullptr);
    EXPECT_TRUE(driver.m_PreparedStatementsMap.IsEmpty());
    EXPECT_TRUE(driver.m_Journal.empty()) << "the registry frees no statement";
}

TEST(DriverContract, DefaultsOfOperationsADriverNeedNotOverride)
{
    kxtest::FakeDatabaseDriver driver;
    BOOL ok = FALSE;
    EXPECT_TRUE(driver.SQLSyntaxCheck(&ok).IsEmpty());
    EXPECT_TRUE(ok);
    // The two values start out different and nonzero, so a probe that wrote to either of them
    // before failing would be noticed.
    float read = 1.5f, write = 2.5f;
    EXPECT_EQ(driver.PerformanceProbe(read, write), static_cast<HRESULT>(0x80004001L));
    EXPECT_EQ(read, 1.5f);
    EXPECT_EQ(write, 2.5f);
    EXPECT_TRUE(driver.ExecuteNonQuery());
    EXPECT_TRUE(driver.GetNewResultSet());
    EXPECT_FALSE(driver.GetLoadLOBData());
    EXPECT_EQ(driver.GetColumnInfo().GetCount(), 0) << "the base keeps no column information";
}

TEST(DriverContract, ClassRecordsOfTheLibrary)
{
    const wxClassInfo* driver = wxClassInfo::FindClass(L"CDatabaseDriver");
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(driver->IsDynamic()) << "the driver base cannot be created by name";
    EXPECT_STREQ(driver->GetBaseClassName1(), L"CDriverBase");

    const struct {
        const wchar_t* name;
        const wchar_t* base;
    } records[] = {
        {L"CBindParameter", L"CKXObject"},       {L"CBindParameterArray", L"CZRVObArray"},
        {L"CSQLXact", L"CXact"},                 {L"CSQLStatementXact", L"CXact"},
        {L"CPrepareSQLXact", L"CXact"},          {L"CExecutePreparedSQLXact", L"CXact"},
        {L"CSQLFileXact", L"CUserXact"},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        const wxClassInfo* info = wxClassInfo::FindClass(r.name);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->GetBaseClassName1(), r.base);
        // The new object must report the very record found by name, which ties the name, the
        // record and the constructor together. The caller owns the object and deletes it.
        wxObject* created = wxCreateDynamicObject(r.name);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->GetClassInfo(), info);
        delete created;
    }
}

TEST(DriverContract, LibraryLoadsByItsBaseName)
{
    CKXLibrary library(L"KXDBCore");
    EXPECT_TRUE(library.IsLoaded()) << W(KXGetLibraryError());
}

TEST(SecretMask, ProfilePasswordsAreMaskedWherever)
{
    CPostgreSQLProfile pg;
    ASSERT_TRUE(pg.SetSetting(L"TEXT4", L"pw"));
    EXPECT_EQ(W(KXMaskSecret(L"a pw b pw", KXGetProfileSecrets(&pg))), L"a ******** b ********");

    // Both of the Oracle profile's passwords; one within the other goes whole.
    COracleProfile oracle;
    // The shorter password is the start of the longer one. Masking "tiger" first would turn
    // "tigertiger2" into two masks followed by a stray 2, so the longer match has to win.
    ASSERT_TRUE(oracle.SetSetting(L"PASSWORD", L"tiger"));
    ASSERT_TRUE(oracle.SetSetting(L"STATSPACKPASSWORD", L"tigertiger2"));
    EXPECT_EQ(W(KXMaskSecret(L"tiger tigertiger2", KXGetProfileSecrets(&oracle))), L"******** ********");

    // The profile's type decides whether text 3 counts as a secret: it does for type 11 and does
    // not for type 1.
    CProfile odbc(11);
    odbc.SetText(3, L"odbcpw");
    EXPECT_EQ(KXGetProfileSecrets(&odbc), std::vector<KXString>{L"odbcpw"});
    CProfile other(1);
    other.SetText(3, L"notasecret");
    EXPECT_TRUE(KXGetProfileSecrets(&other).empty());
    // An empty secret must be skipped, as an empty string matches at every position. A null driver
    // likewise leaves the text as it is.
    EXPECT_EQ(W(KXMaskSecret(L"text", {KXString()})), L"text");
    EXPECT_EQ(W(KXMaskDriverSecret(L"pw", nullptr)), L"pw");
}

// A failure a driver keeps without reporting it (a statement the stop ended)
// leaves the status a reported failure would.
TEST(DriverContract, AKeptFailureSetsTheStatusAReportedOneWould)
{
    // The table gives no expected status, because the two paths are compared with each other. The
    // numbers include blanks, a sign, the smallest int and one more than the largest. In the case
    // "1" the number equals the configured no-error status, and the driver must still count as
    // failed.
    const struct {
        const wchar_t* number;
        int noErrorStatus;
    } cases[] = {{L"57014", 0}, {L"42P01", 0},       {L" 7 ", 0},        {L"", 0},   {L"-1", 0},
                 {L"1", 1},     {L"-2147483648", 0}, {L"2147483648", 0}, {L"+5", 0}, {L"0", 0}};
    for (const auto& c : cases) {
        kxtest::FakeDatabaseDriver reported, kept;
        for (CDriverBase* driver : {static_cast<CDriverBase*>(&reported), static_cast<CDriverBase*>(&kept)})
            driver->SetNoErrorStatus(c.noErrorStatus);
        CError error = kxdriver::ErrorRecord(ERROR_LEVEL, c.number, L"context", L"text");
        reported.HandleError(&error);
        kxdriver::KeepErrorStatus(kept, error);
        EXPECT_EQ(kept.m_nErrorStatus, reported.m_nErrorStatus) << c.number;
        EXPECT_EQ(kept.m_nLastErrorNumber, reported.m_nLastErrorNumber) << c.number;
        EXPECT_EQ(kept.m_szLastErrorMessage, reported.m_szLastErrorMessage) << c.number;
        EXPECT_TRUE(kept.IsErrorStatusSet()) << c.number;
    }
}

// The drivers' reading of a record's number.
TEST(DriverContract, ARecordsNumberIsReadOnlyFromAWholeInt)
{
    for (const kxtest::ErrorNumberCase& c : kxtest::kErrorNumberCases) {
        CError error;
        error.m_szErrorNumber = c.text;
        // The start value shows that the output is left untouched when the text is not a number
        // that fits.
        int number = 12345;
        EXPECT_EQ(kxdriver::ErrorNumberOf(error, number), c.numbered) << error.m_szErrorNumber.ToUTF8();
        EXPECT_EQ(number, c.numbered ? c.number : 12345) << error.m_szErrorNumber.ToUTF8();
    }
}
