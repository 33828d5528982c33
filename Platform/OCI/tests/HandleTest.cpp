/*
 * Checks the handle side of the fake OCI: which handles die with their parent, how bad handles are
 * refused, how attributes are read and written, and how failures reach the error handle. The tests
 * start from the fixture's session, script server replies where they need them, make plain OCI
 * calls, and then compare return codes, counters or the call journal. Handle counters are read
 * first and compared as differences, because the fixture has already allocated handles of its own.
 */
#include "Fixture.h"

namespace {

using HandleTest = OciTest;

TEST_F(HandleTest, FreeingAStatementFreesItsBindsDefinesAndParameters) {
  si::HandleCounts binds = si::Counts(si::HandleKind::Bind);
  si::HandleCounts defines = si::Counts(si::HandleKind::Define);
  si::On("SELECT a FROM t WHERE b = :b").Rows({{1}});
  OCIStmt* stmt = Prepare("SELECT a FROM t WHERE b = :b");
  int b = 7, a = 0;
  OCIBind* bind = nullptr;
  OCIDefine* def = nullptr;
  OCIParam* param = nullptr;
  ASSERT_EQ(OCIBindByName(stmt, &bind, err, Text(":b"), -1, &b, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                          OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(OCIDefineByPos(stmt, &def, err, 1, &a, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(Execute(stmt, 1), OCI_SUCCESS);
  ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&param), 1), OCI_SUCCESS);
  EXPECT_EQ(si::Counts(si::HandleKind::Bind).live, binds.live + 1);
  EXPECT_EQ(si::Counts(si::HandleKind::Define).live, defines.live + 1);

  // A single free of the statement has to take the bind, the define and the parameter with it.
  // None of the three is freed by hand here.
  ASSERT_EQ(OCIHandleFree(stmt, OCI_HTYPE_STMT), OCI_SUCCESS);
  EXPECT_EQ(si::Counts(si::HandleKind::Bind).freed, binds.freed + 1);
  EXPECT_EQ(si::Counts(si::HandleKind::Define).live, defines.live);
  // IdOf gives 0 for a handle that is no longer live, so the stale pointers show that the children
  // are gone.
  EXPECT_EQ(si::IdOf(param), 0u);
  EXPECT_EQ(si::IdOf(def), 0u);
}

TEST_F(HandleTest, FreedMistypedAndNullHandlesAreRefusedAndCounted) {
  OCIStmt* stmt = nullptr;
  ASSERT_EQ(Alloc(&stmt, OCI_HTYPE_STMT), OCI_SUCCESS);
  std::size_t before = si::InvalidHandleCalls();
  // The wrong type must be refused without harming the statement, because the next line still
  // expects to free it properly.
  EXPECT_EQ(OCIHandleFree(stmt, OCI_HTYPE_ENV), OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIHandleFree(stmt, OCI_HTYPE_STMT), OCI_SUCCESS);
  EXPECT_EQ(OCIHandleFree(stmt, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIStmtPrepare(stmt, err, Text("SELECT 1 FROM dual"), 18, OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIHandleFree(nullptr, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  // Four calls are counted: the free under the wrong type, the second free, the prepare on the
  // freed statement and the free of null. The one valid free adds nothing.
  EXPECT_EQ(si::InvalidHandleCalls(), before + 4);
}

TEST_F(HandleTest, DescriptorsAreChildrenOfTheEnvironment) {
  si::HandleCounts rowids = si::Counts(si::HandleKind::Rowid);
  OCIRowid* rid = nullptr;
  OCILobLocator* lob = nullptr;
  ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void**>(&rid), OCI_DTYPE_ROWID, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void**>(&lob), OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  // A refused free must leave the row id alive: the next call frees it under its right type, and
  // the freed count then rises by exactly one.
  EXPECT_EQ(OCIDescriptorFree(rid, OCI_DTYPE_LOB), OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIDescriptorFree(rid, OCI_DTYPE_ROWID), OCI_SUCCESS);
  EXPECT_EQ(si::Counts(si::HandleKind::Rowid).freed, rowids.freed + 1);
  // The LOB locator goes with the environment in TearDown.
}

TEST_F(HandleTest, AttributesRoundTrip) {
  OCIServer* srv = nullptr;
  OCISession* ses = nullptr;
  ASSERT_EQ(OCIAttrGet(svc, OCI_HTYPE_SVCCTX, &srv, nullptr, OCI_ATTR_SERVER, err), OCI_SUCCESS);
  ASSERT_EQ(OCIAttrGet(svc, OCI_HTYPE_SVCCTX, &ses, nullptr, OCI_ATTR_SESSION, err), OCI_SUCCESS);
  EXPECT_NE(si::IdOf(srv), 0u);
  OraText* user = nullptr;
  ub4 len = 0;
  // The attribute comes back as a pointer and a length, so the string is built from both and does
  // not count on a terminator.
  ASSERT_EQ(OCIAttrGet(ses, OCI_HTYPE_SESSION, &user, &len, OCI_ATTR_USERNAME, err), OCI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(user), len), "SCOTT");

  OCIStmt* stmt = Prepare("UPDATE t SET a = :a WHERE b = :B AND c = :a");
  ub4 count = 0;
  ASSERT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_BIND_COUNT, err), OCI_SUCCESS);
  // The SQL has three placeholders but two distinct names: the repeated :a counts once and :B is
  // the other.
  EXPECT_EQ(count, 2u);
  int a = 0;
  OCIBind* bind = nullptr;
  ASSERT_EQ(OCIBindByPos(stmt, &bind, err, 1, &a, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ub4 maxData = 1000, readBack = 0;
  EXPECT_EQ(OCIAttrSet(bind, OCI_HTYPE_BIND, &maxData, 0, OCI_ATTR_MAXDATA_SIZE, err), OCI_SUCCESS);
  EXPECT_EQ(OCIAttrGet(bind, OCI_HTYPE_BIND, &readBack, nullptr, OCI_ATTR_MAXDATA_SIZE, err), OCI_SUCCESS);
  EXPECT_EQ(readBack, 1000u);

  // The handle is valid but a user name is no attribute of a statement. That gives OCI_ERROR with
  // a record to read, while a handle of the wrong type gives OCI_INVALID_HANDLE.
  EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_USERNAME, err), OCI_ERROR);
  EXPECT_EQ(LastError(), "24315|ORA-24315: illegal attribute type");
  // A handle passed under another handle type's name is refused.
  EXPECT_EQ(OCIAttrSet(svc, OCI_HTYPE_SERVER, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, err), OCI_INVALID_HANDLE);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

// The cases cover leading blanks, a comment line, an opening parenthesis and lower case, none of
// which may hide the first keyword. TRUNCATE has no type of its own here and reports 0.
TEST_F(HandleTest, StatementTypeComesFromTheFirstWord) {
  struct Case {
    const char* sql;
    ub2 type;
  } cases[] = {
      {"SELECT 1 FROM dual", OCI_STMT_SELECT},
      {"  -- note\n(select 1 from dual)", OCI_STMT_SELECT},
      {"WITH x AS (SELECT 1 a FROM dual) SELECT a FROM x", OCI_STMT_SELECT},
      {"update t set a = 1", OCI_STMT_UPDATE},
      {"DELETE FROM t", OCI_STMT_DELETE},
      {"INSERT INTO t VALUES (1)", OCI_STMT_INSERT},
      {"CREATE TABLE t (a NUMBER)", OCI_STMT_CREATE},
      {"DROP TABLE t", OCI_STMT_DROP},
      {"ALTER SESSION SET CURRENT_SCHEMA=X", OCI_STMT_ALTER},
      {"BEGIN NULL; END;", OCI_STMT_BEGIN},
      {"DECLARE n NUMBER; BEGIN NULL; END;", OCI_STMT_DECLARE},
      {"TRUNCATE TABLE t", 0},
  };
  for (const Case& c : cases) {
    OCIStmt* stmt = Prepare(c.sql);
    // Starts at a value no case expects, so the 0 for TRUNCATE can only come from the call itself.
    ub2 type = 99;
    EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err), OCI_SUCCESS);
    EXPECT_EQ(type, c.type) << c.sql;
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
  }
}

TEST_F(HandleTest, ScriptedLogOnFailuresReachTheErrorHandle) {
  si::OnAttach("^BADHOST$").Error(12545, "Connect failed because target host or object does not exist");
  si::OnSessionBegin("^NOBODY$").Once().Error(1017, "invalid username/password; logon denied");
  OCIServer* srv = nullptr;
  OCISession* ses = nullptr;
  OCISvcCtx* ctx = nullptr;
  ASSERT_EQ(Alloc(&srv, OCI_HTYPE_SERVER), OCI_SUCCESS);
  ASSERT_EQ(Alloc(&ctx, OCI_HTYPE_SVCCTX), OCI_SUCCESS);
  ASSERT_EQ(Alloc(&ses, OCI_HTYPE_SESSION), OCI_SUCCESS);

  // The length of -1 has the name read up to its terminator, which the match with the BADHOST rule
  // confirms.
  EXPECT_EQ(OCIServerAttach(srv, err, Text("BADHOST"), -1, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(), "12545|ORA-12545: Connect failed because target host or object does not exist");
  // The same server handle can attach after a failure, and the success clears the old record, so
  // LastError then finds none.
  EXPECT_EQ(OCIServerAttach(srv, err, Text("ORCL"), 4, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(LastError(), "none");

  OCIAttrSet(ctx, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
  OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("NOBODY"), 6, OCI_ATTR_USERNAME, err);
  EXPECT_EQ(OCISessionBegin(ctx, err, ses, OCI_CRED_RDBMS, OCI_SYSDBA), OCI_ERROR);
  EXPECT_EQ(LastError(), "1017|ORA-01017: invalid username/password; logon denied");
  // The session is set on the context although its begin failed. Executing must therefore be
  // refused with 1012 until a later begin succeeds.
  OCIAttrSet(ctx, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
  OCIStmt* stmt = Prepare("SELECT 1 FROM dual");
  EXPECT_EQ(Execute(stmt, 0, 0, OCI_DEFAULT, ctx), OCI_ERROR);
  EXPECT_EQ(LastError(), "1012|ORA-01012: not logged on");

  EXPECT_EQ(OCISessionBegin(ctx, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS);  // the rule was one-shot
  // The same statement and context now work without a new prepare, because only the log-on state
  // has changed.
  EXPECT_EQ(Execute(stmt, 0, 0, OCI_DEFAULT, ctx), OCI_SUCCESS);
  auto begins = si::Journal(si::CallKind::SessionBegin);
  // Failed calls are journaled too: entry 0 is SCOTT from SetUp, entry 1 the refused SYSDBA
  // attempt and entry 2 the successful retry.
  ASSERT_EQ(begins.size(), 3u);  // the fixture's own log-on first
  EXPECT_EQ(begins[1].user, "NOBODY");
  EXPECT_EQ(begins[1].mode, static_cast<ub4>(OCI_SYSDBA));
  EXPECT_EQ(begins[1].error, 1017);
  EXPECT_EQ(begins[2].status, OCI_SUCCESS);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(HandleTest, ErrorGetTruncatesToTheBufferAndHasOneRecord) {
  si::On("DROP TABLE missing").Error(942, "table or view does not exist");
  OCIStmt* stmt = Prepare("DROP TABLE missing");
  ASSERT_EQ(Execute(stmt, 1), OCI_ERROR);
  sb4 code = 0;
  // Ten bytes hold nine characters and the terminator, exactly "ORA-00942", with the code padded
  // to five digits. The cut message still returns OCI_SUCCESS and the full numeric code.
  OraText small[10];
  EXPECT_EQ(OCIErrorGet(err, 1, nullptr, &code, small, sizeof small, OCI_HTYPE_ERROR), OCI_SUCCESS);
  EXPECT_EQ(code, 942);
  EXPECT_STREQ(reinterpret_cast<char*>(small), "ORA-00942");
  EXPECT_EQ(OCIErrorGet(err, 2, nullptr, &code, small, sizeof small, OCI_HTYPE_ERROR), OCI_NO_DATA);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

}  // namespace
