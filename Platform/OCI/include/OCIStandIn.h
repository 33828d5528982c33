// Test interface of the scripted client library: answers by SQL text and a
// journal of the calls made. Only tests include this header.
#pragma once

#include <oci.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define OCI_STANDIN_API __attribute__((visibility("default")))

namespace OCIStandIn {

struct Date {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const Date& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second;
  }
};

struct ResultSet;

// A column value as the fake server holds it.
class OCI_STANDIN_API Value {
 public:
  enum class Kind { Null, Int, Float, Text, Date, Cursor, MissingFile };

  Value() = default;
  Value(int v);
  Value(long v);
  Value(long long v);
  Value(double v);
  Value(const char* v);
  Value(std::string v);

  static Value Null();
  static Value Int(long long v);
  static Value Float(double v);
  static Value Text(std::string v);
  static Value DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  static Value Cursor(ResultSet result);  // a ref cursor (cursor column or out-bind)
  static Value MissingFile();             // a file locator whose file is absent

  Kind GetKind() const { return m_kind; }
  bool IsNull() const { return m_kind == Kind::Null; }
  long long AsInt() const { return m_int; }
  double AsFloat() const { return m_float; }
  const std::string& AsText() const { return m_text; }
  const OCIStandIn::Date& AsDate() const { return m_date; }
  std::shared_ptr<const ResultSet> AsCursor() const { return m_cursor; }
  std::string ToString() const;
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

 private:
  Kind m_kind = Kind::Null;
  long long m_int = 0;
  double m_float = 0;
  std::string m_text;
  OCIStandIn::Date m_date;
  std::shared_ptr<const ResultSet> m_cursor;
};

// A described column. Types are the server's data type codes (SQLT_CHR 1
// VARCHAR2, SQLT_NUM 2 NUMBER, SQLT_DAT 12 DATE, SQLT_LNG 8 LONG ...).
struct Column {
  std::string name;
  ub2 type = SQLT_CHR;
  ub2 size = 0;
  ub2 precision = 0;
  sb1 scale = 0;
  bool nullable = true;
  std::string typeName;
  std::string schemaName;
};

using Row = std::vector<Value>;

struct ResultSet {
  std::vector<Column> columns;  // derived from the first rows when left empty
  std::vector<Row> rows;
};

namespace Impl {
struct RuleData;
}

// A scripted answer. Rules are tried in the order they were added; the first
// that matches answers. Every setter may be chained.
class OCI_STANDIN_API Rule {
 public:
  explicit Rule(std::shared_ptr<Impl::RuleData> data) : m_data(std::move(data)) {}

  Rule& Once();                                   // removed after its first match
  Rule& Error(int oraCode, std::string text);     // OCI_ERROR with "ORA-%05d: text"
  Rule& Info(int oraCode, std::string text);      // OCI_SUCCESS_WITH_INFO with that record
  Rule& Status(sword status);                     // a bare status, no error record
  Rule& Columns(std::vector<Column> columns);     // describe result
  Rule& Rows(std::vector<Row> rows);              // query rows
  Rule& FetchError(std::size_t row, int oraCode, std::string text);  // fetching that row fails
  Rule& RowCount(ub4 rows);                       // OCI_ATTR_ROW_COUNT after DML
  Rule& Out(const std::string& name, Value value);  // out-bind by placeholder name
  Rule& Out(ub4 position, Value value);             // out-bind by position
  Rule& Commits();                                // the statement ends its transaction with a commit
  Rule& Block(std::chrono::milliseconds timeout);  // wait for OCIBreak or the timeout first
  Rule& IgnoreBreak();                             // with Block: OCIBreak does not end the wait

 private:
  Rule& Change(const std::function<void(Impl::RuleData&)>& change);
  std::shared_ptr<Impl::RuleData> m_data;
};

OCI_STANDIN_API Rule On(const std::string& sql);           // the exact SQL text
OCI_STANDIN_API Rule OnMatch(const std::string& regex);    // SQL text containing a match
OCI_STANDIN_API Rule OnAttach(const std::string& regex);   // server attach, by connect string
OCI_STANDIN_API Rule OnSessionBegin(const std::string& regex);  // session begin, by user name
OCI_STANDIN_API Rule OnBind(const std::string& regex);     // a bind, by placeholder (upper case, no ':')
// A prepare, by SQL text containing a match: its status, error or information
// (Status, Error, Info); a statement that gets an error is not prepared.
OCI_STANDIN_API Rule OnPrepare(const std::string& regex);

enum class CallKind {
  Prepare, Bind, Define, Execute, Fetch, Commit, Rollback, Break, Attach, Detach, SessionBegin, SessionEnd
};

enum class TxState { None, Pending, Committed, RolledBack };

struct BoundValue {
  std::string name;  // placeholder, upper case, without ':'
  ub4 position = 0;
  ub2 type = 0;
  Value value;
};

struct OCI_STANDIN_API Call {
  CallKind kind = CallKind::Prepare;
  std::size_t seq = 0;          // place in the journal
  std::uint64_t svc = 0;        // service context id
  std::uint64_t stmt = 0;       // statement id
  std::string sql;              // statement text
  std::string name;             // Bind: placeholder
  ub4 position = 0;             // Bind, Define
  ub2 type = 0;                 // Bind, Define: external type
  sb4 size = 0;                 // Bind, Define: value size
  ub4 mode = 0;                 // Execute, Define, SessionBegin, Commit, Rollback
  ub4 iters = 0;                // Execute: iterations; Fetch: rows asked
  ub4 rowoff = 0;               // Execute
  ub4 rows = 0;                 // Execute, Fetch: rows fetched or changed
  sword status = OCI_SUCCESS;
  int error = 0;                // Oracle error number of the outcome
  std::vector<std::vector<BoundValue>> binds;  // Execute: per iteration from rowoff
  TxState tx = TxState::None;   // Execute
  std::size_t txEnd = 0;        // Execute: seq of the commit or rollback that ended it
  std::vector<std::size_t> ended;  // Commit, Rollback: seqs of the executes ended
  std::string connect;          // Attach
  std::string user, password;   // SessionBegin
  bool interrupted = false;     // Break: an execute was waiting and ended

  // Bound value of one iteration by placeholder name (with or without ':').
  const BoundValue* Bound(std::size_t iteration, const std::string& placeholder) const;
};

enum class HandleKind {
  Env, Error, Server, SvcCtx, Session, Stmt, Bind, Define, Param, Lob, File, Rowid, IntervalYM, IntervalDS
};

struct HandleCounts {
  std::size_t allocated = 0;
  std::size_t freed = 0;
  std::size_t live = 0;
};

OCI_STANDIN_API std::vector<Call> Journal();
OCI_STANDIN_API std::vector<Call> Journal(CallKind kind);
OCI_STANDIN_API HandleCounts Counts(HandleKind kind);
OCI_STANDIN_API std::size_t LiveHandles();          // all kinds together
OCI_STANDIN_API std::size_t InvalidHandleCalls();   // calls given a freed, null or mistyped handle
OCI_STANDIN_API std::uint64_t IdOf(const void* handle);  // 0 when not a live handle
// Waits until an execute blocks in a Block rule; false on timeout.
OCI_STANDIN_API bool WaitForBlockedExecute(std::chrono::milliseconds timeout);
// Drops every rule and the journal; handles and counts stay.
OCI_STANDIN_API void Reset();

}  // namespace OCIStandIn
