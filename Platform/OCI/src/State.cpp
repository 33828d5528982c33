/*
 * Keeps the fake server's shared state: the set of live handles with their parent links and
 * counts, the scripted rules and the call journal. Handles enter through Adopt and leave through
 * Free, which takes the whole subtree with it. Match picks the rule for a text, Record appends a
 * call, and Entry finds it again by sequence number. None of these methods locks, so the caller
 * must hold the state's mutex around them.
 */
#include "State.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace OCIStandIn::Impl {

namespace {

bool IsHandleType(ub2 type) {
  switch (type) {
    case SQLT_RDD:
    case SQLT_RSET:
    case SQLT_CUR:
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE:
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
      return true;
    default:
      return false;
  }
}

// Moves a typed pointer by bytes, not elements; null stays null, so an absent indicator or length
// array is absent for every element.
template <class T>
T* Offset(T* base, std::size_t bytes) {
  return base ? reinterpret_cast<T*>(reinterpret_cast<char*>(base) + bytes) : nullptr;
}

// The first non-null value that is not text decides the type, even after text rows. Otherwise the
// column is text as wide as its longest value, between 1 and 4000: 'ab', NULL, 'abcde' gives
// SQLT_CHR of size 5.
Column DeriveColumn(const ResultSet& result, std::size_t j) {
  Column c;
  c.name = "COLUMN" + std::to_string(j + 1);
  c.type = SQLT_CHR;
  c.size = 1;
  for (const Row& row : result.rows) {
    if (j >= row.size() || row[j].IsNull()) continue;
    switch (row[j].GetKind()) {
      case Value::Kind::Int:
      case Value::Kind::Float:
        c.type = SQLT_NUM;
        c.size = 22;
        return c;
      case Value::Kind::Date:
        c.type = SQLT_DAT;
        c.size = 7;
        return c;
      case Value::Kind::Cursor:
        c.type = SQLT_RSET;
        c.size = 0;
        return c;
      case Value::Kind::MissingFile:
        c.type = SQLT_BFILEE;
        c.size = 530;
        return c;
      default:
        c.size = static_cast<ub2>(std::max<std::size_t>(c.size, std::min<std::size_t>(row[j].AsText().size(), 4000)));
    }
  }
  return c;
}

}  // namespace

// Locates element i of each array. Without strides the arrays are packed: for 8-byte integers,
// element 2 has its value at byte 16 and its indicator at byte 4. With strides the given skips
// apply, so a skip of 0 makes all elements share one slot.
Cell Buffers::At(std::size_t i) const {
  std::size_t natural = IsHandleType(type) ? sizeof(void*) : static_cast<std::size_t>(std::max<sb4>(size, 0));
  std::size_t vs = strided ? valueSkip : natural;
  std::size_t is = strided ? indSkip : sizeof(sb2);
  std::size_t ls = strided ? lenSkip : sizeof(ub2);
  std::size_t rs = strided ? rcodeSkip : sizeof(ub2);
  Cell c;
  c.value = Offset(value, i * vs);
  c.size = size;
  c.type = type;
  c.ind = static_cast<sb2*>(Offset(ind, i * is));
  c.len = Offset(len, i * ls);
  c.rcode = Offset(rcode, i * rs);
  return c;
}

bool KindOfType(ub4 type, HandleKind& kind) {
  switch (type) {
    case OCI_HTYPE_ENV: kind = HandleKind::Env; return true;
    case OCI_HTYPE_ERROR: kind = HandleKind::Error; return true;
    case OCI_HTYPE_SVCCTX: kind = HandleKind::SvcCtx; return true;
    case OCI_HTYPE_STMT: kind = HandleKind::Stmt; return true;
    case OCI_HTYPE_BIND: kind = HandleKind::Bind; return true;
    case OCI_HTYPE_DEFINE: kind = HandleKind::Define; return true;
    case OCI_HTYPE_SERVER: kind = HandleKind::Server; return true;
    case OCI_HTYPE_SESSION: kind = HandleKind::Session; return true;
    case OCI_DTYPE_LOB: kind = HandleKind::Lob; return true;
    case OCI_DTYPE_PARAM: kind = HandleKind::Param; return true;
    case OCI_DTYPE_ROWID: kind = HandleKind::Rowid; return true;
    case OCI_DTYPE_FILE: kind = HandleKind::File; return true;
    case OCI_DTYPE_INTERVAL_YM: kind = HandleKind::IntervalYM; return true;
    case OCI_DTYPE_INTERVAL_DS: kind = HandleKind::IntervalDS; return true;
    default: return false;
  }
}

std::string FormatOra(int code, const std::string& text) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
  return prefix + text;
}

// Trims blanks and drops one leading colon, so " :c_last " becomes "C_LAST" and compares equal to
// the names Analyze collects.
std::string Normalize(const std::string& placeholder) {
  std::size_t b = 0, e = placeholder.size();
  while (b < e && std::isspace(static_cast<unsigned char>(placeholder[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(placeholder[e - 1]))) --e;
  if (b < e && placeholder[b] == ':') ++b;
  std::string out = placeholder.substr(b, e - b);
  for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// Scripted columns win over derived ones. The width is that of the longest row; shorter rows count
// as null in the columns they lack.
std::vector<Column> Describe(const ResultSet& result) {
  if (!result.columns.empty()) return result.columns;
  std::size_t width = 0;
  for (const Row& row : result.rows) width = std::max(width, row.size());
  std::vector<Column> columns;
  for (std::size_t j = 0; j < width; ++j) columns.push_back(DeriveColumn(result, j));
  return columns;
}

sword Fail(ErrorH* err, int code, const std::string& text) {
  if (err) {
    err->error.set = true;
    err->error.code = code;
    err->error.text = FormatOra(code, text);
  }
  return OCI_ERROR;
}

void Clear(ErrorH* err) {
  if (err) err->error = ErrorRecord{};
}

State& State::Get() {
  static State* state = new State;  // never destroyed: calls may come from other statics at exit
  return *state;
}

Handle* State::Peek(const void* p) const {
  // The address is looked up in the live set before anything is read through it, so a stale
  // pointer gives null.
  auto* h = static_cast<const Handle*>(p);
  if (!p || !live.count(h)) return nullptr;
  return const_cast<Handle*>(h);
}

void State::Adopt(Handle* h) {
  // Ids start at 1 and are not reused, unlike addresses, which the allocator may hand out again.
  h->id = m_nextId++;
  if (h->parent) h->parent->children.push_back(h);
  live.insert(h);
  HandleCounts& c = counts[h->kind];
  ++c.allocated;
  ++c.live;
}

// Unlinks h from its parent first; Release leaves parent lists alone because it has already
// emptied them for the children it visits.
void State::Free(Handle* h) {
  if (h->parent) {
    auto& siblings = h->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  }
  Release(h);
}

void State::Release(Handle* h) {
  std::vector<Handle*> children;
  // The list is moved out before the recursion, and children go while h still exists, so they can
  // still reach it.
  children.swap(h->children);
  for (Handle* c : children) Release(c);

  if (h->kind == HandleKind::Bind) {
    auto* b = static_cast<Bind*>(h);
    // The slot is cleared only if it still holds this bind, as a later bind may have taken it.
    if (b->stmt && b->slot < b->stmt->binds.size() && b->stmt->binds[b->slot] == b) b->stmt->binds[b->slot] = nullptr;
  } else if (h->kind == HandleKind::Define) {
    auto* d = static_cast<Define*>(h);
    if (d->stmt) {
      auto it = d->stmt->defines.find(d->position);
      if (it != d->stmt->defines.end() && it->second == d) d->stmt->defines.erase(it);
      for (auto& column : d->stmt->piece.columns)
        if (column.first == d) d->stmt->piece = PieceState{};
    }
  }
  live.erase(h);
  HandleCounts& c = counts[h->kind];
  ++c.freed;
  --c.live;
  delete h;
}

// Rules are tried in the order they were added, and the first hit wins. Exact rules compare the
// whole text; patterns may match anywhere in it.
std::shared_ptr<RuleData> State::Match(Target target, const std::string& text) {
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    const RuleData& r = **it;
    if (r.target != target) continue;
    bool hit = r.exact ? r.text == text : std::regex_search(text, r.pattern);
    if (!hit) continue;
    // This copy keeps the rule alive after erase destroys the list's own pointer.
    std::shared_ptr<RuleData> rule = *it;
    if (rule->once) rules.erase(it);
    return rule;
  }
  return nullptr;
}

std::size_t State::Record(Call call) {
  // The sequence number is the index in the journal, which Entry relies on.
  call.seq = journal.size();
  journal.push_back(std::move(call));
  return journal.back().seq;
}

// Gives null for a number taken before the last reset. The pointer is good only until the next
// Record, which may move the vector.
Call* State::Entry(std::size_t seq, std::uint64_t gen) {
  if (gen != generation || seq >= journal.size()) return nullptr;
  return &journal[seq];
}

}  // namespace OCIStandIn::Impl
