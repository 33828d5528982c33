// Schema jobs on the scripted client: the statements they send, byte for
// byte, with mappings and partition clauses, their commit, and what their
// failures report; missing objects pass quietly through the ignore list.
#include "TPCEOraTestSupport.h"

#include "TPCE_Defs.h"

namespace {

// Shared by the plain test and the partitioning test, which appends one blank to it. Tabs and
// double blanks are part of the comparison, and the text ends in " )" without a trailing blank.
const char kTrade[] =
    "CREATE TABLE E_TRADE (T_ID\t\tNUMBER(15) NOT NULL, T_DTS\t\tDATE NOT NULL, T_ST_ID\t\tCHAR(4) NOT NULL, "
    "T_TT_ID\t\tCHAR(3) NOT NULL, T_IS_CASH\tCHAR(1) NOT NULL, T_S_SYMB\tCHAR(15) NOT NULL, "
    "T_QTY\t\tNUMBER(9) NOT NULL, T_BID_PRICE\t\tNUMBER(8,2) NOT NULL, T_CA_ID\t\t\tNUMBER(11) NOT NULL, "
    "T_EXEC_NAME\t\tCHAR(64) NOT NULL, T_TRADE_PRICE\tNUMBER(8,2)  NULL, T_CHRG\t\tNUMBER(10,2) NOT NULL, "
    "T_COMM\t\tNUMBER(10,2) NOT NULL, T_TAX\t\tNUMBER(10,2) NOT NULL, T_LIFO\t\tCHAR(1) NOT NULL )";

// Fixture for jobs that send exactly one statement. Run creates the job, executes it and destroys
// it on return, so tests judge it by the returned result, the text in `sent` and the records in
// `errors`.
class TPCEOraSchema : public tpceora::PluginTest {
protected:
    // Runs the job of the class once; its result and the one text it sent.
    BOOL Run(const wxString& className, std::string& sent)
    {
        std::unique_ptr<CXact> job = Job(className);
        if (!job)
            return FALSE;
        const BOOL ok = job->Execute();
        // Covers everything recorded since the last si::Reset(), so a test that calls Run in a
        // loop has to reset before each pass or the count would exceed one.
        const auto calls = Executes();
        // EXPECT and not ASSERT, because the fatal googletest checks cannot be used in a function
        // that returns a value. The code therefore goes on after a mismatch, and the lines below
        // must cope with an empty list.
        EXPECT_EQ(calls.size(), 1u) << className.ToStdString();
        sent = calls.empty() ? std::string() : calls.back().sql;
        if (!calls.empty()) {
            // In this mode OCI commits together with a successful execute, so the job needs no
            // commit call of its own.
            EXPECT_EQ(calls.back().mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        }
        // Checked for failed runs too: the timer has to be stopped whatever the statement
        // returned.
        EXPECT_TRUE(job->m_Timer.HasEnded());
        return ok;
    }
};

}  // namespace

TEST_F(TPCEOraSchema, BuiltInTexts)
{
    // Covers tables with and without the trailing blank, unique and plain indexes, the PL/SQL
    // blocks for the types, and index drops. The double blank after E_DAILY_MARKET_INDX1 is
    // expected as well.
    const struct {
        const wchar_t* className;
        const char* text;
    } cases[] = {
        {L"CXact_Create_E_TRADE_ORA8", kTrade},
        {L"CXact_Create_E_CUSTOMER_TAXRATE_ORA8",
         "CREATE TABLE E_CUSTOMER_TAXRATE (CX_TX_ID\tCHAR(4) NOT NULL, CX_C_ID\t\tNUMBER(11) NOT NULL ) "},
        {L"CXact_Create_E_SETTLEMENT_ORA8",
         "CREATE TABLE E_SETTLEMENT (SE_T_ID\t\tNUMBER(15) NOT NULL, SE_CASH_TYPE CHAR(40) NOT NULL, "
         "SE_CASH_DUE_DATE\tDATE NOT NULL, SE_AMT\t\tNUMBER(10,2) NOT NULL ) "},
        {L"CXact_Create_E_NEWS_ITEM_ORA8",
         "CREATE TABLE E_NEWS_ITEM (NI_ID\t\tNUMBER(11) NOT NULL, NI_HEADLINE\tCHAR(80) NOT NULL, "
         "NI_SUMMARY\t\tCHAR(255) NOT NULL, NI_ITEM\t\tCLOB NOT NULL, NI_DTS\t\tDATE NOT NULL, "
         "NI_SOURCE\tCHAR(30) NOT NULL, NI_AUTHOR\tCHAR(30) ) "},
        {L"CXact_Create_TRADE_TYPE_I1_ORA8",
         "CREATE UNIQUE INDEX E_TRADE_TYPE_INDX ON E_TRADE_TYPE(TT_ID, TT_IS_MRKT, TT_IS_SELL, TT_NAME)"},
        {L"CXact_Create_DAILY_MARKET_I1_ORA8",
         "CREATE UNIQUE INDEX E_DAILY_MARKET_INDX1  ON E_DAILY_MARKET(DM_DATE, DM_S_SYMB)"},
        {L"CXact_Create_COMPANY_COMPETITOR_I1_ORA8",
         "CREATE INDEX E_COMPANY_COMPETITOR_INDX1 ON E_COMPANY_COMPETITOR(CP_CO_ID)"},
        {L"CXact_Create_TRADE_I3_ORA8", "CREATE INDEX E_TRADE_INDX3 ON E_TRADE(T_CA_ID)"},
        {L"CXact_Create_CRASHTRANSACTION_PK_ORA8",
         "CREATE UNIQUE INDEX PK_E_CASH_TRANSACTION ON E_CASH_TRANSACTION(CT_T_ID)"},
        {L"CXact_Create_Types_ORA8",
         "BEGIN \tEXECUTE IMMEDIATE 'CREATE TYPE E_TradeList is TABLE of NUMBER';\tEND; "},
        {L"CXact_Drop_Types_ORA8", "BEGIN \tEXECUTE IMMEDIATE 'DROP TYPE E_TradeList';\tEND; "},
        {L"CXact_Drop_TRADEREQUEST_PK_ORA8", "DROP INDEX PK_E_TRADE_REQUEST"},
        {L"CXact_Drop_TRADE_TYPE_I1_ORA8", "DROP INDEX E_TRADE_TYPE_INDX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.className).ToStdString());
        si::Reset();
        std::string sent;
        EXPECT_TRUE(Run(c.className, sent));
        EXPECT_EQ(sent, c.text);
    }
    // Only the create-table and create-index jobs publish their text.
    EXPECT_EQ(U8(tpceora::Create(L"CXact_Create_E_TRADE_ORA8")->GetExecuteSQL()), kTrade);
    // These jobs do send a statement when executed, but GetExecuteSQL returns an empty text for
    // them.
    for (const wchar_t* silent : {L"CXact_Create_Types_ORA8", L"CXact_Drop_Types_ORA8", L"CXact_Drop_E_TRADE_ORA8",
                                  L"CXact_Drop_TRADE_PK_ORA8"})
        EXPECT_EQ(tpceora::Create(silent)->GetExecuteSQL(), L"") << wxString(silent).ToStdString();
    // The records are not cleared inside the loop, so this single check speaks for all the cases
    // above.
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

// Every create-table text names its table and ends its column list; the
// eighteen texts with a trailing blank and the fifteen without keep it.
TEST_F(TPCEOraSchema, EveryTableText)
{
    int trailing = 0;
    // The class name is built from the table name, so every name in TPCE_TABLE_NAMES needs a
    // create class spelled the same way.
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n) {
        const std::string table = TPCE_TABLE_NAMES[n];
        std::unique_ptr<CXact> job = tpceora::Create(wxString("CXact_Create_") + table + "_ORA8");
        ASSERT_TRUE(job) << table;
        const std::string text = U8(job->GetExecuteSQL());
        // Position 0 means that the text begins with this, not merely contains it.
        EXPECT_EQ(text.find("CREATE TABLE " + table + " ("), 0u) << table;
        // Oracle rejects a plain SQL statement sent through OCI with a semicolon at its end.
        EXPECT_EQ(text.find(';'), std::string::npos) << table;
        // Adds 1 for a text ending in " ) ", such as that of E_SETTLEMENT, and 0 for one ending in
        // " )", such as that of E_TRADE.
        trailing += text.substr(text.size() - 3) == " ) ";
        EXPECT_TRUE(text.substr(text.size() - 3) == " ) " || text.substr(text.size() - 2) == " )") << table;
    }
    EXPECT_EQ(trailing, 18);
}

// The create-table text with the partition clause, or the user's text in
// its place; indexes get the clause after either, above version 9.
TEST_F(TPCEOraSchema, MappingsAndPartitioning)
{
    // The partition clause is empty here but is still joined with a blank, so that blank shows
    // whether it was added: "... REVERSE" becomes "... REVERSE ". A mapped table text goes out
    // unchanged, since the user's text takes the place of the clause too.
    const struct {
        const char* name;
        const wchar_t* className;
        // Mappings are keyed by the name of the table or index, not by the class name of the job.
        const wchar_t* key;
        const wchar_t* mapping;     // null: mappings off
        bool partitioning;
        int version;
        std::string expected;
    } cases[] = {
        {"table, partitioned: the empty clause leaves a blank", L"CXact_Create_E_TRADE_ORA8", L"E_TRADE", nullptr, true,
         12, std::string(kTrade) + " "},
        {"table, mapped: no clause", L"CXact_Create_E_TRADE_ORA8", L"E_TRADE", L"CREATE TABLE E_TRADE (T_ID NUMBER)",
         true, 12, "CREATE TABLE E_TRADE (T_ID NUMBER)"},
        {"index, mapped and partitioned", L"CXact_Create_TRADE_PK_ORA8", L"PK_E_TRADE",
         L"CREATE UNIQUE INDEX PK_E_TRADE ON E_TRADE(T_ID) REVERSE", true, 12,
         "CREATE UNIQUE INDEX PK_E_TRADE ON E_TRADE(T_ID) REVERSE "},
        {"index, version 9: no clause", L"CXact_Create_TRADE_PK_ORA8", L"PK_E_TRADE", nullptr, true, 9,
         "CREATE UNIQUE INDEX PK_E_TRADE ON E_TRADE(T_ID)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        std::unique_ptr<CXact> job = Job(c.className);
        ASSERT_TRUE(job);
        // Taken before the mapping is switched on, to show after the run that GetExecuteSQL still
        // returns the built-in text even when another one was sent.
        const KXString builtIn = job->GetExecuteSQL();
        job->m_bUseCreationSQLMappings = c.mapping != nullptr;
        if (c.mapping)
            job->m_CreationSQLMappings.SetMap(c.key, 9, c.mapping);
        job->m_bUsePartitioning = c.partitioning;
        // On in every case, as is the job's own flag, so only the mapping, the kind of object and
        // the version decide about the clause.
        driver->m_bPartitionEnable = true;
        driver->m_nDBMajorVersion = c.version;
        EXPECT_TRUE(job->Execute());
        // ASSERT, because the next line reads the first element.
        ASSERT_EQ(Executes().size(), 1u);
        EXPECT_EQ(Executes()[0].sql, c.expected);
        EXPECT_EQ(job->GetExecuteSQL(), builtIn);
    }
}

// Missing objects: the drops return 0 without a message and leave the
// ignore list as it was; other failures are reported.
TEST_F(TPCEOraSchema, MissingObjectsAreQuiet)
{
    // Which numbers stay quiet depends on the job: 955, a name already in use, is quiet for the
    // index but reported for the table and the types, and 4043 is quiet only when the types are
    // dropped.
    const struct {
        const wchar_t* className;
        int ora;
        bool reported;
    } cases[] = {
        {L"CXact_Drop_Types_ORA8", 4043, false},
        {L"CXact_Drop_Types_ORA8", 942, false},
        {L"CXact_Drop_INDUSTRY_I1_ORA8", 942, false},
        {L"CXact_Drop_INDUSTRY_I1_ORA8", 1418, true},
        {L"CXact_Create_Types_ORA8", 955, true},
        {L"CXact_Create_Types_ORA8", 4043, true},
        {L"CXact_Create_INDUSTRY_I1_ORA8", 955, false},
        {L"CXact_Create_E_TRADE_ORA8", 955, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.className).ToStdString() + " " + std::to_string(c.ora));
        si::Reset();
        // si::Reset() does not empty the error records, so they are cleared separately to count
        // those of one case.
        errors.records.clear();
        // The pattern matches any statement, so whatever the job sends fails with this number.
        si::OnMatch(".").Error(c.ora, "failed");
        std::string sent;
        // Quiet does not mean successful: the job returns FALSE in every case, and only the
        // message differs.
        EXPECT_FALSE(Run(c.className, sent));
        EXPECT_EQ(errors.records.size(), c.reported ? 1u : 0u) << ::testing::PrintToString(errors.Messages());
        if (c.reported) {
            EXPECT_EQ(errors.records[0].m_eErrorLevel, ERROR_LEVEL);
        }
        // A number left on the driver's ignore list would hide the same error from later jobs on
        // that connection.
        for (int number : {942, 4043, 955})
            EXPECT_FALSE(driver->IsIgnoreError(number)) << number;
    }
}

// A drop-table job drops the backup first; a missing table or backup is
// not reported, and the job answers whether the table went.
TEST_F(TPCEOraSchema, DropTableDropsTheBackupFirst)
{
    // Only the backup is missing, so the job still succeeds: its result depends on the second
    // statement.
    si::On("DROP TABLE E_TRADE_BAK").Error(942, "table or view does not exist");
    // Executed directly, since Run expects one statement and this job sends two. The same job
    // object serves both halves of the test.
    std::unique_ptr<CXact> job = Job(L"CXact_Drop_E_TRADE_ORA8");
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->Execute());
    EXPECT_EQ(Executed(), (std::vector<std::string>{"DROP TABLE E_TRADE_BAK", "DROP TABLE E_TRADE"}));

    si::Reset();
    // Now both drops fail, and the missing table itself makes the result FALSE.
    si::OnMatch("^DROP TABLE").Error(942, "table or view does not exist");
    EXPECT_FALSE(job->Execute());
    // The records were not cleared in between, so this covers the missing backup of the first run
    // as well.
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(job->GetXactID(), 515);
    EXPECT_EQ(job->GetTransactionType(), DROP_TABLE);
    EXPECT_EQ(job->GetName(), L"Drop E_TRADE Table");
}
