/*
 * Checks how scripted rows travel from the fake server into a caller's buffers. A test scripts a
 * result for a SQL text, prepares the same text, defines output buffers and then gets rows through
 * the execute, through fetches, or both. Conversions, array strides, column descriptions,
 * piecewise reads, descriptors and cursors are covered, along with the status each one returns.
 * Defines may come before or after the execute, but must be in place before the first row is
 * fetched.
 */
#include "Fixture.h"

#include <thread>

namespace {

using QueryTest = OciTest;
using si::Value;

TEST_F(QueryTest, RowsAreConvertedToEachDefinesType) {
  const char* sql = "SELECT name, qty, price, born, note FROM t";
  si::On(sql).Rows({
      {"ab", 42, 2.5, Value::DateTime(2004, 3, 25, 14, 5, 9), Value::Null()},
      {"abcdefgh", "17", 7, Value::DateTime(1999, 12, 31), "x"},
  });
  OCIStmt* stmt = Prepare(sql);
  // Executing with 0 iterations fetches nothing, which is why the buffers can still be defined
  // afterwards.
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);
  // Five bytes leave room for four characters and the terminator, so "ab" fits and "abcdefgh" is
  // cut to "abcd".
  char name[5];
  long long qty = 0;
  float price = 0;
  unsigned char born[7];
  char note[8] = "keep";
  sb2 nameInd = 0, noteInd = 0;
  ub2 nameLen = 0, nameCode = 0;
  // One variable serves all five defines. Each handle belongs to the statement and is freed with
  // it, so losing the earlier pointers leaks nothing.
  OCIDefine* d = nullptr;
  OCIDefineByPos(stmt, &d, err, 1, name, sizeof name, SQLT_STR, &nameInd, &nameLen, &nameCode, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 2, &qty, 8, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 3, &price, 4, SQLT_FLT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 4, born, 7, SQLT_DAT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 5, note, sizeof note, SQLT_AVC, &noteInd, nullptr, nullptr, OCI_DEFAULT);

  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_STREQ(name, "ab");
  EXPECT_EQ(nameLen, 2);
  EXPECT_EQ(qty, 42);
  EXPECT_FLOAT_EQ(price, 2.5f);
  // Oracle's seven-byte date stores century and year plus 100, month and day as they are, and
  // hour, minute and second plus 1. So 2004-03-25 14:05:09 becomes 120, 104, 3, 25, 15, 6, 10.
  const unsigned char date[7] = {120, 104, 3, 25, 15, 6, 10};
  EXPECT_EQ(std::memcmp(born, date, 7), 0);
  // A NULL is told by the indicator alone; the buffer keeps its former content, so callers must
  // look at the indicator first.
  EXPECT_EQ(noteInd, -1);
  EXPECT_STREQ(note, "keep");

  // A text longer than its buffer is cut and reported as information.
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, 0, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
  EXPECT_STREQ(name, "abcd");
  // On truncation the indicator holds the full length of the value, 8, while the buffer holds only
  // four characters. The column's return code names the reason, and the other columns of the row
  // are still delivered.
  EXPECT_EQ(nameInd, 8);
  EXPECT_EQ(nameCode, 1406);
  EXPECT_EQ(qty, 17);
  EXPECT_EQ(LastError(), "1406|ORA-01406: fetched column value was truncated");
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

// Each case fails for its own reason: NULL with no indicator to report it, 5000000000 above the
// 2147483647 that four bytes hold, text that is no number, and a number asked for as a date.
TEST_F(QueryTest, ConversionFailuresAreErrors) {
  struct Case {
    Value value;
    ub2 type;
    sb4 size;
    bool indicator;
    std::string error;
  } cases[] = {
      {Value::Null(), SQLT_INT, 4, false, "1405|ORA-01405: fetched column value is NULL"},
      {5000000000LL, SQLT_INT, 4, true, "1455|ORA-01455: converting column overflows integer datatype"},
      {"abc", SQLT_FLT, 8, true, "1722|ORA-01722: invalid number"},
      {7, SQLT_DAT, 7, true, "932|ORA-00932: inconsistent datatypes"},
  };
  for (const Case& c : cases) {
    // Drops the rule of the previous case, since every case scripts the same SQL text with another
    // value. The session from SetUp stays usable.
    si::Reset();
    si::On("SELECT v FROM t").Rows({{c.value}});
    OCIStmt* stmt = Prepare("SELECT v FROM t");
    // Sixteen bytes, aligned for a double, are enough for the 4, 7 and 8 byte targets of the
    // cases.
    double buf[2] = {0, 0};
    sb2 ind = 0;
    OCIDefine* d = nullptr;
    OCIDefineByPos(stmt, &d, err, 1, buf, c.size, c.type, c.indicator ? &ind : nullptr, nullptr, nullptr, OCI_DEFAULT);
    // With one iteration the first row is fetched inside the execute, so the conversion error is
    // returned here and no separate fetch is needed.
    EXPECT_EQ(Execute(stmt, 1), OCI_ERROR) << c.value.ToString();
    EXPECT_EQ(LastError(), c.error);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
  }
}

TEST_F(QueryTest, ArrayFetchFillsByStrideThenEndsWithNoData) {
  const char* sql = "SELECT id, name FROM t ORDER BY id";
  si::On(sql).Rows({{1, "a"}, {2, "bb"}, {3, "ccc"}, {4, "d"}, {5, "e"}});
  struct Rec {
    int id;
    char name[6];
  } recs[3] = {};
  OCIStmt* stmt = Prepare(sql);
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  OCIDefineByPos(stmt, &d1, err, 1, &recs[0].id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d2, err, 2, recs[0].name, 6, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // The stride is the size of the whole record, padding included. Row n of each column therefore
  // lands n records after the address given to its define, keeping id and name of one row
  // together.
  OCIDefineArrayOfStruct(d1, err, sizeof(Rec), 0, 0, 0);
  OCIDefineArrayOfStruct(d2, err, sizeof(Rec), 0, 0, 0);

  ASSERT_EQ(Execute(stmt, 3), OCI_SUCCESS);  // the first rows arrive with the execute
  EXPECT_EQ(recs[2].id, 3);
  EXPECT_STREQ(recs[1].name, "bb");
  ub4 count = 0;
  // Three rows are asked for and two are left, so the call returns OCI_NO_DATA although it did
  // deliver rows. A caller that stops at this status without checking the count would lose rows 4
  // and 5.
  ASSERT_EQ(OCIStmtFetch(stmt, err, 3, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, err);
  // The row count is cumulative: 3 from the execute plus 2 from the fetch. Subtracting the
  // previous total tells how many records of the array are new.
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(recs[0].id, 4);
  EXPECT_EQ(recs[1].id, 5);
  EXPECT_EQ(recs[2].id, 3);  // not reached by the short fetch

  auto fetches = si::Journal(si::CallKind::Fetch);
  // Rows that came with the execute are journaled on the Execute entry, so only the explicit call
  // appears as a fetch, with 3 rows asked for and 2 delivered.
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].iters, 3u);
  EXPECT_EQ(fetches[0].rows, 2u);
  EXPECT_EQ(si::Journal(si::CallKind::Execute)[0].rows, 3u);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(QueryTest, FetchErrorRuleFailsAtItsRow) {
  // The row given to FetchError counts from zero: 1 means the second row, so the first fetch still
  // succeeds.
  si::On("SELECT a FROM t").Rows({{1}, {2}, {3}}).FetchError(1, 3113, "end-of-file on communication channel");
  OCIStmt* stmt = Prepare("SELECT a FROM t");
  int a = 0;
  OCIDefine* d = nullptr;
  OCIDefineByPos(stmt, &d, err, 1, &a, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(), "3113|ORA-03113: end-of-file on communication channel");
  // The failed fetch leaves the buffer as the first row filled it.
  EXPECT_EQ(a, 1);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(QueryTest, DescribeGivesColumnParameters) {
  si::Column id, name, obj;
  id.name = "ID";
  id.type = SQLT_NUM;
  id.size = 22;
  id.scale = -127;
  id.nullable = false;
  name.name = "COLUMN1";
  name.size = 30;
  obj.name = "SHAPE";
  obj.type = SQLT_NTY;
  obj.typeName = "POINT";
  obj.schemaName = "GEO";
  si::On("SELECT * FROM KX_REP_TABLE1").Columns({id, name, obj});
  OCIStmt* stmt = Prepare("SELECT * FROM KX_REP_TABLE1");
  // Describe-only makes the column parameters available without any row or define; the rule
  // scripts no rows at all.
  ASSERT_EQ(Execute(stmt, 0, 0, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  ub4 count = 0;
  OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, err);
  ASSERT_EQ(count, 3u);

  OCIParam* p = nullptr;
  ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), 1), OCI_SUCCESS);
  OraText* text = nullptr;
  ub4 len = 0;
  // Precision and nullable start at 9 so that the zeros expected below prove the calls wrote them.
  // Each variable has the width OCI uses for its attribute, because the call writes through an
  // untyped pointer.
  ub2 type = 0, size = 0, precision = 9;
  sb1 scale = 0;
  ub1 nullable = 9;
  OCIAttrGet(p, OCI_DTYPE_PARAM, &text, &len, OCI_ATTR_NAME, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, err);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), len), "ID");
  EXPECT_EQ(type, SQLT_NUM);
  EXPECT_EQ(size, 22);
  EXPECT_EQ(precision, 0);
  EXPECT_EQ(scale, -127);
  EXPECT_EQ(nullable, 0);

  ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), 3), OCI_SUCCESS);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &text, &len, OCI_ATTR_TYPE_NAME, err);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), len), "POINT");
  OCIAttrGet(p, OCI_DTYPE_PARAM, &text, &len, OCI_ATTR_SCHEMA_NAME, err);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), len), "GEO");
  // Positions run from 1 to the column count, so 4 is the first one past the three scripted
  // columns.
  EXPECT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), 4), OCI_ERROR);
  EXPECT_EQ(LastError(), "24334|ORA-24334: no descriptor for this position");
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(QueryTest, ColumnsAreDerivedFromRowsWhenNotScripted) {
  si::On("SELECT a, b, c FROM t").Rows({{Value::Null(), "xyz", Value::DateTime(2020, 1, 2)}, {1.5, "a", Value::Null()}});
  OCIStmt* stmt = Prepare("SELECT a, b, c FROM t");
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);
  // NULLs do not decide a type: column a is a number because of the 1.5 in the second row. Text
  // takes the longest value as its size, 3 for "xyz" against 1 for "a", while numbers report 22
  // and dates 7.
  ub2 expected[][2] = {{SQLT_NUM, 22}, {SQLT_CHR, 3}, {SQLT_DAT, 7}};
  for (ub4 pos = 1; pos <= 3; ++pos) {
    OCIParam* p = nullptr;
    ub2 type = 0, size = 0;
    ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), pos), OCI_SUCCESS);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err);
    EXPECT_EQ(type, expected[pos - 1][0]) << pos;
    EXPECT_EQ(size, expected[pos - 1][1]) << pos;
  }
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(QueryTest, LongIsFetchedPieceByPiece) {
  std::string longText(10000, 'x');
  // Distinct first and last characters make a lost, repeated or misplaced piece at either end show
  // up in the comparison.
  longText[0] = 'A';
  longText[9999] = 'Z';
  si::On("SELECT id, body FROM docs").Rows({{1, longText}, {2, Value::Null()}});
  OCIStmt* stmt = Prepare("SELECT id, body FROM docs");
  int id = 0;
  OCIDefine* d = nullptr;
  OCIDefineByPos(stmt, &d, err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // The LONG gets no buffer here; dynamic fetch makes OCIStmtFetch stop with OCI_NEED_DATA and ask
  // for one piece at a time. This define comes last so that d still points to it when readLong
  // compares handles.
  OCIDefineByPos(stmt, &d, err, 2, nullptr, 0x7fffffff, SQLT_LNG, nullptr, nullptr, nullptr, OCI_DYNAMIC_FETCH);
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);

  // Reads the rest of one row's LONG. Each round asks which piece is due, supplies a buffer for it
  // and fetches again, until the status is something other than OCI_NEED_DATA, which is then
  // returned.
  auto readLong = [&](std::string& out, std::vector<ub1>& pieces) {
    char piece[4000];
    for (;;) {
      void* h = nullptr;
      ub4 type = 0, iter = 0, idx = 0;
      ub1 inout = 0, which = 0;
      EXPECT_EQ(OCIStmtGetPieceInfo(stmt, err, &h, &type, &inout, &iter, &idx, &which), OCI_SUCCESS);
      EXPECT_EQ(h, static_cast<void*>(d));
      pieces.push_back(which);
      // The length goes in as the capacity and comes back as the bytes delivered, so it must be
      // set again for each piece.
      ub4 len = sizeof piece;
      OCIStmtSetPieceInfo(h, type, err, piece, &len, which, nullptr, nullptr);
      sword s = OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
      // Appending comes before the status test because the last piece arrives together with
      // OCI_SUCCESS.
      out.append(piece, len);
      if (s != OCI_NEED_DATA) return s;
    }
  };
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NEED_DATA);
  // The ordinary column before the LONG is already filled when the fetch stops for the first
  // piece.
  EXPECT_EQ(id, 1);
  std::string got;
  std::vector<ub1> pieces;
  EXPECT_EQ(readLong(got, pieces), OCI_SUCCESS);
  EXPECT_EQ(got, longText);
  // 10000 bytes through a 4000 byte buffer take 4000, 4000 and 2000. The piece kind is read before
  // each fetch, when the end is not yet known, so the third is still reported as a next piece.
  EXPECT_EQ(pieces, (std::vector<ub1>{OCI_FIRST_PIECE, OCI_NEXT_PIECE, OCI_NEXT_PIECE}));

  // A NULL LONG without an indicator fails its piece with 1405 and ends the row.
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NEED_DATA);
  got.clear();
  EXPECT_EQ(readLong(got, pieces), OCI_ERROR);
  EXPECT_EQ(LastError(), "1405|ORA-01405: fetched column value is NULL");
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(QueryTest, LobsFilesIntervalsAndRowIdsArriveThroughTheirDescriptors) {
  const char* sql = "SELECT doc, pic, iv, ROWID FROM t";
  std::string doc(9000, 'd');
  si::On(sql).Rows({{doc, Value::MissingFile(), "+02 03:04:05.000000", "AAAB12AAEAAAAGAAA"}});
  OCIStmt* stmt = Prepare(sql);
  OCILobLocator* lob = nullptr;
  OCILobLocator* file = nullptr;
  OCIInterval* iv = nullptr;
  OCIRowid* rid = nullptr;
  OCIDescriptorAlloc(env, reinterpret_cast<void**>(&lob), OCI_DTYPE_LOB, 0, nullptr);
  OCIDescriptorAlloc(env, reinterpret_cast<void**>(&file), OCI_DTYPE_FILE, 0, nullptr);
  OCIDescriptorAlloc(env, reinterpret_cast<void**>(&iv), OCI_DTYPE_INTERVAL_DS, 0, nullptr);
  OCIDescriptorAlloc(env, reinterpret_cast<void**>(&rid), OCI_DTYPE_ROWID, 0, nullptr);
  OCIDefine* d = nullptr;
  sb2 ind[4] = {};
  // For descriptor types the define takes the address of the locator pointer, not a data buffer.
  // The descriptors must therefore be allocated before the execute fetches into them.
  OCIDefineByPos(stmt, &d, err, 1, &lob, -1, SQLT_CLOB, &ind[0], nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 2, &file, -1, SQLT_BFILEE, &ind[1], nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 3, &iv, -1, SQLT_INTERVAL_DS, &ind[2], nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(stmt, &d, err, 4, &rid, sizeof rid, SQLT_RDD, &ind[3], nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(Execute(stmt, 1), OCI_SUCCESS);

  ASSERT_EQ(OCILobOpen(svc, err, lob, OCI_LOB_READONLY), OCI_SUCCESS);
  std::string got;
  char buf[4000];
  ub4 amount = 0;
  sword s;
  int calls = 0;
  do {
    // An amount of 0 asks for the value to its end. While the status is OCI_NEED_DATA, repeating
    // the call continues where the last one stopped, though the offset stays 1; amount returns the
    // size of each part. The 9000 characters take three calls: 4000, 4000 and 1000.
    s = OCILobRead(svc, err, lob, &amount, 1, buf, sizeof buf, nullptr, nullptr, 0, 0);
    got.append(buf, amount);
    ++calls;
  } while (s == OCI_NEED_DATA);
  EXPECT_EQ(s, OCI_SUCCESS);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(got, doc);
  EXPECT_EQ(OCILobClose(svc, err, lob), OCI_SUCCESS);

  // Starts as true so that the 0 below must come from the call. A missing file is a valid answer
  // to this question, whereas opening it is an error.
  boolean exists = 1;
  EXPECT_EQ(OCILobFileExists(svc, err, file, &exists), OCI_SUCCESS);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(OCILobFileOpen(svc, err, file, OCI_FILE_READONLY), OCI_ERROR);

  OraText text[64];
  size_t len = 0;
  ASSERT_EQ(OCIIntervalToText(env, err, iv, 0, 0, text, sizeof text, &len), OCI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), len), "+02 03:04:05.000000");

  // The row id goes back to the server as a bind.
  si::On("DELETE FROM t WHERE rowid = :r");
  OCIStmt* del = Prepare("DELETE FROM t WHERE rowid = :r");
  OCIBind* b = nullptr;
  OCIBindByName(del, &b, err, Text(":r"), -1, &rid, sizeof rid, SQLT_RDD, nullptr, nullptr, nullptr, 0, nullptr,
                OCI_DEFAULT);
  ASSERT_EQ(Execute(del, 1), OCI_SUCCESS);
  // The last entry is taken because the SELECT above has journaled an execute too. The bind is
  // found as "R" although it was made as ":r", and its journaled value is the text behind the
  // descriptor.
  auto exec = si::Journal(si::CallKind::Execute).back();
  EXPECT_EQ(exec.Bound(0, "R")->value, Value("AAAB12AAEAAAAGAAA"));
  OCIHandleFree(del, OCI_HTYPE_STMT);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(QueryTest, RefCursorOutBindIsFetchedOnItsOwnHandle) {
  const char* block = "BEGIN OPEN :c1 FOR SELECT a FROM t; :n := 2; END;";
  // Out values can be addressed by name or by position, here 2 for :n. Case is ignored in the
  // name, and the colon is optional in the bind call, as the bind of "n" below shows.
  si::On(block).Out(":C1", Value::Cursor({{}, {{10}, {20}}})).Out(2, 2);
  OCIStmt* stmt = Prepare(block);
  OCIStmt* cursor = nullptr;
  ASSERT_EQ(Alloc(&cursor, OCI_HTYPE_STMT), OCI_SUCCESS);
  long long n = 0;
  OCIBind* b = nullptr;
  // The caller allocates the cursor's statement handle and binds its address; executing the block
  // opens the result set on it.
  OCIBindByName(stmt, &b, err, Text(":c1"), -1, &cursor, 0, SQLT_RSET, nullptr, nullptr, nullptr, 0, nullptr,
                OCI_DEFAULT);
  OCIBindByName(stmt, &b, err, Text("n"), -1, &n, 8, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  ASSERT_EQ(Execute(stmt, 1), OCI_SUCCESS);
  EXPECT_EQ(n, 2);

  int a = 0;
  OCIDefine* d = nullptr;
  // The cursor is never executed itself. Its defines go on its own handle once the block has run,
  // and fetching can start at once.
  OCIDefineByPos(cursor, &d, err, 1, &a, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  std::vector<int> got;
  while (OCIStmtFetch(cursor, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT) == OCI_SUCCESS) got.push_back(a);
  EXPECT_EQ(got, (std::vector<int>{10, 20}));
  // The cursor is a statement handle of its own and not a child of the block's statement, so it is
  // freed separately.
  OCIHandleFree(cursor, OCI_HTYPE_STMT);
  OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

}  // namespace
