/*
 * Tests statement execution through the OCI calls themselves: array binds, bind errors, rule
 * matching, out-values, transactions and breaks. Most tests script the server's answers with
 * rules, prepare and bind a statement, execute it, and then compare both the client buffers and
 * the journal with what was expected. Rules and journal are shared by all handles, so a test that
 * scripts the same statement twice resets them in between.
 */
#include "Fixture.h"

#include <future>
#include <thread>

namespace {

using ExecuteTest = OciTest;
using si::Value;
using namespace std::chrono_literals;

TEST_F(ExecuteTest, ArrayBindsAreReadAtExecuteByStrideFromTheRowOffset) {
  const char* sql = "INSERT INTO C_Order_Line (ol_o_id, ol_amount, ol_dist_info, ol_delivery_d) "
                    "VALUES (:ol_o_id, :ol_amount, :ol_dist_info, :null_date)";
  OCIStmt* stmt = Prepare(sql);
  long ids[4] = {10, 11, 12, 13};
  float amounts[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  // Value and indicator sit side by side in one struct, so neither array is packed and both need a
  // stride of sizeof(Line).
  struct Line {
    char dist[25];
    sb2 ind;
  } lines[4] = {{"a", 0}, {"b", 0}, {"c", -1}, {"d", 0}};
  unsigned char dates[4][7];
  for (auto& d : dates) {
    // These seven bytes are one date in the external DATE format; the journal must give it back as
    // 1899-01-01.
    const unsigned char day[7] = {118, 199, 1, 1, 1, 1, 1};
    std::memcpy(d, day, 7);
  }
  OCIBind* b[4] = {};
  // The four binds vary how a name is given: with an explicit length of 8 that includes the colon,
  // in upper case, without a colon, and null-terminated with length -1. All must find their
  // placeholder.
  OCIBindByName(stmt, &b[0], err, Text(":ol_o_id"), 8, ids, 8, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                OCI_DEFAULT);
  OCIBindByName(stmt, &b[1], err, Text(":OL_AMOUNT"), -1, amounts, 4, SQLT_FLT, nullptr, nullptr, nullptr, 0,
                nullptr, OCI_DEFAULT);
  OCIBindByName(stmt, &b[2], err, Text("ol_dist_info"), -1, lines[0].dist, 25, SQLT_STR, &lines[0].ind, nullptr,
                nullptr, 0, nullptr, OCI_DEFAULT);
  OCIBindByName(stmt, &b[3], err, Text(":null_date"), -1, dates, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0, nullptr,
                OCI_DEFAULT);
  // Strides are set after the bind and for this one alone; the other three arrays advance by their
  // element size.
  OCIBindArrayOfStruct(b[2], err, sizeof(Line), sizeof(Line), 0, 0);

  // The iteration count is an end index, not a number of rows: 4 with offset 1 runs elements 1, 2
  // and 3, hence three rows below.
  ASSERT_EQ(Execute(stmt, 4, 1), OCI_SUCCESS);
  ub4 rows = 0;
  OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, err);
  EXPECT_EQ(rows, 3u);

  si::Call exec = si::Journal(si::CallKind::Execute).at(0);
  // The journal keeps the arguments as passed, while binds has one entry per iteration that ran.
  EXPECT_EQ(exec.iters, 4u);
  EXPECT_EQ(exec.rowoff, 1u);
  ASSERT_EQ(exec.binds.size(), 3u);
  // Iteration 0 reads ids[1], which is 11, and iteration 2 reads ids[3], which is 13.
  EXPECT_EQ(exec.Bound(0, ":ol_o_id")->value, Value(11));
  EXPECT_EQ(exec.Bound(2, "OL_O_ID")->value, Value(13));
  // Iteration 1 reads amounts[2]. The value 3.5 is exact in a float, so it equals the double after
  // widening.
  EXPECT_EQ(exec.Bound(1, "ol_amount")->value, Value(3.5));
  EXPECT_EQ(exec.Bound(0, "ol_dist_info")->value, Value("b"));
  // Iteration 1 uses lines[2], whose indicator is -1, so the text "c" in its buffer is ignored.
  EXPECT_TRUE(exec.Bound(1, "ol_dist_info")->value.IsNull());
  EXPECT_EQ(exec.Bound(2, "null_date")->value, Value::DateTime(1899, 1, 1));
  EXPECT_EQ(exec.Bound(2, "null_date")->type, SQLT_DAT);

  auto bindCalls = si::Journal(si::CallKind::Bind);
  ASSERT_EQ(bindCalls.size(), 4u);
  // Names are journaled in normalized form and positions count from 1, even though this bind was
  // made by name.
  EXPECT_EQ(bindCalls[2].name, "OL_DIST_INFO");
  EXPECT_EQ(bindCalls[2].position, 3u);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(ExecuteTest, BindMistakesAreRefusedAsTheServerWould) {
  // Only A and B are placeholders here: the colon in 'x:y' is inside a literal and :z is inside a
  // comment, so binding :z must fail.
  OCIStmt* stmt = Prepare("UPDATE t SET a = :a WHERE b = :b AND c = 'x:y' -- :z\n");
  int v = 1;
  OCIBind* b = nullptr;
  EXPECT_EQ(OCIBindByName(stmt, &b, err, Text(":z"), -1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                          OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(), "1036|ORA-01036: illegal variable name/number");
  // Position 3 is one past the two placeholders.
  EXPECT_EQ(OCIBindByPos(stmt, &b, err, 3, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_ERROR);
  ASSERT_EQ(OCIBindByPos(stmt, &b, err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // Only position 1, which is :a, has been bound so far. The refused calls above must not have
  // filled a slot.
  EXPECT_EQ(Execute(stmt, 1), OCI_ERROR);
  EXPECT_EQ(LastError(), "1008|ORA-01008: not all variables bound");
  ASSERT_EQ(OCIBindByName(stmt, &b, err, Text(":b"), 2, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                          OCI_DEFAULT), OCI_SUCCESS);
  // An UPDATE needs at least one iteration. A query may be executed with 0, as the transaction
  // test does with its SELECT.
  EXPECT_EQ(Execute(stmt, 0), OCI_ERROR);
  EXPECT_EQ(LastError(), "24333|ORA-24333: zero iteration count");
  EXPECT_EQ(Execute(stmt, 1), OCI_SUCCESS);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(ExecuteTest, ScriptedBindFailuresHitOnlyTheirPlaceholder) {
  // Bind rules match the normalized name, without colon and in upper case, so the pattern is B and
  // not :b. The anchors keep it from hitting longer names that contain a B.
  si::OnBind("^B$").Once().Error(1036, "illegal variable name/number");
  OCIStmt* stmt = Prepare("UPDATE t SET a = :a WHERE b = :b");
  int v = 1;
  OCIBind* b = nullptr;
  auto bind = [&](const char* name) {
    return OCIBindByName(stmt, &b, err, Text(name), -1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                         OCI_DEFAULT);
  };
  EXPECT_EQ(bind(":a"), OCI_SUCCESS);
  EXPECT_EQ(bind(":b"), OCI_ERROR);
  EXPECT_EQ(LastError(), "1036|ORA-01036: illegal variable name/number");
  auto binds = si::Journal(si::CallKind::Bind);
  // The refused bind is journaled too, with its error status.
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_EQ(binds[1].name, "B");
  EXPECT_EQ(binds[1].status, OCI_ERROR);
  EXPECT_EQ(Execute(stmt, 1), OCI_ERROR);  // :b stays unbound
  EXPECT_EQ(bind(":b"), OCI_SUCCESS);      // the rule was one-shot
  EXPECT_EQ(Execute(stmt, 1), OCI_SUCCESS);
  EXPECT_EQ(OCIHandleFree(stmt, OCI_HTYPE_STMT), OCI_SUCCESS);
}

TEST_F(ExecuteTest, RulesMatchExactlyOrByPatternAndOneShotRulesAreUsedUp) {
  // Both rules fit the statement. The exact one was added first and wins the first execute; being
  // one-shot it is then gone, so the second execute falls through to the pattern.
  si::On("DROP TABLE C_Stock").Once().Error(942, "table or view does not exist");
  si::OnMatch("^DROP TABLE ").Error(4043, "object does not exist");
  OCIStmt* stmt = Prepare("DROP TABLE C_Stock");
  EXPECT_EQ(Execute(stmt, 1), OCI_ERROR);
  EXPECT_EQ(LastError(), "942|ORA-00942: table or view does not exist");
  EXPECT_EQ(Execute(stmt, 1), OCI_ERROR);
  EXPECT_EQ(LastError(), "4043|ORA-04043: object does not exist");
  auto execs = si::Journal(si::CallKind::Execute);
  ASSERT_EQ(execs.size(), 2u);
  EXPECT_EQ(execs[0].error, 942);
  EXPECT_EQ(execs[1].status, OCI_ERROR);
  // A failed execute takes no part in a transaction, even for DDL, which would otherwise commit.
  EXPECT_EQ(execs[1].tx, si::TxState::None);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(ExecuteTest, PlsqlOutBindsAreWrittenByNameAndPosition) {
  const char* block = "BEGIN C_SP_New_Order(:w_id, :c_last, :c_discount, :o_id, :retry); END;";
  // Out-values are addressed with a colon, without one in another case, and by position, where 4
  // is :o_id. The OCI_NO_DATA status must not stop them from being written.
  si::On(block)
      .Out(":c_last", "BARBARABLE")
      .Out("C_DISCOUNT", Value::Null())
      .Out(4, 3001)
      .Status(OCI_NO_DATA);
  OCIStmt* stmt = Prepare(block);
  // The rule gives no out-value for w and retry; retry starts at 5 so that an unwanted write would
  // show.
  long w = 1, oid = 0, retry = 5;
  char last[21] = "";
  float discount = 0.25f;
  // Starts at 0, so the -1 checked later can only come from the execute.
  sb2 discountInd = 0;
  OCIBind* b = nullptr;
  OCIBindByName(stmt, &b, err, Text(":w_id"), -1, &w, 8, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  OCIBindByName(stmt, &b, err, Text(":c_last"), -1, last, 21, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                OCI_DEFAULT);
  OCIBindByName(stmt, &b, err, Text(":c_discount"), -1, &discount, 4, SQLT_FLT, &discountInd, nullptr, nullptr, 0,
                nullptr, OCI_DEFAULT);
  OCIBindByName(stmt, &b, err, Text(":o_id"), -1, &oid, 8, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  OCIBindByName(stmt, &b, err, Text(":retry"), -1, &retry, 8, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                OCI_DEFAULT);
  EXPECT_EQ(Execute(stmt, 1), OCI_NO_DATA);
  EXPECT_STREQ(last, "BARBARABLE");
  EXPECT_EQ(discountInd, -1);
  EXPECT_FLOAT_EQ(discount, 0.25f);  // a NULL leaves the buffer as it was
  EXPECT_EQ(oid, 3001);
  EXPECT_EQ(retry, 5);
  // The values sent are those before the block ran.
  EXPECT_EQ(si::Journal(si::CallKind::Execute).at(0).Bound(0, "o_id")->value, Value(0));

  // A NULL out-value into a bind without indicator is an error.
  si::Reset();
  // The reset removed the first rule, which would otherwise match before this one. The statement
  // and its binds are kept, and :o_id was bound with a null indicator pointer.
  si::On(block).Out(":o_id", Value::Null());
  EXPECT_EQ(Execute(stmt, 1), OCI_ERROR);
  EXPECT_EQ(LastError(), "1405|ORA-01405: fetched column value is NULL");
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(ExecuteTest, CommitAndRollbackEndTheTransactionOfTheirOwnServiceContext) {
  // A second service context on the same server state, used to show that ending one transaction
  // leaves the other open.
  OCISvcCtx* other = LogOn("LOADER");
  si::On("BEGIN claim; END;").Commits();
  OCIStmt* ins = Prepare("INSERT INTO t VALUES (1)");
  OCIStmt* upd = Prepare("UPDATE t SET a = 2");
  OCIStmt* ddl = Prepare("CREATE TABLE u (a NUMBER)");
  OCIStmt* claim = Prepare("BEGIN claim; END;");
  OCIStmt* sel = Prepare("SELECT a FROM t");

  ASSERT_EQ(Execute(ins, 1), OCI_SUCCESS);                  // 0: svc
  ASSERT_EQ(Execute(upd, 1, 0, OCI_DEFAULT, other), OCI_SUCCESS);  // 1: other
  ASSERT_EQ(Execute(sel, 0), OCI_SUCCESS);                  // 2: queries take no part
  // Entry 1 is the only open change of this context; entry 0 belongs to svc and must stay pending.
  ASSERT_EQ(OCITransRollback(other, err, OCI_DEFAULT), OCI_SUCCESS);  // 3
  ASSERT_EQ(Execute(upd, 1, 0, OCI_DEFAULT, other), OCI_SUCCESS);  // 4
  ASSERT_EQ(Execute(claim, 1, 0, OCI_DEFAULT, other), OCI_SUCCESS);  // 5: commits 4 and itself
  ASSERT_EQ(Execute(ins, 1, 0, OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);  // 6: commits 0 and itself
  ASSERT_EQ(Execute(ins, 1), OCI_SUCCESS);                  // 7
  ASSERT_EQ(Execute(ddl, 1), OCI_SUCCESS);                  // 8: commits 7
  ASSERT_EQ(Execute(ins, 1), OCI_SUCCESS);                  // 9: left open

  auto j = si::Journal();
  auto tx = [&](std::size_t i) { return std::make_pair(j[i].tx, j[i].txEnd); };
  using P = std::pair<si::TxState, std::size_t>;
  // The ten calls numbered above are the last in the journal, so base is the index of call 0.
  // Sequence numbers equal indexes, which lets txEnd be compared with base plus a call number.
  std::size_t base = j.size() - 10;  // the journal holds the second log-on before
  auto at = [&](std::size_t i) { return tx(base + i); };
  // The second part is the call that ended the transaction. Call 6 commits on success, so it ends
  // both call 0 and itself, as checked for 6 below.
  EXPECT_EQ(at(0), P(si::TxState::Committed, base + 6));
  EXPECT_EQ(at(1), P(si::TxState::RolledBack, base + 3));
  EXPECT_EQ(at(2).first, si::TxState::None);
  EXPECT_EQ(j[base + 3].ended, std::vector<std::size_t>{base + 1});
  EXPECT_EQ(at(4), P(si::TxState::Committed, base + 5));
  EXPECT_EQ(at(5), P(si::TxState::Committed, base + 5));
  EXPECT_EQ(at(6), P(si::TxState::Committed, base + 6));
  EXPECT_EQ(at(7), P(si::TxState::Committed, base + 8));
  EXPECT_EQ(at(9).first, si::TxState::Pending);
  ASSERT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_SUCCESS);
  // Calls 0, 6 and 7 were already committed, so this commit ends call 9 alone.
  EXPECT_EQ(si::Journal().back().ended, std::vector<std::size_t>{base + 9});

  for (OCIStmt* s : {ins, upd, ddl, claim, sel}) OCIHandleFree(s, OCI_HTYPE_STMT);
}

TEST_F(ExecuteTest, BreakFromAnotherThreadEndsABlockedExecute) {
  // The 30 seconds are a limit, not an expected duration: if the break is lost, the test fails
  // instead of hanging.
  si::On("BEGIN slow; END;").Block(30s);
  OCIStmt* stmt = Prepare("BEGIN slow; END;");
  // The execute blocks its caller, so it runs on its own thread while this one sends the break.
  auto running = std::async(std::launch::async, [&] { return Execute(stmt, 1); });
  // The break must come after the execute has really blocked; sent earlier, it could find nothing
  // to interrupt.
  ASSERT_TRUE(si::WaitForBlockedExecute(30s));
  ASSERT_EQ(OCIBreak(svc, err), OCI_SUCCESS);
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(running.get(), OCI_ERROR);
  EXPECT_EQ(LastError(), "1013|ORA-01013: user requested cancel of current operation");
  auto breaks = si::Journal(si::CallKind::Break);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_TRUE(breaks[0].interrupted);
  EXPECT_EQ(si::Journal(si::CallKind::Execute).at(0).error, 1013);

  // Without a break the execute goes on after the timeout; a break then interrupts nothing.
  si::Reset();
  // Nobody breaks this one, so the block runs out after 10 ms and the execute succeeds.
  si::On("BEGIN slow; END;").Block(10ms).RowCount(1);
  EXPECT_EQ(Execute(stmt, 1), OCI_SUCCESS);
  // A break with nothing running still succeeds; the journal entry tells the two cases apart
  // through interrupted.
  ASSERT_EQ(OCIBreak(svc, err), OCI_SUCCESS);
  EXPECT_FALSE(si::Journal(si::CallKind::Break).at(0).interrupted);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

}  // namespace
