// The checked cast of a job's driver: the right class passes, any other
// fails the cast with one clear error on the driver's chain.
#include "FakeDatabaseDriver.h"
#include "KXC_DriverCast.h"
#include "KXProfile.h"
#include "KXTestParms.h"

#include <gtest/gtest.h>

namespace {

// Copies each error it is handed, so the tests can inspect the records after the driver's call has
// returned.
class Recorder : public CErrorHandler {
public:
    void HandleError(CError* pError) override { m_Records.push_back(*pError); }
    std::vector<CError> m_Records;
};

// A driver class the fake is not.
class OtherDriver : public kxtest::FakeDatabaseDriver {};

// A driver without the statement contract.
class BareDriver : public CDriverBase {};

// A job wired to the given driver, with a recorder on that driver's handler chain. A null driver
// is allowed; the recorder is then attached to nothing and stays empty.
struct Job {
    explicit Job(CDriverBase* driver)
    {
        // The expected messages below quote this name, so the two must change together.
        xact.m_szXactName = L"Refresh C_Warehouse Table";
        xact.m_pDriver = driver;
        if (driver)
            driver->AddHandler(&errors);
    }
    CXact xact;
    Recorder errors;
};

}  // namespace

TEST(DriverCast, TheDriversOwnClassPasses)
{
    kxtest::FakeDatabaseDriver driver;
    Job job(&driver);
    EXPECT_EQ(KXC_CheckedDriverCast<kxtest::FakeDatabaseDriver>(job.xact, KX_DRIVER_MYSQL), &driver);
    // The fake passes although the number names MySQL: the object's class decides the cast, and a
    // base class of the driver is accepted as well.
    EXPECT_EQ(KXC_CheckedDriverCast<CDatabaseDriver>(job.xact, KX_DRIVER_MYSQL), &driver);
    EXPECT_EQ(KXC_DatabaseDriver(job.xact), &driver);
    EXPECT_TRUE(job.errors.m_Records.empty());
}

TEST(DriverCast, AnotherDriverFailsWithOneClearError)
{
    // This profile is what makes the first message end with driver number 21; the cases without it
    // expect no word about the connection's driver.
    CPostgreSQLProfile profile;
    CTestParms parms;
    parms.CopyProfile(&profile);
    const struct {
        int id;
        bool withProfile;
        const wchar_t* message;
    } cases[] = {
        {KX_DRIVER_MYSQL, true,
         L"The job 'Refresh C_Warehouse Table' needs the MySQL driver (driver number 20); its connection uses "
         L"driver number 21."},
        {KX_DRIVER_ORACLE, false, L"The job 'Refresh C_Warehouse Table' needs the Oracle driver (driver number 9)."},
        {99, false, L"The job 'Refresh C_Warehouse Table' needs driver number 99."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new driver and job for each case keep the record count at exactly one.
        kxtest::FakeDatabaseDriver driver;
        if (c.withProfile)
            driver.UpdateTestParms(&parms);
        Job job(&driver);
        // OtherDriver derives from the fake, not the reverse, so a plain fake cannot be cast to
        // it.
        EXPECT_EQ(KXC_CheckedDriverCast<OtherDriver>(job.xact, c.id), nullptr);
        ASSERT_EQ(job.errors.m_Records.size(), 1u);
        EXPECT_EQ(job.errors.m_Records[0].m_eErrorLevel, ERROR_LEVEL);
        EXPECT_EQ(job.errors.m_Records[0].m_szErrorMessage, c.message);
        EXPECT_EQ(job.errors.m_Records[0].m_bAlwaysDisplay, FALSE);
    }
}

TEST(DriverCast, NoDriverOrNoStatementContract)
{
    // With no driver there is no chain to record on, so only the null results are checked.
    Job none(nullptr);
    EXPECT_EQ(KXC_CheckedDriverCast<kxtest::FakeDatabaseDriver>(none.xact, KX_DRIVER_POSTGRESQL), nullptr);
    EXPECT_EQ(KXC_DatabaseDriver(none.xact), nullptr);

    BareDriver bare;
    Job job(&bare);
    // BareDriver comes straight from CDriverBase, so it is a driver but no CDatabaseDriver.
    EXPECT_EQ(KXC_DatabaseDriver(job.xact), nullptr);
    ASSERT_EQ(job.errors.m_Records.size(), 1u);
    EXPECT_EQ(job.errors.m_Records[0].m_szErrorMessage, L"The job 'Refresh C_Warehouse Table' needs a database driver.");
}
