// Schema, procedure and refresh jobs on the scripted client: the statements
// they send, with which commit, and what their failures report.
#include "TPCCOraTestSupport.h"

#include <cmath>

namespace {

using tpccora::PluginTest;

// Adds a bare run of a job to the shared fixture, which supplies the driver, the benchmark and the
// recorded errors.
class TPCCOraSchema : public PluginTest {
protected:
    // Runs the job once; its result.
    BOOL Run(int id)
    {
        // Driver and benchmark must be set before Execute. No other phase of a job's cycle is run
        // here, so what a test sees in the journal comes from Execute alone.
        CXact& job = Job(id);
        job.SetDriver(driver.get());
        job.SetBenchmark(benchmark.get());
        return job.Execute();
    }
};

// The expected text is compared character by character, so its tabs and double blanks matter. The
// procedure itself loops: a good pass commits and exits, while a serialization failure, a deadlock
// or a too old snapshot rolls back and tries again, until the tenth such failure is raised to the
// caller.
const char kStockLevel[] =
    "CREATE PROCEDURE C_SP_Stock_Level ( \tware_id\t\t\tNUMBER, \tdist_id\t\t\tNUMBER, \tthreshold\t\tNUMBER, "
    "\tlow_stock\t\tOUT NUMBER ) IS not_serializable\tEXCEPTION; PRAGMA EXCEPTION_INIT(not_serializable,-8177); "
    "deadlock\t\t\tEXCEPTION; PRAGMA EXCEPTION_INIT(deadlock,-60); snapshot_too_old\tEXCEPTION; "
    "PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); tries\t\t\t\tPLS_INTEGER := 0; BEGIN LOOP BEGIN "
    "\tSELECT COUNT(DISTINCT s_i_id) INTO low_stock \tFROM C_Order_Line, C_Stock, C_District \tWHERE d_id = dist_id "
    "\tAND d_w_id = ware_id \tAND d_id = ol_d_id \tAND d_w_id = ol_w_id \tAND ol_i_id = s_i_id \tAND ol_w_id = s_w_id "
    "\tAND s_quantity < threshold \tAND ol_o_id BETWEEN (d_next_o_id-20) AND (d_next_o_id-1); \tCOMMIT; \tEXIT; "
    "\tEXCEPTION \t\tWHEN not_serializable OR deadlock OR snapshot_too_old THEN \t\t\tROLLBACK; "
    "\t\t\ttries := tries +1; \t\t\tIF tries >= 10 THEN RAISE; END IF; \tEND; END LOOP; END; ";

// The text the job sends.
std::string Sent(PluginTest& test, int id)
{
    (void)test;
    // Expects exactly one execute since the last si::Reset, so a test that runs several jobs must
    // reset between them. With an empty journal it returns an empty string, and the caller's
    // comparison fails instead of back() being called on an empty vector.
    const auto calls = si::Journal(si::CallKind::Execute);
    EXPECT_EQ(calls.size(), 1u) << id;
    return calls.empty() ? std::string() : calls.back().sql;
}

TEST_F(TPCCOraSchema, ProcedureTextsAreSentWithCommit)
{
    ASSERT_TRUE(Run(208));
    const si::Call call = Executes().back();
    EXPECT_EQ(call.sql, kStockLevel);
    // The commit travels with the execute itself, so these jobs need no separate commit call. The
    // cast matches the type of the recorded mode.
    EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ(call.iters, 1u);

    // Every procedure is created once, and each gives up after ten passes.
    for (int id : {201, 203, 204, 205, 206, 207}) {
        // Clears the journal of the previous job; otherwise Sent would count two executes.
        si::Reset();
        ASSERT_TRUE(Run(id)) << id;
        const std::string text = Sent(*this, id);
        EXPECT_EQ(text.find("CREATE PROCEDURE C_SP_"), 0u) << id;
        EXPECT_NE(text.find("\t\t\tROLLBACK; "), std::string::npos) << id;
        EXPECT_NE(text.find("\t\t\tIF tries >= 10 THEN RAISE; END IF; \tEND; END LOOP; "), std::string::npos) << id;
        // Compares the last five characters, so a text cut off at its end is noticed. The text
        // must hold at least five characters, or the subtraction wraps round.
        EXPECT_EQ(text.substr(text.size() - 5), "END; ") << id;
    }
}

TEST_F(TPCCOraSchema, ByNameProceduresPickAmongTheNamedCustomersOnly)
{
    ASSERT_TRUE(Run(204));
    const std::string payment = Sent(*this, 204);
    EXPECT_EQ(payment.find("CREATE PROCEDURE C_SP_Payment_Name ( \tware_id"), 0u);
    const size_t cursor =
        payment.find("PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); tries\t\t\t\tPLS_INTEGER := 0; CURSOR c_cur IS "
                     "\tSELECT rowid \tFROM C_Customer \tWHERE c_d_id = cust_d_id \tAND c_w_id = cust_w_id \tAND "
                     "c_last = cust_last \tORDER BY c_w_id, c_d_id, c_last, c_first; BEGIN ");
    // The procedure reads the matching rowids in order of first name and takes the middle one:
    // with three customers, (3+1)/2 picks row 2. The check for zero customers has to come before
    // the pick, because there is no row to take then.
    const size_t pick = payment.find("\tEND LOOP; \tIF c_num = 0 THEN RAISE NO_DATA_FOUND; END IF; "
                                     "\tcust_rowid := row_id((c_num+1)/2); \tSELECT c_id, c_first");
    EXPECT_NE(cursor, std::string::npos);
    EXPECT_NE(pick, std::string::npos);
    // The order is checked after both finds, because npos is the largest value and a missing pick
    // would otherwise pass as standing behind the cursor.
    EXPECT_LT(cursor, pick);
    // The read by number is gone; the payment part is that of the procedure by number.
    EXPECT_EQ(payment.find("\tSELECT rowid, c_first"), std::string::npos);
    EXPECT_NE(payment.find("\t\t\tretry := retry +1; \t\t\ttries := tries +1; "), std::string::npos);

    si::Reset();
    ASSERT_TRUE(Run(206));
    const std::string status = Sent(*this, 206);
    EXPECT_EQ(status.find("CREATE PROCEDURE C_SP_Order_Status_Name ( \tware_id"), 0u);
    // The customer cursor has to be declared before mo_cur, in the declaration part that follows
    // the shared exceptions and the try counter.
    EXPECT_NE(status.find("PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); tries\t\t\t\tPLS_INTEGER := 0; CURSOR c_cur "
                          "IS \tSELECT rowid \tFROM "
                          "C_Customer \tWHERE c_d_id = dist_id \tAND c_w_id = ware_id \tAND c_last = cust_last \tORDER "
                          "BY c_w_id, c_d_id, c_last, c_first; CURSOR mo_cur IS "),
              std::string::npos);
    EXPECT_NE(status.find("\tIF c_num = 0 THEN RAISE NO_DATA_FOUND; END IF; \tcust_rowid := row_id((c_num+1)/2); "
                          "\tSELECT c_id, c_balance, c_first, c_middle, c_last \tINTO cust_id"),
              std::string::npos);
}

TEST_F(TPCCOraSchema, DeliveryProcedureCountsTriesPerDistrict)
{
    ASSERT_TRUE(Run(207));
    const std::string text = Sent(*this, 207);
    // The counter is set to 0 inside the loop over districts, so a district gets its own ten
    // tries. Reset before the loop instead, the ten tries would be shared by ten districts.
    EXPECT_NE(text.find("FOR i IN 1 .. 10 LOOP \tdist_id := i; \ttries := 0; \tLOOP BEGIN "), std::string::npos);
}

TEST_F(TPCCOraSchema, ProcedureJobFailures)
{
    // Oracle creates a procedure that does not compile and answers with information rather than an
    // error. The job must count that as a failure, with one message.
    si::OnMatch("^CREATE PROCEDURE").Info(24344, "success with compilation error");
    EXPECT_FALSE(Run(201));
    EXPECT_EQ(Messages(ERROR_LEVEL).size(), 1u);
    // Removes the message of the first half, so that the check for no messages below speaks of the
    // drop alone.
    errors.records.clear();

    si::Reset();
    // Dropping a procedure that does not exist makes the job fail without a message.
    si::OnMatch("^DROP PROCEDURE").Error(4043, "object does not exist");
    EXPECT_FALSE(Run(601));
    EXPECT_EQ(Sent(*this, 601), "DROP PROCEDURE C_SP_New_Order ");
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    // The driver is shared with later jobs, so error numbers ignored for the drop must not stay
    // ignored once the job is done.
    EXPECT_FALSE(driver->IsIgnoreError(4043));
    EXPECT_FALSE(driver->IsIgnoreError(942));
}

TEST_F(TPCCOraSchema, PlaceholdersWarnOncePerJob)
{
    // Three rounds over two jobs make six successful runs but two warnings: a job remembers that
    // it has warned.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(Run(202));
        EXPECT_TRUE(Run(602));
    }
    // The whole journal is empty, not just its executes, so a placeholder does not reach the
    // client at all. Its timer must still have ended, as checked below.
    EXPECT_TRUE(si::Journal().empty());
    EXPECT_EQ(Messages(WARNING_LEVEL),
              (std::vector<std::string>{
                  "Transaction Create New Order Procedure 2 is not used in this driver's version of this benchmark.",
                  "Transaction Delete New Order Procedure 2 is not used in this driver's version of this benchmark."}));
    EXPECT_TRUE(Job(202).m_Timer.HasEnded());
}

TEST_F(TPCCOraSchema, SchemaJobsSendTheirTexts)
{
    const struct {
        int id;
        const char* sql;
        ub4 mode;
    } cases[] = {
        {101, "CREATE TABLE C_Warehouse (w_id\t\tNUMBER, w_ytd\t\tNUMBER, w_tax\t\tNUMBER, w_name\t\tVARCHAR2(10), "
              "w_street_1\tVARCHAR2(20), w_street_2\tVARCHAR2(20), w_city\t\tVARCHAR2(20), w_state\t\tCHAR(2), "
              "w_zip\t\tCHAR(9) )",
         OCI_COMMIT_ON_SUCCESS},
        {309, "CREATE UNIQUE INDEX C_Stock_I1 ON C_Stock(s_i_id, s_w_id)", OCI_COMMIT_ON_SUCCESS},
        {704, "DROP INDEX C_Customer_I2", OCI_COMMIT_ON_SUCCESS},
    };
    for (const auto& c : cases) {
        si::Reset();
        ASSERT_TRUE(Run(c.id)) << c.id;
        EXPECT_EQ(Sent(*this, c.id), c.sql);
        EXPECT_EQ(Executes().back().mode, c.mode);
    }
    si::Reset();
    // This drop sends two statements, the _BAK table first, so Sent with its single execute cannot
    // be used here.
    EXPECT_TRUE(Run(507));
    std::vector<std::string> drops;
    for (const si::Call& call : Executes())
        drops.push_back(call.sql);
    EXPECT_EQ(drops, (std::vector<std::string>{"DROP TABLE C_Order_Line_BAK", "DROP TABLE C_Order_Line"}));
}

TEST_F(TPCCOraSchema, DroppingAMissingIndexIsSilentButFails)
{
    si::OnMatch("^DROP INDEX").Error(942, "table or view does not exist");
    // The second round shows that the silence does not depend on it being the job's first run.
    // Error 942 gives no message in either, yet both runs return false.
    for (int round = 0; round < 2; ++round)
        EXPECT_FALSE(Run(701));
    EXPECT_TRUE(errors.records.empty());
    EXPECT_FALSE(driver->IsIgnoreError(942));
    si::Reset();
    // Error 1418 is not among the silent ones: the same job now reports it.
    si::OnMatch("^DROP INDEX").Error(1418, "specified index does not exist");
    EXPECT_FALSE(Run(701));
    EXPECT_EQ(Messages(ERROR_LEVEL).size(), 1u);
}

TEST_F(TPCCOraSchema, RefreshStatementsByWarehousesKept)
{
    // The value is truncated before it is used: 0.5 becomes 0 and empties the table, 2.9 becomes 2
    // and keeps warehouses 1 and 2. At 1 or more the job deletes rows, first those a run added
    // (such as orders above 3000), then those of warehouses above the value. C_District needs one
    // delete, and C_Item, which has no warehouse column here, is cut by item number.
    const struct {
        int id;
        double keep;
        std::vector<std::string> sent;
    } cases[] = {
        {901, 0.0, {"TRUNCATE TABLE C_Warehouse"}},
        {908, 0.0, {"TRUNCATE TABLE C_Item"}},
        {907, 0.5, {"TRUNCATE TABLE C_Order_Line"}},
        {907, 5.0, {"DELETE FROM C_Order_Line WHERE ol_o_id > 3000", "DELETE FROM C_Order_Line WHERE ol_w_id > 5"}},
        {904, 2.9, {"DELETE FROM C_History WHERE h_data LIKE '%$$$$%'", "DELETE FROM C_History WHERE h_w_id > 2"}},
        {905, 1.0, {"DELETE FROM C_New_Order WHERE no_o_id > 3000", "DELETE FROM C_New_Order WHERE no_w_id > 1"}},
        {902, 3.0, {"DELETE FROM C_District WHERE d_w_id > 3"}},
        {908, 3.0, {"DELETE FROM C_Item WHERE i_id > 100000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        si::Reset();
        // The job reads this value when it executes, so it has to be set before Run.
        Job(c.id).m_dRefreshFromScale = c.keep;
        EXPECT_TRUE(Run(c.id));
        std::vector<std::string> sent;
        for (const si::Call& call : Executes()) {
            sent.push_back(call.sql);
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        }
        EXPECT_EQ(sent, c.sent);
    }
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

// A refresh value whose truncation is no int names no warehouses: the job
// fails before it sends a statement (1e10 once emptied the tables).
TEST_F(TPCCOraSchema, RefreshOfWarehouseCountsNoIntHoldsSendsNothing)
{
    // The second value lies one below the smallest int. NaN and infinity have no integer value at
    // all, so they must be caught before any conversion.
    for (const double keep : {1e10, -2147483649.0, double(NAN), double(INFINITY)}) {
        for (int id = 901; id <= 909; ++id) {
            SCOPED_TRACE(std::to_string(id) + " " + std::to_string(keep));
            si::Reset();
            errors.records.clear();
            Job(id).m_dRefreshFromScale = keep;
            EXPECT_FALSE(Run(id));
            EXPECT_TRUE(Executes().empty());
            // An ASSERT, because the next line reads the first message.
            ASSERT_EQ(Messages(ERROR_LEVEL).size(), 1u);
            EXPECT_NE(Messages(ERROR_LEVEL)[0].find("is out of range: it must be from -2147483648 to 2147483647"),
                      std::string::npos)
                << Messages(ERROR_LEVEL)[0];
        }
    }
}

TEST_F(TPCCOraSchema, RefreshAcceptsInformationAndStopsAtAFailure)
{
    Job(906).m_dRefreshFromScale = 2;
    // Information from an execute counts as success, so the job goes on to its second delete and
    // two executes are recorded.
    si::On("DELETE FROM C_Order WHERE o_id > 3000").Info(24347, "null value in aggregate");
    EXPECT_TRUE(Run(906));
    EXPECT_EQ(Executes().size(), 2u);
    EXPECT_TRUE(errors.records.empty());

    si::Reset();
    si::On("DELETE FROM C_Order WHERE o_id > 3000").Error(942, "table or view does not exist");
    EXPECT_FALSE(Run(906));
    // After a real error the second delete is not sent.
    EXPECT_EQ(Executes().size(), 1u);
    EXPECT_EQ(Messages(ERROR_LEVEL).size(), 1u);
}

TEST_F(TPCCOraSchema, RefreshFailsWhenItsTextIsPreparedWithInformation)
{
    // Only the execute may answer with information; a prepare that does is
    // a failure, and nothing runs.
    Job(906).m_dRefreshFromScale = 2;
    // The same answer that an execute may give is scripted for the prepare. It is reported with
    // its ORA number and the execute is skipped.
    si::OnPrepare("^DELETE FROM C_Order WHERE o_id").Info(24344, "success with compilation error");
    EXPECT_FALSE(Run(906));
    EXPECT_TRUE(Executes().empty());
    EXPECT_EQ(Messages(ERROR_LEVEL), std::vector<std::string>{"ORA-24344: success with compilation error"});
}

}  // namespace
