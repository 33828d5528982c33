/*
 * Checks the SQL that the driver's table and backup operations send, and how they treat server
 * errors. Replies are scripted per statement through `si::On` or `si::OnMatch`, the driver call
 * runs, and the journal of executed statements, the returned BOOL and the collected error messages
 * are compared with what is expected. The first test walks a table of successful and no-op calls,
 * while the other two script ORA errors. Each test connects first and ends by requiring that no
 * statement handle is still live or, in the first, that no error was recorded.
 */
#include "OracleTestUtil.h"

#include <functional>

namespace {

// Serves both as the scripted trigger and as the expected text, so it must equal the driver's
// query character for character. The name is in upper case because the lookup folds it: c_stock is
// searched as C_STOCK.
const char kExistsStock[] = "SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = 'C_STOCK'";

}  // namespace

TEST_F(OracleTest, TableAndBackupOperationsRunTheirStatements)
{
    ConnectQuietly();
    using Op = std::function<BOOL(COracle8Driver&)>;
    // `executed` lists the exact statements in order. Only the existence queries fold case; the
    // DDL keeps the caller's spelling, so dropping the backup of c_stock sends DROP TABLE
    // c_stock_BAK.
    const struct {
        const char* name;
        bool stockExists;
        Op op;
        BOOL result;
        std::vector<std::string> executed;
    } cases[] = {
        {"exists, lower case", true, [](COracle8Driver& d) { return d.TableExist(L"c_stock"); }, TRUE, {kExistsStock}},
        {"missing", false, [](COracle8Driver& d) { return d.TableExist(L"c_stock"); }, FALSE, {kExistsStock}},
        {"quote in a name", false, [](COracle8Driver& d) { return d.TableExist(L"o'x"); }, FALSE,
         {"SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = 'O''X'"}},
        {"backup exists", false, [](COracle8Driver& d) { return d.TableBackupExist(L"c_stock"); }, FALSE,
         {"SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = 'C_STOCK_BAK'"}},
        {"empty backup of itself", false, [](COracle8Driver& d) { return d.CreateBackupTable(L"C_Stock", L""); }, TRUE,
         {"CREATE TABLE C_Stock_BAK as SELECT * from C_Stock WHERE 1 = 2"}},
        {"empty backup of another", false,
         [](COracle8Driver& d) { return d.CreateBackupTable(L"C_Stock", L"C_Stock_1"); }, TRUE,
         {"CREATE TABLE C_Stock_BAK as SELECT * from C_Stock_1 WHERE 1 = 2"}},
        {"table from backup", false, [](COracle8Driver& d) { return d.CreateTableFromBackup(L"C_Stock"); }, TRUE,
         {"DROP TABLE C_Stock", "CREATE TABLE C_Stock AS SELECT * from C_Stock_BAK"}},
        {"drop backup", false, [](COracle8Driver& d) { return d.DropTableBackup(L"c_stock"); }, TRUE,
         {"DROP TABLE c_stock_BAK"}},
        {"drop", false, [](COracle8Driver& d) { return d.DropTable(L"C_Stock"); }, TRUE, {"DROP TABLE C_Stock"}},
        {"to backup", false, [](COracle8Driver& d) { return d.ChangeTableName(L"C_Stock", TRUE); }, TRUE,
         {"alter TABLE C_Stock rename to C_Stock_BAK"}},
        {"back from backup", false, [](COracle8Driver& d) { return d.ChangeTableName(L"C_Stock", FALSE); }, TRUE,
         {kExistsStock, "alter TABLE C_Stock_BAK rename to C_Stock"}},
        {"back, table already there", true, [](COracle8Driver& d) { return d.ChangeTableName(L"C_Stock", FALSE); },
         TRUE, {kExistsStock}},
        {"empty names", false,
         [](COracle8Driver& d) {
             // The empty name counts as success for DropTable and ChangeTableName but as failure
             // for the other five calls. The chain gives TRUE only if all seven agree, and the
             // empty list demands that none sends SQL.
             return d.DropTable(L"") && d.ChangeTableName(L"", TRUE) && !d.DropTableBackup(L"") &&
                    !d.CreateBackupTable(L"", L"x") && !d.CreateTableFromBackup(L"") && !d.TableExist(L"") &&
                    !d.TableBackupExist(L"");
         },
         TRUE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row left from the first case would make the second, which expects the same query to
        // find nothing, fail.
        si::Reset();
        if (c.stockExists)
            si::On(kExistsStock).Rows({{1}});
        EXPECT_EQ(c.op(*driver), c.result);
        EXPECT_EQ(Executed(), c.executed);
        for (const si::Call& call : si::Journal(si::CallKind::Execute)) {
            // Tests only the start of the text, so CREATE TABLE ... as SELECT still counts as DDL
            // and must run in commit-on-success mode.
            if (call.sql.rfind("SELECT", 0) != 0) {
                EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS)) << call.sql;
            }
        }
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

TEST_F(OracleTest, DropsIgnoreMissingObjectsOnlyWhileTheyRun)
{
    ConnectQuietly();
    si::On("DROP TABLE gone").Error(942, "table or view does not exist");
    si::On("DROP TABLE gone_BAK").Error(4043, "object does not exist");
    si::On("DROP TABLE busy").Error(54, "resource busy and acquire with NOWAIT specified");
    si::On("SELECT * FROM gone").Error(942, "table or view does not exist");

    // The current statement stays as it was while DropTable runs its own.
    driver->SetSQL(L"SELECT a FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    OCIStmt* current = driver->m_pStmt;
    // Suppressing the report does not turn the failure into success: the call still returns FALSE.
    EXPECT_FALSE(driver->DropTable(L"gone"));
    EXPECT_EQ(driver->m_pStmt, current);
    EXPECT_EQ(U8(driver->GetSQL()), "SELECT a FROM t");
    driver->CloseSQL();

    EXPECT_FALSE(driver->DropTableBackup(L"gone"));
    EXPECT_TRUE(errors.records.empty()) << "missing objects are not reported";
    // Both codes must be reported again once the drops return, even though those drops failed.
    EXPECT_FALSE(driver->IsIgnoreError(942));
    EXPECT_FALSE(driver->IsIgnoreError(4043));

    EXPECT_FALSE(driver->DropTable(L"busy"));
    // The same ORA-00942 that the drop kept quiet is reported when an ordinary query raises it.
    EXPECT_EQ(Query(L"SELECT * FROM gone").size(), 0u);
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{
                                     "ORA-00054: resource busy and acquire with NOWAIT specified",
                                     "Unable to execute statement in ExecuteSQL().\r\nORA-00942: table or view does "
                                     "not exist"}));
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(OracleTest, AFailedBackupStatementFails)
{
    ConnectQuietly();
    // The pattern is anchored to the start and leaves out the source table, so it matches whatever
    // follows the backup name.
    si::OnMatch("^CREATE TABLE C_Stock_BAK").Error(955, "name is already used by an existing object");
    EXPECT_FALSE(driver->CreateBackupTable(L"C_Stock", L""));
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Unable to execute statement in ExecuteSQL().\r\nORA-00955: "
                                                          "name is already used by an existing object"});
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}
