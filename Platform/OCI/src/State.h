// Handles, rules and journal of the fake server, guarded by one lock.
#pragma once

#include <OCIStandIn.h>

#include "SqlText.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace OCIStandIn::Impl {

struct ErrorRecord {
  bool set = false;
  int code = 0;
  std::string text;  // "ORA-%05d: ..."
};

struct Handle {
  Handle(HandleKind k, Handle* p) : kind(k), parent(p) {}
  virtual ~Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HandleKind kind;
  std::uint64_t id = 0;
  Handle* parent;
  std::vector<Handle*> children;
};

struct Env : Handle {
  using Handle::Handle;
  ErrorRecord error;
};

struct ErrorH : Handle {
  using Handle::Handle;
  ErrorRecord error;
};

struct Server : Handle {
  using Handle::Handle;
  bool attached = false;
  std::string connect;
};

struct Session : Handle {
  using Handle::Handle;
  std::string user, password;
  bool begun = false;
};

struct SvcCtx : Handle {
  using Handle::Handle;
  Server* server = nullptr;    // checked against the live set before use
  Session* session = nullptr;  // likewise
  std::vector<std::size_t> pending;  // journal seqs of the open transaction
  bool blocked = false;
  bool breakRequested = false;
};

// Where one element of a bind or define lives.
struct Cell {
  void* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  sb2* ind = nullptr;
  ub2* len = nullptr;
  ub2* rcode = nullptr;
};

// The buffers of a bind or define and their strides.
struct Buffers {
  void* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  void* ind = nullptr;
  ub2* len = nullptr;
  ub2* rcode = nullptr;
  bool strided = false;
  ub4 valueSkip = 0, indSkip = 0, lenSkip = 0, rcodeSkip = 0;

  Cell At(std::size_t i) const;
};

struct Stmt;

struct Bind : Handle {
  using Handle::Handle;
  Stmt* stmt = nullptr;
  std::size_t slot = 0;  // index of its placeholder
  Buffers buf;
  ub4 maxDataSize = 0;
};

struct Define : Handle {
  using Handle::Handle;
  Stmt* stmt = nullptr;
  ub4 position = 0;
  Buffers buf;
  ub4 mode = OCI_DEFAULT;
};

struct Param : Handle {
  using Handle::Handle;
  Column column;
};

struct Lob : Handle {  // LOB and file locators
  using Handle::Handle;
  std::string data;
  bool isNull = true;
  bool exists = true;
  bool open = false;
  bool polling = false;
  std::size_t pollOffset = 0;
};

struct TextDesc : Handle {  // row ids and intervals
  using Handle::Handle;
  std::string text;
};

// A LONG value being handed out piece by piece.
struct PieceState {
  bool active = false;
  std::vector<std::pair<Define*, Value>> columns;
  std::size_t current = 0;
  std::size_t offset = 0;
  bool bufferSet = false;
  void* buf = nullptr;
  ub4* alen = nullptr;
  sb2* ind = nullptr;
  ub2* rcode = nullptr;
};

struct Stmt : Handle {
  using Handle::Handle;
  std::string sql;
  SqlInfo info;
  bool prepared = false;
  std::uint64_t svcId = 0;   // service context of the latest execute
  std::vector<Bind*> binds;  // one per placeholder, null when unbound
  std::map<ub4, Define*> defines;

  bool described = false;
  std::vector<Column> columns;
  std::shared_ptr<const ResultSet> result;  // open query, null otherwise
  std::size_t nextRow = 0;
  ub4 rowCount = 0;
  bool hasFetchError = false;
  std::size_t fetchErrorRow = 0;
  int fetchErrorCode = 0;
  std::string fetchErrorText;
  PieceState piece;
};

enum class Target { Sql, Attach, SessionBegin, Bind, Prepare };

struct RuleData {
  Target target = Target::Sql;
  bool exact = true;
  std::string text;
  std::regex pattern;
  bool once = false;

  sword status = OCI_SUCCESS;
  int code = 0;
  std::string message;
  bool hasColumns = false;
  std::shared_ptr<const ResultSet> result = std::make_shared<ResultSet>();
  bool hasFetchError = false;
  std::size_t fetchErrorRow = 0;
  int fetchErrorCode = 0;
  std::string fetchErrorText;
  bool hasRowCount = false;
  ub4 rowCount = 0;
  std::vector<std::pair<std::string, Value>> outByName;
  std::vector<std::pair<ub4, Value>> outByPosition;
  bool commits = false;
  bool block = false;
  std::chrono::milliseconds blockTimeout{0};
  bool ignoresBreak = false;
};

// Kind of a handle type (OCI_HTYPE_*) or descriptor type (OCI_DTYPE_*).
bool KindOfType(ub4 type, HandleKind& kind);
std::string FormatOra(int code, const std::string& text);
std::string Normalize(const std::string& placeholder);  // upper case, no ':'
std::vector<Column> Describe(const ResultSet& result);
sword Fail(ErrorH* err, int code, const std::string& text);  // records and returns OCI_ERROR
void Clear(ErrorH* err);

class State {
 public:
  static State& Get();

  std::mutex mutex;
  std::condition_variable changed;

  // Live handle of the given kind, or null (counted as an invalid call).
  template <class T>
  T* Find(const void* p, HandleKind kind) {
    Handle* h = Peek(p);
    if (!h || h->kind != kind) {
      ++invalidCalls;
      return nullptr;
    }
    return static_cast<T*>(h);
  }
  Handle* Peek(const void* p) const;  // live handle or null, not counted

  template <class T>
  T* Create(HandleKind kind, Handle* parent) {
    auto* h = new T(kind, parent);
    Adopt(h);
    return h;
  }
  void Free(Handle* h);

  std::shared_ptr<RuleData> Match(Target target, const std::string& text);
  std::size_t Record(Call call);
  Call* Entry(std::size_t seq, std::uint64_t generation);

  std::unordered_set<const Handle*> live;
  std::map<HandleKind, HandleCounts> counts;
  std::size_t invalidCalls = 0;
  std::vector<std::shared_ptr<RuleData>> rules;
  std::vector<Call> journal;
  std::uint64_t generation = 0;  // bumped by Reset, so stale seqs are ignored
  std::size_t blockedExecutes = 0;

 private:
  void Adopt(Handle* h);
  void Release(Handle* h);
  std::uint64_t m_nextId = 1;
};

using Lock = std::unique_lock<std::mutex>;

}  // namespace OCIStandIn::Impl
