// Refresh jobs on the scripted client: which statements each group sends
// for a range of the refresh fractions, their commit, their progress
// messages, failures, cancellation, and the warning about work the session
// holds before the refresh commits it.
#include "TPCEOraTestSupport.h"

#include "CDS_TPCE.h"
#include "CTPCE_RefreshTables_ORA8.h"
#include "OraPluginTestSupport.h"

#include <cmath>

namespace {

const char kPendingWork[] = "SELECT DBMS_TRANSACTION.LOCAL_TRANSACTION_ID FROM DUAL";

class TPCEOraRefresh : public tpceora::PluginTest {
protected:
    // A job of the class for the fractions f0 and f1.
    std::unique_ptr<CXact> Refresh(const wxString& className, double f0, double f1)
    {
        std::unique_ptr<CXact> job = Job(className);
        if (job) {
            job->m_dRefreshFromScale = f0;
            job->m_dRefreshToScale = f1;
        }
        return job;
    }

    // The statements sent, the session check aside; each committed on its own.
    static std::vector<std::string> Sent()
    {
        std::vector<std::string> texts;
        for (const si::Call& call : Executes()) {
            if (call.sql == kPendingWork)
                continue;
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS)) << call.sql;
            EXPECT_EQ(call.iters, 1u) << call.sql;
            texts.push_back(call.sql);
        }
        return texts;
    }

    std::vector<std::string> Infos() const { return Messages(INFO_LEVEL); }
};

// Asks the job to stop after the given number of progress messages and
// passes every record on.
class CancelAfter : public CErrorHandler {
public:
    CancelAfter(CXact& job, int messages, CErrorHandler& next) : m_job(job), m_nLeft(messages), m_next(next) {}
    void HandleError(CError* pError) override
    {
        if (pError->m_eErrorLevel == INFO_LEVEL && --m_nLeft == 0)
            m_job.RequestCancel();
        m_next.HandleError(pError);
    }

private:
    CXact& m_job;
    int m_nLeft;
    CErrorHandler& m_next;
};

}  // namespace

TEST_F(TPCEOraRefresh, KeyBatchesOvershootTheEnd)
{
    // E_CUSTOMER counts 1000 keys per scale unit: (100, 12000] in batches of
    // 5000, then every key above them (rows of a larger earlier load).
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Customer_ORA8", 0.1, 12.0);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->Execute());
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "DELETE FROM E_CUSTOMER WHERE C_ID > 100 AND C_ID <= 5100",
                          "DELETE FROM E_CUSTOMER WHERE C_ID > 5100 AND C_ID <= 10100",
                          "DELETE FROM E_CUSTOMER WHERE C_ID > 10100 AND C_ID <= 15100",
                          "DELETE FROM E_CUSTOMER WHERE C_ID > 15100",
                      }));
    EXPECT_EQ(Infos(), (std::vector<std::string>{
                           "Refresh Table E_CUSTOMER (42.02%) was completed.",
                           "Refresh Table E_CUSTOMER (84.03%) was completed.",
                           "Refresh Table E_CUSTOMER (100.00%) was completed.",
                       }));
    EXPECT_EQ(static_cast<CTPCE_Refresh_Base_ORA8&>(*job).m_strSQL,
              L"DELETE FROM E_CUSTOMER WHERE C_ID > 15100");
    EXPECT_TRUE(Messages(ERROR_LEVEL).empty());
}

TEST_F(TPCEOraRefresh, RangesOfTheKeyGroups)
{
    const struct {
        const char* name;
        const wchar_t* className;
        double f0, f1;
        BOOL result;
        std::vector<std::string> sent;
    } cases[] = {
        {"start 0 truncates", L"CTPCE_Refresh_E_Broker_ORA8", 0.0, 1.0, TRUE, {"TRUNCATE TABLE E_BROKER"}},
        {"start = end: one batch and the rest", L"CTPCE_Refresh_E_Customer_ORA8", 10.0, 10.0, TRUE,
         {"DELETE FROM E_CUSTOMER WHERE C_ID > 10000 AND C_ID <= 15000",
          "DELETE FROM E_CUSTOMER WHERE C_ID > 15000"}},
        {"start above end: the keys above", L"CTPCE_Refresh_E_Customer_ORA8", 5.0, 4.0, TRUE,
         {"DELETE FROM E_CUSTOMER WHERE C_ID > 5000"}},
        {"company count, batch 250", L"CTPCE_Refresh_E_Financial_ORA8", 1.0, 2.0, TRUE,
         {"DELETE FROM E_FINANCIAL WHERE FI_CO_ID > 500 AND FI_CO_ID <= 750",
          "DELETE FROM E_FINANCIAL WHERE FI_CO_ID > 750 AND FI_CO_ID <= 1000",
          "DELETE FROM E_FINANCIAL WHERE FI_CO_ID > 1000 AND FI_CO_ID <= 1250",
          "DELETE FROM E_FINANCIAL WHERE FI_CO_ID > 1250"}},
        {"customer keys then the tail", L"CTPCE_Refresh_E_Customer_Account_ORA8", 2.0, 3.0, TRUE,
         {"DELETE FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID > 2000 AND CA_C_ID <= 3000",
          "DELETE FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID > 3000 AND CA_C_ID <= 4000",
          "DELETE FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID > 2000"}},
        {"account ids, ten per customer", L"CTPCE_Refresh_E_Account_Permission_ORA8", 2.0, 3.0, TRUE,
         {"DELETE FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID > 20000 AND AP_CA_ID <= 25000",
          "DELETE FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID > 25000 AND AP_CA_ID <= 30000",
          "DELETE FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID > 30000 AND AP_CA_ID <= 35000",
          "DELETE FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID > 20000"}},
        {"customer keys from 0: truncate and tail", L"CTPCE_Refresh_E_Account_Permission_ORA8", 0.0, 1.0, TRUE,
         {"TRUNCATE TABLE E_ACCOUNT_PERMISSION", "DELETE FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID > 0"}},
        {"trade ids of the cash transactions", L"CTPCE_Refresh_E_CashTransaction_ORA8", 1.0, 1.0, TRUE,
         {"DELETE FROM E_CASH_TRANSACTION WHERE CT_T_ID > 17280000 AND CT_T_ID <= 17285000",
          "DELETE FROM E_CASH_TRANSACTION WHERE CT_T_ID > 17280000"}},
        {"trade tail from the first batch not done", L"CTPCE_Refresh_E_Trade_ORA8", 1.0, 1.0, TRUE,
         {"DELETE FROM E_TRADE WHERE T_ID > 17280000 AND T_ID <= 17285000",
          "DELETE FROM E_TRADE WHERE T_ID > 17285000"}},
        {"trades from 0 truncate only", L"CTPCE_Refresh_E_TradeHistory_ORA8", 0.0, 1.0, TRUE,
         {"TRUNCATE TABLE E_TRADE_HISTORY"}},
        {"truncate whatever the fractions", L"CTPCE_Refresh_E_TradeRequest_ORA8", 3.0, 4.0, TRUE,
         {"TRUNCATE TABLE E_TRADE_REQUEST"}},
        {"truncate job", L"CXact_Truncate_E_Holding_ORA8", 1.0, 1.0, TRUE, {"TRUNCATE TABLE E_HOLDING"}},
        {"fixed table at start 0", L"CTPCE_Refresh_E_Commision_Rate_ORA8", 0.0, 1.0, TRUE,
         {"TRUNCATE TABLE E_COMMISSION_RATE"}},
        {"fixed table kept otherwise", L"CTPCE_Refresh_E_ZipCode_ORA8", 0.5, 1.0, TRUE, {}},
        {"symbols from 0 truncate", L"CTPCE_Refresh_E_LastTrade_ORA8", 0.0, 1.0, TRUE,
         {"TRUNCATE TABLE E_LAST_TRADE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        std::unique_ptr<CXact> job = Refresh(c.className, c.f0, c.f1);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->Execute(), c.result);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_TRUE(Messages(ERROR_LEVEL).empty()) << ::testing::PrintToString(Messages(ERROR_LEVEL));
    }
}

// One DELETE per symbol above the start, the symbols generated at the end
// fraction rounded up; a message every batch of statements.
TEST_F(TPCEOraRefresh, SymbolsOneStatementEach)
{
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Security_ORA8", 1.0, 2.0);
    ASSERT_TRUE(job);
    static_cast<CTPCE_Refresh_Base_ORA8&>(*job).m_iRowsPerBatch = 5000;
    EXPECT_TRUE(job->Execute());
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 685u);
    CESymbGen symbols;
    symbols.SetScale(2.0);
    EXPECT_EQ(sent.front(), "DELETE FROM E_SECURITY WHERE S_SYMB = '" + symbols.GetSymbol(686) + "'");
    EXPECT_EQ(sent.back(), "DELETE FROM E_SECURITY WHERE S_SYMB = '" + symbols.GetSymbol(1370) + "'");
    EXPECT_TRUE(Infos().empty());

    // A failed delete fails the job at once.
    si::Reset();
    si::OnMatch("^DELETE FROM E_LAST_TRADE").Error(1013, "user requested cancel of current operation");
    std::unique_ptr<CXact> last = Refresh(L"CTPCE_Refresh_E_LastTrade_ORA8", 1.0, 2.0);
    EXPECT_FALSE(last->Execute());
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Messages(ERROR_LEVEL).size(), 1u);
}

TEST_F(TPCEOraRefresh, FailuresAndCancellation)
{
    // A failing second batch: the first stays committed, the third is not tried.
    si::On("DELETE FROM E_CUSTOMER WHERE C_ID > 5100 AND C_ID <= 10100").Error(30036, "unable to extend segment");
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Customer_ORA8", 0.1, 12.0);
    EXPECT_FALSE(job->Execute());
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Infos().size(), 1u);
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"ORA-30036: unable to extend segment"}));
    const auto calls = Executes();
    EXPECT_EQ(calls[1].tx, si::TxState::Committed);

    // A failed trade batch is still followed by the tail, and fails the job.
    si::Reset();
    errors.records.clear();
    si::On("DELETE FROM E_TRADE WHERE T_ID > 17285000 AND T_ID <= 17290000").Error(30036, "unable to extend segment");
    std::unique_ptr<CXact> trades = Refresh(L"CTPCE_Refresh_E_Trade_ORA8", 1.0, 1.001);
    EXPECT_FALSE(trades->Execute());
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "DELETE FROM E_TRADE WHERE T_ID > 17280000 AND T_ID <= 17285000",
                          "DELETE FROM E_TRADE WHERE T_ID > 17285000 AND T_ID <= 17290000",
                          "DELETE FROM E_TRADE WHERE T_ID > 17285000",
                      }));

    // A failed truncate is the job's result.
    si::Reset();
    si::On("TRUNCATE TABLE E_BROKER").Error(54, "resource busy");
    EXPECT_FALSE(Refresh(L"CTPCE_Refresh_E_Broker_ORA8", 0.0, 1.0)->Execute());
}

TEST_F(TPCEOraRefresh, CancelledRefreshFails)
{
    // Cancelled before the first batch: nothing is sent.
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Customer_ORA8", 0.1, 12.0);
    job->RequestCancel();
    EXPECT_FALSE(job->Execute());
    EXPECT_TRUE(Sent().empty());

    // Cancelled after the first trade batch: the rest goes in one statement.
    si::Reset();
    std::unique_ptr<CXact> trades = Refresh(L"CTPCE_Refresh_E_Trade_ORA8", 1.0, 1.001);
    CancelAfter cancel(*trades, 1, errors);
    driver->AddHandler(&cancel);
    EXPECT_FALSE(trades->Execute());
    driver->AddHandler(&errors);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "DELETE FROM E_TRADE WHERE T_ID > 17280000 AND T_ID <= 17285000",
                          "DELETE FROM E_TRADE WHERE T_ID > 17285000",
                      }));
}

// The job allocates its handle once, reuses it and frees it in
// PostBenchmark; after that it can run again.
TEST_F(TPCEOraRefresh, OneStatementHandlePerRun)
{
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Financial_ORA8", 1.0, 2.0);
    const size_t before = si::Counts(si::HandleKind::Stmt).allocated;
    EXPECT_TRUE(job->Execute());
    EXPECT_TRUE(job->Execute());
    // One for the job, one per run for the session check.
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).allocated - before, 3u);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 1u);
    EXPECT_TRUE(job->PostBenchmark());
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    EXPECT_TRUE(job->Execute());
    EXPECT_TRUE(job->PostBenchmark());
}

// Work left pending on the session is named before the refresh commits it.
TEST_F(TPCEOraRefresh, PendingWorkIsReported)
{
    si::On(kPendingWork).Rows({{"5.12.4711"}});
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Broker_ORA8", 1.0, 2.0);
    EXPECT_TRUE(job->Execute());
    EXPECT_EQ(Messages(WARNING_LEVEL), (std::vector<std::string>{
                                           "The session holds uncommitted work, which the refresh of E_BROKER "
                                           "commits with its first statement."}));
    // Looked at once per run, before the first statement.
    const auto calls = Executes();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].sql, kPendingWork);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_NE(calls[i].sql, kPendingWork);

    // Without an open transaction nothing is said.
    si::Reset();
    errors.records.clear();
    si::On(kPendingWork).Rows({{si::Value::Null()}});
    EXPECT_TRUE(job->Execute());
    EXPECT_TRUE(Messages(WARNING_LEVEL).empty());
    job->PostBenchmark();

    // A truncate job names the table it empties.
    si::Reset();
    errors.records.clear();
    si::On(kPendingWork).Rows({{"5.12.4711"}});
    std::unique_ptr<CXact> truncate = Refresh(L"CXact_Truncate_E_Holding_ORA8", 1.0, 2.0);
    EXPECT_TRUE(truncate->Execute());
    EXPECT_EQ(Messages(WARNING_LEVEL), (std::vector<std::string>{
                                           "The session holds uncommitted work, which the refresh of E_HOLDING "
                                           "commits with its first statement."}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"TRUNCATE TABLE E_HOLDING"}));
    truncate->PostBenchmark();
}

// Refresh values beyond what the keys hold fail the job before it sends
// anything, whatever its group: a start of 0 with such an end would have
// emptied the table.
TEST_F(TPCEOraRefresh, ValuesBeyondTheKeysSendNothing)
{
    const double huge[][2] = {{0.0, 1e10}, {1e300, 1e300}, {-1.0, 1.0}, {NAN, 1.0}, {0.0, INFINITY},
                              {0.0, 214748.3648}};
    for (const wchar_t* className :
         {L"CTPCE_Refresh_E_Customer_ORA8", L"CTPCE_Refresh_E_Trade_ORA8", L"CTPCE_Refresh_E_Security_ORA8",
          L"CTPCE_Refresh_E_Customer_Account_ORA8", L"CTPCE_Refresh_E_Charge_ORA8",
          L"CTPCE_Refresh_E_HoldingSummary_ORA8", L"CTPCE_Refresh_E_TradeRequest_ORA8",
          L"CTPCE_Refresh_E_Dialy_Market_ORA8", L"CTPCE_Refresh_E_HoldingHistory_ORA8",
          L"CXact_Truncate_E_Holding_ORA8"}) {
        for (const auto& values : huge) {
            SCOPED_TRACE(KXString(className).ToUTF8() + " " + std::to_string(values[0]) + " " +
                         std::to_string(values[1]));
            si::Reset();
            errors.records.clear();
            std::unique_ptr<CXact> job = Refresh(className, values[0], values[1]);
            ASSERT_TRUE(job);
            EXPECT_FALSE(job->Execute());
            EXPECT_TRUE(Sent().empty()) << ::testing::PrintToString(Sent());
            ASSERT_EQ(Messages(ERROR_LEVEL).size(), 1u);
            EXPECT_NE(Messages(ERROR_LEVEL)[0].find("is out of range: it must be from 0 to 214748.364"),
                      std::string::npos)
                << Messages(ERROR_LEVEL)[0];
        }
    }
    // The message shows the value as given.
    errors.records.clear();
    Refresh(L"CTPCE_Refresh_E_Charge_ORA8", 0.0, 214748.3648)->Execute();
    EXPECT_EQ(Messages(ERROR_LEVEL),
              std::vector<std::string>{"Refresh E_CHARGE: the refresh value 214748.3648 is out of range: it must be "
                                       "from 0 to 214748.364 (the largest scale whose customer ids the data set "
                                       "holds)."});
    // The largest value is taken.
    si::Reset();
    std::unique_ptr<CXact> job = Refresh(L"CTPCE_Refresh_E_Broker_ORA8", 0.0, TPCE_MAX_REFRESH_SCALE);
    EXPECT_TRUE(job->Execute());
    EXPECT_EQ(Sent(), std::vector<std::string>{"TRUNCATE TABLE E_BROKER"});
}

// A run above the loaded scale is refused before any statement, and so is a
// refresh that keeps another scale than the loaded one (below: its deletes
// cannot give the smaller scale's tables; above: it would reload tables at
// it); 0 empties the tables and may be kept.
TEST_F(TPCEOraRefresh, RunsAndRefreshesAreHeldAgainstTheLoadedScale)
{
    std::unique_ptr<CXact> run = Job(L"CXact_Tran_TradeResult_ORA8");
    std::unique_ptr<CXact> trades = Refresh(L"CTPCE_Refresh_E_Trade_ORA8", 0, 0.01);
    std::unique_ptr<CXact> reload = Refresh(L"CTPCE_Refresh_E_HoldingHistory_ORA8", 0, 0.01);
    ASSERT_TRUE(run && trades && reload);
    const struct {
        CXact* job;
        double scale;       // the run's, or the kept one
        const char* refusal;
    } cases[] = {
        {run.get(), 0.01, "the run's scale 0.01 is above the scale 0.005 the tables were loaded at"},
        {run.get(), 0.005, nullptr},
        {run.get(), 0.0025, nullptr},
        {trades.get(), 0.0025, "the refresh would keep scale 0.0025, below the scale 0.005 the tables were loaded at"},
        {reload.get(), 0.01, "the refresh would keep scale 0.01, above the scale 0.005 the tables were loaded at"},
        {trades.get(), 0.005, nullptr},
        {reload.get(), 0.005, nullptr},
        {reload.get(), 0.0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.job->GetName()) + " at " + std::to_string(c.scale));
        benchmark->SetBenchmarkScale(c.job == run.get() ? c.scale : 1.0);
        if (c.job != run.get())
            c.job->m_dRefreshFromScale = c.scale;
        EXPECT_EQ(oraplugin::StartsOnLoadedScale(*c.job, errors, "0.005", c.refusal ? c.refusal : ""),
                  c.refusal == nullptr);
    }
}
