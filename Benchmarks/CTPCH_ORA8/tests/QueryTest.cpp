// The 22 queries on the scripted client: the text each execution runs for
// scripted draws, the defines and the fetch loop over scripted rows, the
// counts, the result lines and the failure paths.
#include "TPCHOraTestSupport.h"

#include "CTPCH_Query_ORA8.h"
#include "ScriptedRandom.h"
#include "WideCapture.h"

#include <regex>
#include <set>
#include <sstream>

namespace {

using si::Value;
using kxtest::ScriptedRandom;
using kxtest::ScriptedUnique;

// Drives query n as job 500 + n on the scripted client. Run gives back the SQL text as prepared,
// RunWritten captures the result lines; the tests then compare the journal, the timer, the byte
// count and the error records.
class QueryTest : public tpchora::PluginTest {
protected:
    // Runs query n once; the text it prepared ("" when none).
    BOOL Run(int n, std::string& text)
    {
        CXact& job = Job(500 + n);
        const BOOL ok = job.Execute();
        // The last prepare counts, so earlier runs in the journal don't matter as long as this run
        // prepared its own text. After a failure before the prepare the journal must have been
        // reset for the text to be empty.
        const auto prepared = si::Journal(si::CallKind::Prepare);
        text = prepared.empty() ? std::string() : prepared.back().sql;
        return ok;
    }

    // Runs query n with the results written to out.
    BOOL RunWritten(int n, kxtest::WideCapture& out)
    {
        CXact& job = Job(500 + n);
        job.SetResultsFile(&out.Stream());
        job.SetOutputResults(TRUE);
        const BOOL ok = job.Execute();
        // The job outlives the caller's stream, so the pointer is taken away again even when the
        // run failed.
        job.SetResultsFile(nullptr);
        return ok;
    }
};

// Draws that don't go through the two scripted generators, such as nations and regions, can't be
// foretold; the patterns check only that they have the right form and agree with each other.
struct SubstitutionCase {
    int query;
    std::deque<long> random;                    // the per-user generator's answers
    std::deque<long> unique;                    // the unique generator's answers
    std::vector<std::pair<long, long>> asked;   // ranges asked of the per-user generator
    std::vector<const char*> patterns;          // each found in the text
};

// One or two words in capitals, as one capture group, so that later parts of a pattern can refer
// back to the name by number.
const char kNation[] = "([A-Z]+(?: [A-Z]+)?)";
const char kRegion[] = "(AFRICA|AMERICA|ASIA|EUROPE|MIDDLE EAST)";

// Joins the fixed parts of a pattern with the name groups; the groups are numbered in the order in
// which they appear.
std::string P(const std::string& a, const char* b = "", const std::string& c = "", const char* d = "",
              const std::string& e = "")
{
    return a + b + c + d + e;
}

}  // namespace

// One row per query: the draws asked in order and what the text holds;
// repeated markers carry one value, and no marker is left.
TEST_F(QueryTest, EachQuerySubstitutesItsDraws)
{
    const std::string nation(kNation), region(kRegion);
    // The second nation must differ from the first: the lookahead refuses a repeat, and the quote
    // inside it makes it compare whole names. The rest then demands the same pair the other way
    // round, '\2' before '\1'.
    const std::string n2 = P("N1.n_name = '", kNation, "' AND N2.n_name = '(?!\\1')", kNation,
                             "'\\) \\t\\tOR \\(N1.n_name = '\\2' AND N2.n_name = '\\1'\\)\\) ");
    // The cases hold plain pointers into these strings, so the vector must outlive them and stay
    // unchanged. Here [^]* crosses line breaks too, which a dot would not.
    const std::vector<std::string> owned = {
        P("\\tAND r_name = '", kRegion, "' [^]*\\t\\tAND R1.r_name = '\\1'\\) "),   // 0 Q2
        n2,                                                                         // 1 Q7
        P("SUM\\(DECODE\\(NATION,'", kNation, "',VOLUME,0\\)\\) [^]*r_name = '", kRegion, "' "),   // 2 Q8
        P("    n_name = '", kNation, "' [^]*\\tn_name = '\\1'\\) "),               // 3 Q11
        P("AND n_name = '", kNation, "' ORDER BY s_name$"),                        // 4 Q20
        P("AND n_name = '", kNation, "' GROUP BY s_name "),                        // 5 Q21
        P("AND r_name = '", kRegion, "' "),                                        // 6 Q5
    };
    // Months are counted from a first month: in Q4 draw 13 is 12 months after 1993-01, giving
    // 1994-01-01, while in Q10 draw 24 is 23 months after 1993-02, giving 1995-01-01. Years work
    // alike: draw 3 in Q5 is 1995. Two draws make a brand, so 2 and 4 give Brand#24. Q16 is given
    // nine unique answers for eight sizes, because the second 3 must be thrown away. Q19 draws its
    // three quantities before its three brands.
    const SubstitutionCase cases[] = {
        {1, {90}, {}, {{60, 120}}, {"to_date \\('1998-12-01','YYYY-MM-DD'\\) - 90 GROUP BY"}},
        {2, {17}, {}, {{1, 50}}, {"\\tAND p_size = 17 ", "p_type LIKE '%(TIN|NICKEL|BRASS|STEEL|COPPER)' ",
                                   owned[0].c_str()}},
        {3, {7}, {}, {{1, 31}},
         {"c_mktsegment = '(AUTOMOBILE|BUILDING|FURNITURE|MACHINERY|HOUSEHOLD)' ",
          "o_orderdate < to_date\\('1995-03-07','YYYY-MM-DD'\\) ", "l_shipdate > to_date\\('1995-03-07','YYYY-MM-DD'\\) "}},
        {4, {13}, {}, {{1, 58}},
         {"o_orderdate >= to_date\\('1994-01-01','YYYY-MM-DD'\\) ",
          "add_months\\(to_date\\( '1994-01-01', 'YYYY-MM-DD'\\),3\\) "}},
        {5, {3}, {}, {{1, 5}},
         {owned[6].c_str(), ">= to_date\\( '1995-01-01', 'YYYY-MM-DD'\\) ",
          "add_months\\(to_date\\( '1995-01-01', 'YYYY-MM-DD'\\), 12\\) "}},
        {6, {4, 9, 25}, {}, {{1, 5}, {2, 9}, {24, 25}},
         {">= to_date\\( '1996-01-01', 'YYYY-MM-DD'\\) ", "add_months\\(to_date\\( '1996-01-01', 'YYYY-MM-DD'\\), 12\\)",
          "l_discount BETWEEN 0.09 - 0.01 AND 0.09 \\+ 0.01 ", "l_quantity < 25$"}},
        {7, {}, {}, {}, {owned[1].c_str()}},
        {8, {}, {}, {}, {owned[2].c_str(), "AND p_type = '[A-Z]+ [A-Z]+ [A-Z]+'\\) ALL_NATIONS "}},
        {9, {}, {}, {}, {"AND p_name LIKE '%[a-z]+%' "}},
        {10, {24}, {}, {{1, 24}},
         {"o_orderdate >= to_date \\('1995-01-01', 'YYYY-MM-DD'\\) ",
          "add_months\\( to_date\\( '1995-01-01', 'YYYY-MM-DD'\\), 3\\) "}},
        {11, {}, {}, {}, {owned[3].c_str(), "\\* :fraction "}},
        {12, {5}, {}, {{1, 5}},
         {"l_shipmode IN \\('([A-Z]+(?: [A-Z]+)?)', '(?!\\1')([A-Z]+(?: [A-Z]+)?)'\\) ",
          ">=  to_date\\( '1997-01-01', 'YYYY-MM-DD'\\) ", "add_months\\(to_date \\('1997-01-01', 'YYYY-MM-DD'\\), 12\\)"}},
        {13, {}, {}, {}, {"o_comment\\(\\+\\) not like '%(special|pending|unusual|express)%"
                          "(packages|requests|accounts|deposits)%' "}},
        {14, {60}, {}, {{1, 60}},
         {">= to_date\\( '1997-12-01', 'YYYY-MM-DD'\\) ", "add_months\\(to_date \\('1997-12-01', 'YYYY-MM-DD'\\), 1\\)"}},
        {15, {58}, {}, {{1, 58}},
         {"WHERE l_shipdate >= to_date\\( '1997-10-01', 'YYYY-MM-DD'\\)and l_shipdate < add_months\\(to_date "
          "\\('1997-10-01', 'YYYY-MM-DD'\\), 3\\) group by",
          " WHERE l_shipdate >= to_date\\( '1997-10-01', 'YYYY-MM-DD'\\)  and l_shipdate < add_months\\(to_date "
          "\\('1997-10-01', 'YYYY-MM-DD'\\), 3\\)  group by"}},
        {16, {2, 4}, {3, 7, 3, 50, 1, 9, 12, 20, 33}, {{1, 5}, {1, 5}},
         {"p_brand <> 'Brand#24' AND ", "p_type NOT LIKE '[A-Z]+ [A-Z]+%' AND ",
          "p_size IN \\(3, 7, 50, 1, 9, 12, 20, 33\\) AND "}},
        {17, {5, 1}, {}, {{1, 5}, {1, 5}},
         {"AND p_brand = 'Brand#51' ", "AND p_container = '(SM|LG|MED|JUMBO|WRAP) [A-Z]+' "}},
        {18, {313}, {}, {{312, 315}}, {"HAVING sum\\(l_quantity\\) > 313\\) "}},
        {19, {1, 10, 30, 1, 1, 2, 3, 5, 5}, {}, {{1, 10}, {10, 20}, {20, 30}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}},
         {"p_brand = 'Brand#11' ", "l_quantity >= 1 and l_quantity <= 1 \\+ 10 ", "p_brand = 'Brand#23' ",
          "l_quantity >= 10 and l_quantity <= 10 \\+ 10 ", "p_brand = 'Brand#55' ",
          "l_quantity >= 30 and l_quantity <= 30 \\+ 10 "}},
        {20, {3}, {}, {{1, 5}},
         {"p_name like '[a-z]+%'\\) ", "l_shipdate >= to_date \\('1995-01-01', 'YYYY-MM-DD'\\) AND l_shipdate < "
                                       "add_months\\( to_date \\('1995-01-01', 'YYYY-MM-DD'\\), 12\\)\\)\\) ",
          owned[4].c_str()}},
        {21, {}, {}, {}, {owned[5].c_str()}},
        {22, {}, {25, 1, 10, 13, 7, 24, 2}, {},
         {"WHERE substr\\(c_phone,1, 2\\) in \\('25', '1', '10', '13', '7', '24', '2'\\) AND",
          "AND substr\\(c_phone, 1, 2\\) in \\('25', '1', '10', '13', '7', '24', '2'\\)\\) "}},
    };
    for (const SubstitutionCase& c : cases) {
        SCOPED_TRACE(c.query);
        // No result is scripted after this, and the query still has to succeed; only its text
        // matters here.
        si::Reset();
        ScriptedRandom random(c.random);
        ScriptedUnique unique(c.unique);
        CXact& job = Job(500 + c.query);
        job.SetRandomGenerator(&random);
        job.SetUniqueGenerator(&unique);
        std::string text;
        EXPECT_TRUE(Run(c.query, text)) << ::testing::PrintToString(errors.Messages());
        // The generators are locals of this round, so the job must let go of them before they are
        // destroyed.
        job.SetRandomGenerator(nullptr);
        job.SetUniqueGenerator(nullptr);
        // Compares the ranges together with their order: a draw added, dropped or moved fails here
        // even if the text happens to look right.
        EXPECT_EQ(random.m_Asked, c.asked);
        for (const char* pattern : c.patterns)
            EXPECT_TRUE(std::regex_search(text, std::regex(pattern))) << pattern << "\n" << text;
        // A marker has at least one capital letter between the brackets, so the SQL operator <> in
        // Q16 is not taken for one.
        EXPECT_FALSE(std::regex_search(text, std::regex("<[A-Z]+[0-9]?>"))) << text;
        // The template keeps its markers for the next execution.
        EXPECT_NE(static_cast<CXact&>(job).GetExecuteSQL(), KXString(text));
    }
    // The records aren't cleared between the rounds, so this covers all the queries.
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

// Whole texts of two queries, byte for byte.
TEST_F(QueryTest, WholeTexts)
{
    ScriptedRandom random({90});
    Job(501).SetRandomGenerator(&random);
    std::string text;
    ASSERT_TRUE(Run(1, text));
    Job(501).SetRandomGenerator(nullptr);
    // Includes the tabs and double blanks of the template, which the patterns above would mostly
    // let pass.
    EXPECT_EQ(text,
              "SELECT l_returnflag, l_linestatus, sum(l_quantity) AS SUM_QTY, \tSUM(l_extendedprice) AS "
              "SUM_BASE_PRICE, \tSUM(l_extendedprice * (1 - l_discount)) AS SUM_DISC_PRICE, \tSUM(l_extendedprice "
              "* (1 - l_discount) * (1 + l_tax)) AS SUM_CHARGE, \tAVG(l_quantity) AS AVG_QTY, AVG(l_extendedprice) "
              "AS AVG_PRICE, \tAVG(l_discount) AS AVG_DISC, COUNT(*) AS COUNT_ORDER FROM H_Lineitem WHERE "
              "l_shipdate <= to_date ('1998-12-01','YYYY-MM-DD') - 90 GROUP BY l_returnflag, l_linestatus ORDER BY "
              "l_returnflag, l_linestatus");

    ScriptedUnique unique({4, 11, 18, 2, 9, 20, 6});
    Job(522).SetUniqueGenerator(&unique);
    ASSERT_TRUE(Run(22, text));
    Job(522).SetUniqueGenerator(nullptr);
    // The seven codes stand in the text twice, and both lists must hold the same values in the
    // same order from a single set of draws.
    EXPECT_EQ(text,
              "SELECT cntrycode, count(*) as numcust, sum(c_acctbal) as totacctbal FROM  ( SELECT substr(c_phone, "
              "1, 2) as cntrycode, c_acctbal FROM H_Customer WHERE substr(c_phone,1, 2) in ('4', '11', '18', '2', "
              "'9', '20', '6') AND c_acctbal > ( SELECT avg(c_acctbal) FROM H_Customer WHERE c_acctbal > 0.00 AND "
              "substr(c_phone, 1, 2) in ('4', '11', '18', '2', '9', '20', '6')) AND not exists (SELECT * FROM "
              "H_Order WHERE o_custkey = c_custkey) ) custsale GROUP BY cntrycode ORDER BY cntrycode");
}

// Per query: one define per result column of the right kind and size, one
// fetch of one row at a time, rows and bytes counted, lines written; a NULL
// is a row only where the column has an indicator.
TEST_F(QueryTest, DefinesFetchesCountsAndLines)
{
    // One entry per query, its columns in define order: T with the buffer size for a text
    // (terminating zero included), W for a whole number, D for a decimal. "T16 W" is a text of up
    // to 15 characters followed by a 64-bit number.
    const char* columns[22] = {
        "T2 T2 W D D D D D D D", "D T26 T26 W T26 T41 T16 T102", "W D T35 W", "T16 W", "T26 D", "D", "T26 T26 W D",
        "T10 D", "T26 W D", "W T26 D D T26 T41 T16 T118", "W D", "T11 W W", "W W", "D", "W T26 T41 T16 D",
        "T11 T26 W W", "D", "T26 W W", "D", "T26 T41", "T26 W", "T3 W W"};
    // These queries return a single sum or a value calculated from sums without GROUP BY, which in
    // SQL yields one row even when nothing matches, and that row holds NULL.
    const std::set<int> withIndicator = {6, 14, 17, 19};
    for (int n = 1; n <= 22; ++n) {
        SCOPED_TRACE(n);
        std::istringstream kinds(columns[n - 1]);
        std::vector<std::string> defs;
        for (std::string k; kinds >> k;)
            defs.push_back(k);

        si::Row row, nullRow;
        std::wstring line;
        long long bytes = 0;
        // Builds the scripted row together with the line and the bytes it must produce. For Q4,
        // "T16 W", that is "x", a tab and "7", with 1 + 8 = 9 bytes, so two rows count 18.
        for (size_t i = 0; i < defs.size(); ++i) {
            const char kind = defs[i][0];
            row.push_back(kind == 'T' ? Value("x") : kind == 'W' ? Value(7) : Value(2.5));
            // Only the first column is NULL; the others keep their values, so a failure can come
            // from nowhere else.
            nullRow.push_back(i == 0 ? Value::Null() : row.back());
            line += (i ? L"\t" : L"") + std::wstring(kind == 'T' ? L"x" : kind == 'W' ? L"7" : L"2.5");
            bytes += kind == 'T' ? 1 : 8;
        }

        si::Reset();
        // The pattern matches any statement, so the same two rows answer whichever query runs.
        si::OnMatch(".").Rows({row, row});
        kxtest::WideCapture out;
        CXact& job = Job(500 + n);
        ASSERT_TRUE(RunWritten(n, out)) << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(out.str(), line + L"\n" + line + L"\n");
        EXPECT_EQ(out.Flushes(), 2);   // each line as it is written
        EXPECT_EQ(job.m_nXactBytes, 2 * bytes);
        EXPECT_EQ(job.GetTimer().GetRows(), 2);
        EXPECT_TRUE(job.GetTimer().HasEnded());

        const auto defines = si::Journal(si::CallKind::Define);
        ASSERT_EQ(defines.size(), defs.size());
        for (size_t i = 0; i < defs.size(); ++i) {
            const char kind = defs[i][0];
            // Positions of OCI defines start at 1, the index here at 0.
            EXPECT_EQ(defines[i].position, i + 1);
            EXPECT_EQ(defines[i].type, kind == 'T' ? SQLT_STR : kind == 'W' ? SQLT_INT : SQLT_FLT) << i;
            EXPECT_EQ(defines[i].size, kind == 'T' ? std::stoi(defs[i].substr(1)) : 8) << i;
        }
        const auto executes = Executes();
        ASSERT_EQ(executes.size(), 1u);
        // Zero iterations execute a SELECT without fetching, so every row has to come through the
        // fetch calls counted below.
        EXPECT_EQ(executes[0].iters, 0u);
        EXPECT_EQ(executes[0].mode, static_cast<ub4>(OCI_DEFAULT));
        const auto fetches = si::Journal(si::CallKind::Fetch);
        // Two rows need three fetches: only the third, which returns OCI_NO_DATA, tells the loop
        // that it is done.
        ASSERT_EQ(fetches.size(), 3u);
        for (const si::Call& f : fetches)
            EXPECT_EQ(f.iters, 1u);
        EXPECT_EQ(fetches.back().status, OCI_NO_DATA);

        // A NULL in the first column.
        si::Reset();
        // The error records are kept apart from the scripted client, so resetting the client
        // doesn't clear them.
        errors.records.clear();
        si::OnMatch(".").Rows({nullRow});
        out.str(L"");
        const BOOL ok = RunWritten(n, out);
        EXPECT_TRUE(job.GetTimer().HasEnded());
        // With an indicator the NULL is a full row, written as 0 and counted with 8 bytes. Without
        // one the fetch itself fails, so nothing is counted or written and the statement is broken
        // off.
        if (withIndicator.count(n)) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out.str(), L"0\n");
            EXPECT_EQ(job.m_nXactBytes, 8);
            EXPECT_TRUE(errors.records.empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out.str(), L"");
            EXPECT_EQ(job.GetTimer().GetRows(), 0);
            EXPECT_TRUE(errors.Has("ORA-01405")) << ::testing::PrintToString(errors.Messages());
            EXPECT_EQ(Count(si::CallKind::Break), 1u);
        }
        // Holds for both outcomes: the failed fetch must free its statement just as the finished
        // one does.
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
}

// The very first fetch reports the end of the rows. That is a normal end, so the timer stops and
// no break is sent.
TEST_F(QueryTest, EmptyResultSucceedsWithNothingCounted)
{
    si::OnMatch(".").Rows({});
    CXact& job = Job(505);
    std::string text;
    EXPECT_TRUE(Run(5, text));
    EXPECT_EQ(job.GetTimer().GetRows(), 0);
    EXPECT_EQ(job.m_nXactBytes, 0);
    EXPECT_TRUE(job.GetTimer().HasEnded());
    EXPECT_EQ(Count(si::CallKind::Break), 0u);
}

// A value longer than its buffer comes back cut, with information: the
// query fails and says why.
TEST_F(QueryTest, CutTextFailsTheQuery)
{
    // The first column of Q4 has room for 15 characters and the terminating zero, which the second
    // row's text exceeds.
    si::OnMatch(".").Rows({{"1-URGENT", 5}, {"A-PRIORITY-TOO-LONG-FOR-ITS-BUFFER", 6}});
    kxtest::WideCapture out;
    EXPECT_FALSE(RunWritten(4, out));
    // Rows are written as they arrive, so the good row before the failure stays in the results and
    // in the row count.
    EXPECT_EQ(out.str(), L"1-URGENT\t5\n");
    EXPECT_TRUE(errors.Has("ORA-01406")) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Job(504).GetTimer().GetRows(), 1);
    EXPECT_EQ(Count(si::CallKind::Break), 1u);
}

// A fetch error of Q13 and Q14 is reported too.
TEST_F(QueryTest, FetchErrorsAreReported)
{
    for (int n : {13, 14, 21}) {
        SCOPED_TRACE(n);
        // Reset per query, so that the single break expected below belongs to this query alone.
        si::Reset();
        errors.records.clear();
        si::OnMatch(".").Rows({{1, 2}, {3, 4}}).FetchError(1, 3113, "end-of-file on communication channel");
        std::string text;
        EXPECT_FALSE(Run(n, text));
        EXPECT_TRUE(errors.Has("ORA-03113")) << ::testing::PrintToString(errors.Messages());
        EXPECT_TRUE(Job(500 + n).GetTimer().HasEnded());
        // The break is sent after a failed fetch as well, even when the error says that the
        // connection is gone.
        EXPECT_EQ(Count(si::CallKind::Break), 1u);
    }
}

// The row fetched when the cancel is seen is counted, not written.
TEST_F(QueryTest, CancelDuringTheFetchBreaksOff)
{
    si::OnMatch(".").Rows({{"1-URGENT", 5}, {"2-HIGH", 6}, {"3-MEDIUM", 7}});
    CXact& job = Job(504);
    // Requested before the run starts, yet the statement is still executed and one row fetched:
    // the request is looked at only inside the fetch loop, after the row has been counted.
    job.RequestCancel();
    kxtest::WideCapture out;
    EXPECT_FALSE(RunWritten(4, out));
    // The request stays on the job until it is taken back, and would break off its next run too.
    job.ResetCancel();
    EXPECT_EQ(out.str(), L"");
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    // Eight characters of "1-URGENT" and 8 for the number.
    EXPECT_EQ(job.m_nXactBytes, 8 + 8);
    EXPECT_TRUE(job.GetTimer().HasEnded());
    EXPECT_EQ(Count(si::CallKind::Break), 1u);
    EXPECT_EQ(si::Journal(si::CallKind::Fetch).size(), 1u);
    // A cancel returns 0 like a failure, but must not be reported as an error.
    EXPECT_TRUE(errors.records.empty());
}

// A failed execute is reported and frees the statement; Q14 also ends its
// timer.
TEST_F(QueryTest, FailedExecuteIsReported)
{
    for (int n : {3, 14}) {
        SCOPED_TRACE(n);
        si::Reset();
        errors.records.clear();
        si::OnMatch(".").Error(942, "table or view does not exist");
        std::string text;
        EXPECT_FALSE(Run(n, text));
        EXPECT_TRUE(errors.Has("ORA-00942"));
        // Q3 follows the common course and leaves its timer running after a failed execute.
        EXPECT_EQ(Job(500 + n).GetTimer().HasEnded(), n == 14);
        // Defines come after the execute, so a failed execute must leave none in the journal.
        EXPECT_EQ(Count(si::CallKind::Define), 0u);
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
}

// Q11 binds 0.0001 / scale as a double; a bind that fails stops the query.
TEST_F(QueryTest, FractionIsBoundByScale)
{
    for (double scale : {1.0, 10.0}) {
        SCOPED_TRACE(scale);
        si::Reset();
        // The scale is read at each execution, not when the job is made: the same job binds 0.0001
        // at scale 1 and 0.00001 at scale 10.
        benchmark->SetBenchmarkScale(scale);
        std::string text;
        ASSERT_TRUE(Run(11, text)) << ::testing::PrintToString(errors.Messages());
        const auto executes = Executes();
        ASSERT_EQ(executes.size(), 1u);
        const si::BoundValue* fraction = executes[0].Bound(0, ":fraction");
        ASSERT_TRUE(fraction);
        EXPECT_EQ(fraction->type, SQLT_FLT);
        EXPECT_DOUBLE_EQ(fraction->value.AsFloat(), 0.0001 / scale);
    }

    // A template without the placeholder: the bind fails.
    si::Reset();
    CTPCH_Query_ORA8& job = static_cast<CTPCH_Query_ORA8&>(Job(511));
    const KXString saved = job.m_szSQL;
    // Has no markers either, so it goes to the prepare as it stands and the first thing to fail is
    // the bind of :fraction.
    job.m_szSQL = L"SELECT 1 FROM DUAL";
    std::string text;
    EXPECT_FALSE(Run(11, text));
    job.m_szSQL = saved;
    EXPECT_TRUE(errors.Has("ORA-01036")) << ::testing::PrintToString(errors.Messages());
    // The bind comes before the execute, so its failure must keep the statement from running at
    // all.
    EXPECT_EQ(Executes().size(), 0u);
}

// Q16 takes eight and Q22 seven distinct values of the job's own unique
// generator at every execution, also once its range is used up.
TEST_F(QueryTest, DistinctValuesAfterTheRangeIsUsedUp)
{
    // The runs are chosen to ask for more values than the range holds: 8 x 8 = 64 out of 50 sizes,
    // and 5 x 7 = 35 out of 25 codes. The range runs out within the seventh run of Q16 and the
    // fourth of Q22, where a refill could bring back a value already in the list.
    const struct {
        int query;
        const char* list;
        int count, high, runs;
    } cases[] = {{16, "p_size IN \\(([^)]*)\\)", 8, 50, 8}, {22, "in \\(([^)]*)\\)", 7, 25, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        for (int run = 0; run < c.runs; ++run) {
            si::Reset();
            std::string text;
            // No scripted generator is set here, so the job's own one carries its state from run
            // to run.
            ASSERT_TRUE(Run(c.query, text));
            std::smatch m;
            // Finds the first list only, which suffices for Q22, whose second list repeats it. The
            // match points into text, so text must stay unchanged while m is read.
            ASSERT_TRUE(std::regex_search(text, m, std::regex(c.list))) << text;
            std::set<int> values;
            // Blanks in place of quotes and commas let one loop read both forms, the bare numbers
            // of Q16 and the quoted codes of Q22.
            std::istringstream list(std::regex_replace(m[1].str(), std::regex("[',]"), " "));
            for (int v; list >> v;) {
                EXPECT_GE(v, 1);
                EXPECT_LE(v, c.high);
                values.insert(v);
            }
            // The set drops repeats, so a value drawn twice within one list leaves it smaller than
            // the count.
            EXPECT_EQ(values.size(), static_cast<size_t>(c.count)) << text;
        }
    }
}
