// The driver-contract cases of CancelSQL (see DriverContract.h): a request
// from another thread stops a statement that waits for a lock another
// session holds, and one that comes while nothing runs changes nothing.
// Include it with DriverContractSuite.h.
#pragma once

#include "DriverContractSuite.h"
#include "DriverWaits.h"

TEST_P(DriverContract, CancelSQLFromAnotherThreadStopsAStatementWaitingForALock)
{
    const auto& ctx = GetParam();
    const KXString table = ItemsTable();
    KXString sql;
    sql.Format(L"INSERT INTO %s (ID, NAME, AMOUNT) VALUES (1, 'one', 1)", table);
    ASSERT_TRUE(kxtest::RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();

    // A request while nothing runs is no failure of the next statement.
    driver->CancelSQL();
    sql.Format(L"UPDATE %s SET AMOUNT = 2 WHERE ID = 1", table);
    EXPECT_TRUE(kxtest::RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
    EXPECT_FALSE(driver->SQLCancelled());

    // Another session holds the row.
    kxtest::DriverConnection holder = ctx.connect(), watcher = ctx.connect();
    ASSERT_TRUE(holder.driver && watcher.driver);
    ASSERT_TRUE(kxtest::RunSQL(holder.driver.get(), L"BEGIN"));
    sql.Format(L"UPDATE %s SET AMOUNT = 3 WHERE ID = 1", table);
    ASSERT_TRUE(kxtest::RunSQL(holder.driver.get(), sql)) << holder.driver->ErrorMessage().ToUTF8();

    KXString waiting;
    waiting.Format(ctx.lockWaitSQL, kxtest::FirstValue(driver, ctx.sessionIdSQL));
    std::atomic<bool> ended(false);
    BOOL executed = TRUE, cancelled = FALSE;
    int error = 0;
    std::thread blocked([&] {
        KXString update;
        update.Format(L"UPDATE %s SET AMOUNT = 4 WHERE ID = 1", table);
        driver->SetSQL(update, nullptr);
        executed = driver->ExecuteSQL(FALSE);
        cancelled = driver->SQLCancelled();
        error = driver->SQLErrored() ? driver->GetLastErrorNumber() : 0;
        driver->CloseSQL();
        ended = true;
    });
    const bool waited =
        kxtest::Eventually([&] { return kxtest::FirstValue(watcher.driver.get(), waiting) == L"1"; }, 30000);
    if (waited)
        driver->CancelSQL();
    // Ended while the lock was still held: by the request, not by the lock.
    const bool stopped = waited && kxtest::Eventually([&] { return ended.load(); }, 60000);
    EXPECT_TRUE(kxtest::RunSQL(holder.driver.get(), L"ROLLBACK"));
    blocked.join();
    ASSERT_TRUE(waited) << "the statement never waited for the lock";
    EXPECT_TRUE(stopped) << "the statement was not stopped";
    EXPECT_FALSE(executed);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(error, ctx.cancelledErrorNumber);
    // A cancel without the run's stop is not one the stop made.
    EXPECT_EQ(driver->EndedByStopCount(), 0);

    // The connection goes on.
    sql.Format(L"UPDATE %s SET AMOUNT = 5 WHERE ID = 1", table);
    EXPECT_TRUE(kxtest::RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
    EXPECT_FALSE(driver->SQLCancelled());
    sql.Format(L"SELECT AMOUNT FROM %s WHERE ID = 1", table);
    EXPECT_EQ(kxtest::FirstValue(driver, sql).ToUTF8().substr(0, 1), "5");
}
