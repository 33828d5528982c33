// The test interface: values, rules and the journal.
#include "Convert.h"

#include <cstdio>
#include <cstdlib>

namespace OCIStandIn {

using namespace Impl;

namespace {

Rule AddRule(Target target, const std::string& text, bool exact) {
  auto data = std::make_shared<RuleData>();
  data->target = target;
  data->exact = exact;
  data->text = text;
  // Compiled before the rule is listed and before the lock is taken, so a malformed pattern throws
  // and leaves the rules as they were.
  if (!exact) data->pattern = std::regex(text);
  State& st = State::Get();
  Lock lock(st.mutex);
  st.rules.push_back(data);
  // The returned object shares the data already in the list, so setters chained after this call
  // change the active rule.
  return Rule(data);
}

// Replaces the rule's result, keeping the part not given.
void SetResult(RuleData& d, const std::vector<Column>* columns, const std::vector<Row>* rows) {
  // Builds a new result set instead of editing the old one, so a query that still holds the old
  // pointer keeps reading unchanged rows.
  auto result = std::make_shared<ResultSet>(*d.result);
  if (columns) result->columns = *columns;
  if (rows) result->rows = *rows;
  d.result = std::move(result);
}

}  // namespace

Value::Value(int v) : Value(Int(v)) {}
Value::Value(long v) : Value(Int(v)) {}
Value::Value(long long v) : Value(Int(v)) {}
Value::Value(double v) : Value(Float(v)) {}
// A null pointer becomes an empty text, not a NULL value; use Null for that.
Value::Value(const char* v) : Value(Text(v ? v : "")) {}
Value::Value(std::string v) : Value(Text(std::move(v))) {}

Value Value::Null() { return Value(); }

Value Value::Int(long long v) {
  Value x;
  x.m_kind = Kind::Int;
  x.m_int = v;
  return x;
}

Value Value::Float(double v) {
  Value x;
  x.m_kind = Kind::Float;
  x.m_float = v;
  return x;
}

Value Value::Text(std::string v) {
  Value x;
  x.m_kind = Kind::Text;
  x.m_text = std::move(v);
  return x;
}

Value Value::DateTime(int year, int month, int day, int hour, int minute, int second) {
  Value x;
  x.m_kind = Kind::Date;
  x.m_date = OCIStandIn::Date{year, month, day, hour, minute, second};
  return x;
}

// Copies of the value share one immutable result set, so copying a cursor value does not copy its
// rows.
Value Value::Cursor(ResultSet result) {
  Value x;
  x.m_kind = Kind::Cursor;
  x.m_cursor = std::make_shared<const ResultSet>(std::move(result));
  return x;
}

Value Value::MissingFile() {
  Value x;
  x.m_kind = Kind::MissingFile;
  return x;
}

// Meant for display: text is put in quotes without escaping quotes inside it, and numbers go
// through TextOf.
std::string Value::ToString() const {
  switch (m_kind) {
    case Kind::Null: return "NULL";
    case Kind::Text: return "'" + m_text + "'";
    case Kind::Date: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m_date.year, m_date.month, m_date.day,
                    m_date.hour, m_date.minute, m_date.second);
      return buf;
    }
    case Kind::Cursor: return "CURSOR(" + std::to_string(m_cursor ? m_cursor->rows.size() : 0) + " rows)";
    case Kind::MissingFile: return "MISSING FILE";
    default: return TextOf(*this);
  }
}

// Kinds must agree before contents are compared, so Value(1) and Value(1.0) differ. Two NULLs are
// equal here, unlike in SQL.
bool Value::operator==(const Value& o) const {
  if (m_kind != o.m_kind) return false;
  switch (m_kind) {
    case Kind::Int: return m_int == o.m_int;
    case Kind::Float: return m_float == o.m_float;
    case Kind::Text: return m_text == o.m_text;
    case Kind::Date: return m_date == o.m_date;
    // Compares pointers, not rows: cursors built separately from identical rows are unequal, while
    // copies of one cursor value are equal.
    case Kind::Cursor: return m_cursor == o.m_cursor;
    default: return true;
  }
}

// Every setter changes the shared rule under the server's lock.
Rule& Rule::Change(const std::function<void(RuleData&)>& change) {
  // The change runs before this method returns, so the setters may capture their arguments by
  // reference. It must not call anything that takes this lock again, since the mutex is not
  // recursive.
  State& st = State::Get();
  Lock lock(st.mutex);
  change(*m_data);
  return *this;
}

Rule& Rule::Once() {
  return Change([](RuleData& d) { d.once = true; });
}

Rule& Rule::Error(int oraCode, std::string text) {
  return Change([&](RuleData& d) {
    d.status = OCI_ERROR;
    d.code = oraCode;
    d.message = std::move(text);
  });
}

Rule& Rule::Info(int oraCode, std::string text) {
  return Change([&](RuleData& d) {
    d.status = OCI_SUCCESS_WITH_INFO;
    d.code = oraCode;
    d.message = std::move(text);
  });
}

// Clears the code left by an earlier Error or Info, so the last of these setters in a chain
// decides both status and code.
Rule& Rule::Status(sword status) {
  return Change([&](RuleData& d) {
    d.status = status;
    d.code = 0;
  });
}

// Replaces the columns and keeps the rows, so Columns and Rows can be chained in either order.
// With no columns set, Describe derives them from the rows.
Rule& Rule::Columns(std::vector<Column> columns) {
  return Change([&](RuleData& d) { SetResult(d, &columns, nullptr); });
}

Rule& Rule::Rows(std::vector<Row> rows) {
  return Change([&](RuleData& d) { SetResult(d, nullptr, &rows); });
}

Rule& Rule::FetchError(std::size_t row, int oraCode, std::string text) {
  return Change([&](RuleData& d) {
    d.hasFetchError = true;
    d.fetchErrorRow = row;
    d.fetchErrorCode = oraCode;
    d.fetchErrorText = std::move(text);
  });
}

Rule& Rule::RowCount(ub4 rows) {
  return Change([&](RuleData& d) {
    d.hasRowCount = true;
    d.rowCount = rows;
  });
}

Rule& Rule::Out(const std::string& name, Value value) {
  return Change([&](RuleData& d) { d.outByName.emplace_back(name, std::move(value)); });
}

// Positions count placeholders from 1, in the order in which Analyze lists them.
Rule& Rule::Out(ub4 position, Value value) {
  return Change([&](RuleData& d) { d.outByPosition.emplace_back(position, std::move(value)); });
}

Rule& Rule::Commits() {
  return Change([](RuleData& d) { d.commits = true; });
}

Rule& Rule::Block(std::chrono::milliseconds timeout) {
  return Change([&](RuleData& d) {
    d.block = true;
    d.blockTimeout = timeout;
  });
}

Rule& Rule::IgnoreBreak() {
  return Change([](RuleData& d) { d.ignoresBreak = true; });
}

// The text must equal the statement exactly, including case and blanks. The pattern forms below
// search within the text, so they need ^ and $ to match all of it.
Rule On(const std::string& sql) { return AddRule(Target::Sql, sql, true); }
Rule OnMatch(const std::string& regex) { return AddRule(Target::Sql, regex, false); }
Rule OnAttach(const std::string& regex) { return AddRule(Target::Attach, regex, false); }
Rule OnSessionBegin(const std::string& regex) { return AddRule(Target::SessionBegin, regex, false); }
Rule OnBind(const std::string& regex) { return AddRule(Target::Bind, regex, false); }
Rule OnPrepare(const std::string& regex) { return AddRule(Target::Prepare, regex, false); }

// Iteration 0 is the first one executed, not the first array element: with a row offset of 1 it
// holds element 1. The name may have a colon and any case. The result points into this Call and is
// null when nothing matches, so it must not outlive the Call.
const BoundValue* Call::Bound(std::size_t iteration, const std::string& placeholder) const {
  if (iteration >= binds.size()) return nullptr;
  std::string name = Normalize(placeholder);
  for (const BoundValue& v : binds[iteration])
    if (v.name == name) return &v;
  return nullptr;
}

std::vector<Call> Journal() {
  State& st = State::Get();
  Lock lock(st.mutex);
  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // recording.
  return st.journal;
}

std::vector<Call> Journal(CallKind kind) {
  State& st = State::Get();
  Lock lock(st.mutex);
  std::vector<Call> calls;
  for (const Call& c : st.journal)
    if (c.kind == kind) calls.push_back(c);
  return calls;
}

HandleCounts Counts(HandleKind kind) {
  State& st = State::Get();
  Lock lock(st.mutex);
  // Uses find because indexing the map would add an entry for a kind that was merely asked about.
  auto it = st.counts.find(kind);
  return it == st.counts.end() ? HandleCounts{} : it->second;
}

std::size_t LiveHandles() {
  State& st = State::Get();
  Lock lock(st.mutex);
  return st.live.size();
}

std::size_t InvalidHandleCalls() {
  State& st = State::Get();
  Lock lock(st.mutex);
  return st.invalidCalls;
}

std::uint64_t IdOf(const void* handle) {
  State& st = State::Get();
  Lock lock(st.mutex);
  // Peek does not count a miss as an invalid call, so a test can ask about a freed handle without
  // changing that counter. The result 0 is free to mean "not live" because ids start at 1.
  Handle* h = st.Peek(handle);
  return h ? h->id : 0;
}

bool WaitForBlockedExecute(std::chrono::milliseconds timeout) {
  State& st = State::Get();
  Lock lock(st.mutex);
  // Waiting releases the lock, which lets the executing thread get in and raise the count. The
  // condition is tested first, so an execute that is already blocked returns true at once; a
  // timeout returns false.
  return st.changed.wait_for(lock, timeout, [&] { return st.blockedExecutes > 0; });
}

// Drops rules and journal but keeps handles, their counts and the invalid-call counter, so
// prepared statements stay usable across a reset.
void Reset() {
  State& st = State::Get();
  Lock lock(st.mutex);
  st.rules.clear();
  st.journal.clear();
  // Makes Entry refuse sequence numbers from the old journal, which would otherwise name unrelated
  // new calls.
  ++st.generation;
  // Pending lists hold sequence numbers of the journal just emptied, so a later commit must not
  // find them.
  for (const Handle* h : st.live)
    if (h->kind == HandleKind::SvcCtx) static_cast<SvcCtx*>(const_cast<Handle*>(h))->pending.clear();
}

}  // namespace OCIStandIn

namespace OCIStandIn {
namespace {

// A process that runs the library with no test of its own to script it (an
// agent that a test starts) takes one rule from its environment:
// OCI_STANDIN_HANG, a regular expression. A statement whose text holds a
// match blocks for a day, whatever OCIBreak says.
[[maybe_unused]] const bool g_hangRule = [] {
  // An unset or empty variable adds no rule. This runs during static initialization, which works
  // because State::Get creates the state on first use.
  const char* hang = std::getenv("OCI_STANDIN_HANG");
  if (hang && *hang) OnMatch(hang).Block(std::chrono::hours(24)).IgnoreBreak();
  return true;
}();

}  // namespace
}  // namespace OCIStandIn
