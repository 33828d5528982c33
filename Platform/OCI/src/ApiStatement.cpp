// Prepare, bind, define, execute and fetch, answered from the rules.
#include "Api.h"
#include "Cells.h"

#include <algorithm>
#include <cstring>

using namespace OCIStandIn;
using namespace OCIStandIn::Impl;

namespace {

// Running out of rows and needing another piece are normal results of a fetch, so they don't count
// as errors.
bool IsError(sword status) {
  return status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO && status != OCI_NO_DATA &&
         status != OCI_NEED_DATA;
}

// Orders statuses by severity, since their numeric values don't serve for that. Everything not
// listed, such as an invalid handle, ranks worst.
int Rank(sword status) {
  switch (status) {
    case OCI_SUCCESS: return 0;
    case OCI_SUCCESS_WITH_INFO: return 1;
    case OCI_NO_DATA: return 2;
    case OCI_NEED_DATA: return 3;
    default: return 4;
  }
}

// On a tie the first status stays. Worse(OCI_SUCCESS_WITH_INFO, OCI_NO_DATA) gives OCI_NO_DATA, as
// 2 is above 1.
sword Worse(sword a, sword b) { return Rank(b) > Rank(a) ? b : a; }

// Records an outcome's error in err and returns its status.
sword Report(ErrorH* err, const Outcome& o) {
  // An outcome with code 0 carries no message, so err is left alone and only the status tells of
  // the problem.
  if (err && o.code != 0) {
    err->error.set = true;
    err->error.code = o.code;
    err->error.text = FormatOra(o.code, o.text);
  }
  return o.status;
}

// Returns the statement to a blank state before a new prepare. The sql, info and prepared members
// are not touched here; OCIStmtPrepare sets them right after.
void Unprepare(State& st, Stmt* s) {
  // Loops over a copy, so freeing a child can't disturb the iteration if the statement's own list
  // changes.
  std::vector<Handle*> children = s->children;
  for (Handle* h : children) st.Free(h);
  // These containers hold plain pointers to the children just freed, so they must be emptied too.
  s->binds.clear();
  s->defines.clear();
  s->result.reset();
  s->described = false;
  s->columns.clear();
  s->rowCount = 0;
  s->nextRow = 0;
  s->hasFetchError = false;
  s->piece = PieceState{};
}

// Reads the bound values of array element i in placeholder order. Slots with no bind are skipped,
// so the position is stored with each value; it counts from 1, while slots count from 0.
std::vector<BoundValue> ReadIteration(State& st, Stmt* s, std::size_t i) {
  std::vector<BoundValue> values;
  for (std::size_t k = 0; k < s->info.placeholders.size(); ++k) {
    const Bind* b = s->binds[k];
    if (!b) continue;
    BoundValue v;
    v.name = s->info.placeholders[k];
    v.position = static_cast<ub4>(k + 1);
    v.type = b->buf.type;
    v.value = ReadCell(st, b->buf.At(i));
    values.push_back(std::move(v));
  }
  return values;
}

// Finds the zero-based slot of the first placeholder that equals the normalized name, or -1 when
// there is none. Callers turn -1 into error 1036.
std::ptrdiff_t SlotOf(const Stmt* s, const std::string& name) {
  const auto& p = s->info.placeholders;
  auto it = std::find(p.begin(), p.end(), Normalize(name));
  return it == p.end() ? -1 : it - p.begin();
}

// Covers a negative slot, one past the last placeholder and one never bound with the same error,
// so callers may pass an unchecked slot.
Outcome WriteOut(State& st, Stmt* s, std::ptrdiff_t slot, const Value& v, std::size_t element) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= s->binds.size() || !s->binds[slot])
    return Problem(OCI_ERROR, 1036, "illegal variable name/number");
  return WriteCell(st, s->binds[slot]->buf.At(element), v);
}

// Writes the rule's out-bind values; the worst outcome is returned.
Outcome WriteOuts(State& st, Stmt* s, const RuleData& rule, std::size_t element) {
  Outcome worst = Ok();
  // The first of several equally bad outcomes is kept. Writing goes on after an error, so the
  // remaining out values still reach their buffers.
  auto take = [&](const Outcome& o) {
    if (Rank(o.status) > Rank(worst.status)) worst = o;
  };
  for (const auto& [name, value] : rule.outByName) take(WriteOut(st, s, SlotOf(s, name), value, element));
  for (const auto& [position, value] : rule.outByPosition)
    take(WriteOut(st, s, static_cast<std::ptrdiff_t>(position) - 1, value, element));
  return worst;
}

// Writes one fetched row into the defines at array index i; dynamic columns are
// collected for piecewise fetching.
Outcome WriteRow(State& st, Stmt* s, const Row& row, std::size_t i, std::vector<std::pair<Define*, Value>>& dynamic) {
  Outcome worst = Ok();
  for (auto& [position, d] : s->defines) {
    // Positions start at 1, as OCIDefineByPos refuses 0, so the subtraction below can't wrap. A
    // define at position 3 on a two-column row ends here with error 1007.
    if (position > row.size()) return Problem(OCI_ERROR, 1007, "variable not in select list");
    const Value& v = row[position - 1];
    if (d->mode & OCI_DYNAMIC_FETCH) {
      dynamic.emplace_back(d, v);
      continue;
    }
    Outcome o = WriteCell(st, d->buf.At(i), v);
    // An error stops the row at once, with earlier defines already written. Truncation is only
    // remembered, so the other columns still get their values.
    if (IsError(o.status)) return o;
    if (Rank(o.status) > Rank(worst.status)) worst = o;
  }
  return worst;
}

// Fetches up to nrows rows of the open result into the defines.
sword FetchRows(State& st, Stmt* s, ErrorH* err, ub4 nrows, ub4& fetched) {
  fetched = 0;
  if (!s->result) return Fail(err, 24338, "statement handle not executed");
  const std::vector<Row>& rows = s->result->rows;
  sword status = OCI_SUCCESS;
  // Each pass writes one row at array index fetched. With three rows left and nrows 5, three are
  // written and the result is OCI_NO_DATA. With nrows 3 the result is success, and only the next
  // fetch reports the end.
  while (fetched < nrows && s->nextRow < rows.size()) {
    if (s->hasFetchError && s->nextRow == s->fetchErrorRow) {
      // Rows before the failing one have already been delivered. Moving to the end makes a later
      // fetch report no data instead of raising the error again.
      s->nextRow = rows.size();
      return Fail(err, s->fetchErrorCode, s->fetchErrorText);
    }
    std::vector<std::pair<Define*, Value>> dynamic;
    Outcome o = WriteRow(st, s, rows[s->nextRow], fetched, dynamic);
    // The position moves on before the outcome is tested, so a row that fails to convert is
    // consumed and counted and is not fetched again.
    ++s->nextRow;
    ++s->rowCount;
    ++fetched;
    if (IsError(o.status)) return Report(err, o);
    if (o.status == OCI_SUCCESS_WITH_INFO) status = Report(err, o);
    if (!dynamic.empty()) {
      // The piece state covers the columns of a single row, so piecewise defines work only when
      // fetching one row at a time.
      if (nrows != 1) return Fail(err, 1002, "fetch out of sequence");
      s->piece = PieceState{};
      s->piece.active = true;
      s->piece.columns = std::move(dynamic);
      return OCI_NEED_DATA;
    }
  }
  // A short fetch reports OCI_NO_DATA even if a row was truncated; the truncation error stays in
  // err.
  return fetched < nrows ? OCI_NO_DATA : status;
}

// Moves to the next dynamic column and asks for a new buffer. After the last column the whole
// state is reset, which turns active off and ends piecewise mode.
void NextColumn(PieceState& p) {
  ++p.current;
  p.offset = 0;
  p.bufferSet = false;
  if (p.current >= p.columns.size()) p = PieceState{};
}

// Hands out the next piece of the pending LONG column.
sword NextPiece(Stmt* s, ErrorH* err) {
  PieceState& p = s->piece;
  // OCIStmtSetPieceInfo must supply a buffer for each column before its first piece can be
  // fetched.
  if (!p.bufferSet) return Fail(err, 1002, "fetch out of sequence");
  const Value& v = p.columns[p.current].second;
  sword status = OCI_SUCCESS;
  if (v.IsNull()) {
    if (p.ind) {
      *p.ind = -1;
      *p.alen = 0;
    } else {
      // Without an indicator there is no way to report NULL, so it becomes an error. The column is
      // passed over in both cases.
      status = Fail(err, 1405, "fetched column value is NULL");
    }
    NextColumn(p);
  } else if (*p.alen == 0) {
    // A buffer of length zero could never make progress, so the column is given up.
    status = Fail(err, 1406, "fetched column value was truncated");
    NextColumn(p);
  } else {
    std::string data = TextOf(v);
    // The length is capacity on the way in and bytes delivered on the way out. Ten bytes with a
    // capacity of 4 come out as 4, 4 and 2, and the third piece completes the column.
    std::size_t n = std::min<std::size_t>(*p.alen, data.size() - p.offset);
    std::memcpy(p.buf, data.data() + p.offset, n);
    *p.alen = static_cast<ub4>(n);
    if (p.ind) *p.ind = 0;
    if (p.rcode) *p.rcode = 0;
    p.offset += n;
    if (p.offset >= data.size()) NextColumn(p);
  }
  if (IsError(status)) return status;
  // p refers to the statement's own state, so a reset by NextColumn shows here: success after the
  // last column, more data needed before that.
  return p.active ? OCI_NEED_DATA : OCI_SUCCESS;
}

// Shared by binding by name and by position. Failures are recorded as well, and the bind handle is
// created only after all checks have passed.
sword BindSlot(State& st, Stmt* s, ErrorH* err, std::ptrdiff_t slot, OCIBind** bindp, const Buffers& buf) {
  Call c;
  c.kind = CallKind::Bind;
  c.stmt = s->id;
  c.sql = s->sql;
  c.type = buf.type;
  c.size = buf.size;
  if (!s->prepared) return Finish(st, std::move(c), Fail(err, 24337, "statement handle not prepared"), err);
  if (slot < 0 || static_cast<std::size_t>(slot) >= s->binds.size())
    return Finish(st, std::move(c), Fail(err, 1036, "illegal variable name/number"), err);
  c.name = s->info.placeholders[slot];
  c.position = static_cast<ub4>(slot + 1);
  if (auto rule = st.Match(Target::Bind, c.name)) {
    sword status = Answer(rule.get(), err);
    // Only an error from the rule stops the bind. With a milder status the bind goes on and
    // returns OCI_SUCCESS.
    if (IsError(status)) return Finish(st, std::move(c), status, err);
  }
  // Binding the same slot again reuses the handle, so an OCIBind pointer given out earlier stays
  // valid and gets the new buffers.
  Bind*& b = s->binds[slot];
  if (!b) {
    b = st.Create<Bind>(HandleKind::Bind, s);
    b->stmt = s;
    b->slot = static_cast<std::size_t>(slot);
  }
  b->buf = buf;
  if (bindp) *bindp = AsOci<OCIBind>(b);
  return Finish(st, std::move(c), OCI_SUCCESS, err);
}

Buffers MakeBuffers(void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep) {
  Buffers b;
  b.value = valuep;
  b.size = value_sz;
  b.type = dty;
  b.ind = indp;
  b.len = alenp;
  b.rcode = rcodep;
  return b;
}

// Bind and define calls replace the whole buffer record, so skips must be set after them and set
// again after a repeated bind or define.
void SetSkips(Buffers& b, ub4 pvskip, ub4 indskip, ub4 lenskip, ub4 rcskip) {
  b.strided = true;
  b.valueSkip = pvskip;
  b.indSkip = indskip;
  b.lenSkip = lenskip;
  b.rcodeSkip = rcskip;
}

// Waits until the execute is broken or the rule's time is up.
sword Wait(State& st, Lock& lock, SvcCtx* svc, std::chrono::milliseconds timeout, bool ignoresBreak) {
  // The lock is released during the wait, so the context may be freed and its address reused.
  // Comparing the id as well as the address tells the same context from a new one.
  std::uint64_t id = svc->id;
  auto alive = [&]() -> SvcCtx* {
    Handle* h = st.Peek(svc);
    return h && h->id == id ? svc : nullptr;
  };
  // OCIBreak interrupts only contexts marked blocked. Clearing the request next keeps an old break
  // from ending this wait.
  svc->blocked = true;
  svc->breakRequested = false;
  ++st.blockedExecutes;
  // Announces the new blocked count to anyone waiting on the same condition variable.
  st.changed.notify_all();
  // Ends when the context is gone, a break is accepted or the time is up. A timeout counts as
  // success, so the execute then goes on to its normal answer.
  st.changed.wait_for(lock, timeout, [&] { return !alive() || (svc->breakRequested && !ignoresBreak); });
  --st.blockedExecutes;
  // The count belongs to the state and is lowered in every case, but the context must not be
  // touched once it is gone.
  if (!alive()) return OCI_INVALID_HANDLE;
  svc->blocked = false;
  bool broken = svc->breakRequested && !ignoresBreak;
  svc->breakRequested = false;
  return broken ? OCI_ERROR : OCI_SUCCESS;
}

// What an execute needs after its call is recorded. The seq and generation together find the
// journal entry again.
struct Request {
  SvcCtx* svc;
  Stmt* stmt;
  ErrorH* err;
  ub4 iters, rowoff, mode;
  std::size_t seq;
  std::uint64_t generation;
};

// Applies a successful execute to the transaction. A commit or rollback statement ends it, DDL
// commits it, and other non-query statements join the pending calls.
void Settle(State& st, const Request& r, const RuleData* rule) {
  const SqlInfo& info = r.stmt->info;
  if (info.effect != TxEffect::None) {
    EndTransaction(st, r.svc, info.effect == TxEffect::Commit ? TxState::Committed : TxState::RolledBack, r.seq);
  } else if (info.ddl) {
    EndTransaction(st, r.svc, TxState::Committed, r.seq);
  } else if (info.type != OCI_STMT_SELECT) {
    if (Call* e = st.Entry(r.seq, r.generation)) {
      e->tx = TxState::Pending;
      r.svc->pending.push_back(r.seq);
    }
  }
  // Comes last so that this statement is already pending and is committed too. With call 2 pending
  // and this one being 4, both end with txEnd 4.
  if ((r.mode & OCI_COMMIT_ON_SUCCESS) || (rule && rule->commits))
    EndTransaction(st, r.svc, TxState::Committed, r.seq);
}

// The server's answer to an execute; rows receives the rows fetched or changed.
sword Respond(State& st, const Request& r, const RuleData* rule, ub4& rows) {
  Stmt* s = r.stmt;
  sword status = Answer(rule, r.err);
  if (IsError(status)) return status;
  // Without a rule a query behaves as if it had returned no rows.
  static const auto kEmpty = std::make_shared<const ResultSet>();
  std::shared_ptr<const ResultSet> result = rule ? rule->result : kEmpty;
  bool query = s->info.type == OCI_STMT_SELECT;

  // Describing only fills in the column list; no rows are opened, no out values written and no
  // transaction changed.
  if (r.mode & OCI_DESCRIBE_ONLY) {
    s->columns = query ? Describe(*result) : std::vector<Column>{};
    s->described = true;
    return status;
  }
  if (query) {
    OpenResult(s, result);
    // Must follow OpenResult, which clears any fetch error.
    if (rule && rule->hasFetchError) {
      s->hasFetchError = true;
      s->fetchErrorRow = rule->fetchErrorRow;
      s->fetchErrorCode = rule->fetchErrorCode;
      s->fetchErrorText = rule->fetchErrorText;
    }
    // For a query, iters is the number of rows to fetch during the execute. With iters 5 and two
    // rows, rows becomes 2 and the status OCI_NO_DATA.
    if (r.iters > 0) status = Worse(status, FetchRows(st, s, r.err, r.iters, rows));
  } else {
    s->described = true;
    if (rule) {
      Outcome o = WriteOuts(st, s, *rule, r.rowoff);
      if (o.status != OCI_SUCCESS) status = Worse(status, Report(r.err, o));
      if (IsError(status)) return status;
    }
    // A count given by the rule wins. Otherwise DML counts one row per iteration, so iters 5 with
    // rowoff 2 gives 3, and other statements give 0.
    rows = rule && rule->hasRowCount ? rule->rowCount : s->info.dml ? r.iters - r.rowoff : 0;
    s->rowCount = rows;
  }
  if (!IsError(status)) Settle(st, r, rule);
  return status;
}

}  // namespace

extern "C" {

sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4, ub4) {
  return WithHandle<Stmt>(stmtp, HandleKind::Stmt, errhp, [&](State& st, Stmt* s, ErrorH* err) {
    // Preparing again frees the old bind and define handles, so pointers to them must not be used
    // afterwards.
    Unprepare(st, s);
    s->sql = stmt ? std::string(reinterpret_cast<const char*>(stmt), stmt_len) : std::string();
    s->info = Analyze(s->sql);
    // One empty slot per placeholder; OCIStmtExecute refuses to run while a slot is still null.
    s->binds.assign(s->info.placeholders.size(), nullptr);
    s->prepared = !s->sql.empty();
    sword status = s->prepared ? OCI_SUCCESS : Fail(err, 900, "invalid SQL statement");
    if (s->prepared) {
      if (auto rule = st.Match(Target::Prepare, s->sql)) {
        status = Answer(rule.get(), err);
        // A rule that answers with an error leaves the statement unprepared, so later binds and
        // executes fail with 24337.
        s->prepared = !IsError(status);
      }
    }
    return Finish(st, StmtCall(CallKind::Prepare, s), status, err);
  });
}

sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, const OraText* placeholder, sb4 placeh_len,
                    void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4, ub4*, ub4) {
  if (!placeholder) return OCI_INVALID_HANDLE;
  const char* name = reinterpret_cast<const char*>(placeholder);
  std::string text(name, placeh_len < 0 ? std::strlen(name) : static_cast<std::size_t>(placeh_len));
  return WithHandle<Stmt>(stmtp, HandleKind::Stmt, errhp, [&](State& st, Stmt* s, ErrorH* err) {
    return BindSlot(st, s, err, SlotOf(s, text), bindp, MakeBuffers(valuep, value_sz, dty, indp, alenp, rcodep));
  });
}

sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                   ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4, ub4*, ub4) {
  return WithHandle<Stmt>(stmtp, HandleKind::Stmt, errhp, [&](State& st, Stmt* s, ErrorH* err) {
    // Position 0 becomes slot -1, which BindSlot rejects with error 1036.
    return BindSlot(st, s, err, static_cast<std::ptrdiff_t>(position) - 1, bindp,
                    MakeBuffers(valuep, value_sz, dty, indp, alenp, rcodep));
  });
}

sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip, ub4 rcskip) {
  return WithHandle<Bind>(bindp, HandleKind::Bind, errhp, [&](State&, Bind* b, ErrorH*) {
    SetSkips(b->buf, pvskip, indskip, alskip, rcskip);
    return OCI_SUCCESS;
  });
}

sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                     ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  return WithHandle<Stmt>(stmtp, HandleKind::Stmt, errhp, [&](State& st, Stmt* s, ErrorH* err) {
    Call c = StmtCall(CallKind::Define, s);
    c.position = position;
    c.type = dty;
    c.size = value_sz;
    c.mode = mode;
    if (position < 1) return Finish(st, std::move(c), Fail(err, 1007, "variable not in select list"), err);
    // Defining a position again reuses its handle. The upper limit is tested later in WriteRow,
    // since the define may come before the execute that supplies the rows.
    Define*& d = s->defines[position];
    if (!d) {
      d = st.Create<Define>(HandleKind::Define, s);
      d->stmt = s;
      d->position = position;
    }
    d->buf = MakeBuffers(valuep, value_sz, dty, indp, rlenp, rcodep);
    d->mode = mode;
    if (defnp) *defnp = AsOci<OCIDefine>(d);
    return Finish(st, std::move(c), OCI_SUCCESS, err);
  });
}

sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 rlskip, ub4 rcskip) {
  return WithHandle<Define>(defnp, HandleKind::Define, errhp, [&](State&, Define* d, ErrorH*) {
    SetSkips(d->buf, pvskip, indskip, rlskip, rcskip);
    return OCI_SUCCESS;
  });
}

sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff, const OCISnapshot*,
                     OCISnapshot*, ub4 mode) {
  CallScope<SvcCtx> call(svchp, HandleKind::SvcCtx, errhp);
  State& st = call.st;
  SvcCtx* svc = call.h;
  ErrorH* err = call.err;
  auto* s = st.Find<Stmt>(stmtp, HandleKind::Stmt);
  if (!call.Valid() || !s) return OCI_INVALID_HANDLE;
  Call c = StmtCall(CallKind::Execute, s);
  c.svc = svc->id;
  c.mode = mode;
  c.iters = iters;
  c.rowoff = rowoff;
  if (!s->prepared) return Finish(st, std::move(c), Fail(err, 24337, "statement handle not prepared"), err);
  if (!LoggedOn(st, svc)) return Finish(st, std::move(c), Fail(err, 1012, "not logged on"), err);

  bool describeOnly = mode & OCI_DESCRIBE_ONLY;
  bool query = s->info.type == OCI_STMT_SELECT;
  if (!describeOnly) {
    if (std::find(s->binds.begin(), s->binds.end(), nullptr) != s->binds.end())
      return Finish(st, std::move(c), Fail(err, 1008, "not all variables bound"), err);
    // Needs at least one iteration from rowoff on. A query is exempt, because there iters counts
    // rows to fetch and may be 0.
    if (!query && iters <= rowoff) return Finish(st, std::move(c), Fail(err, 24333, "zero iteration count"), err);
    // Input values are read before any wait, so the journal shows them as they were at the call. A
    // query reads element 0 once; other statements with iters 5 and rowoff 2 read elements 2, 3
    // and 4.
    if (query && !s->binds.empty()) c.binds.push_back(ReadIteration(st, s, 0));
    for (ub4 i = rowoff; !query && i < iters; ++i) c.binds.push_back(ReadIteration(st, s, i));
  }
  std::shared_ptr<RuleData> rule = st.Match(Target::Sql, s->sql);
  s->svcId = svc->id;
  // The previous result is dropped before the outcome is known, so a fetch after a failed execute
  // finds no open result.
  s->result.reset();
  s->described = false;
  s->columns.clear();
  s->rowCount = 0;
  s->piece = PieceState{};
  // Recorded before a possible wait, so that a blocked execute is already in the journal. Its
  // status, error and row count are filled in at the end.
  std::size_t seq = st.Record(std::move(c));
  std::uint64_t generation = st.generation;

  sword status = OCI_SUCCESS;
  if (rule && rule->block && !describeOnly) {
    // Remembered because the statement and error handles may be freed while Wait releases the
    // lock.
    std::uint64_t stmtId = s->id, errId = err->id;
    status = Wait(st, call.lock, svc, rule->blockTimeout, rule->ignoresBreak);
    Handle* hs = st.Peek(stmtp);
    Handle* he = st.Peek(errhp);
    // Comes before the break is reported, so that err is not written to when its handle is gone.
    if (!hs || hs->id != stmtId || !he || he->id != errId) status = OCI_INVALID_HANDLE;
    if (status == OCI_ERROR) Fail(err, 1013, "user requested cancel of current operation");
  }
  ub4 rows = 0;
  if (status == OCI_SUCCESS) {
    status = Respond(st, Request{svc, s, err, iters, rowoff, mode, seq, generation}, rule.get(), rows);
  }
  // The entry is looked up again by position and generation, as the journal may have changed
  // during the wait. For an invalid handle err is not read, since it may no longer exist.
  if (Call* e = st.Entry(seq, generation)) {
    e->status = status;
    e->error = status != OCI_INVALID_HANDLE && err->error.set ? err->error.code : 0;
    e->rows = rows;
  }
  return status;
}

sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4) {
  return WithHandle<Stmt>(stmtp, HandleKind::Stmt, errhp, [&](State& st, Stmt* s, ErrorH* err) {
    // While a piecewise column is pending, a fetch continues it and ignores nrows and orientation.
    // These calls are not recorded.
    if (s->piece.active) return NextPiece(s, err);
    Call c = StmtCall(CallKind::Fetch, s);
    c.iters = nrows;
    sword status;
    if (orientation != OCI_DEFAULT && orientation != OCI_FETCH_NEXT) {
      status = Fail(err, 24391, "invalid fetch operation");
    } else if (nrows == 0) {
      // Fetching zero rows cancels the cursor by moving past the last row.
      if (s->result) s->nextRow = s->result->rows.size();
      status = OCI_SUCCESS;
    } else {
      status = FetchRows(st, s, err, nrows, c.rows);
    }
    return Finish(st, std::move(c), status, err);
  });
}

sword OCIStmtGetPieceInfo(OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep, ub1* in_outp, ub4* iterp,
                          ub4* idxp, ub1* piecep) {
  return WithHandle<Stmt>(stmtp, HandleKind::Stmt, errhp, [&](State&, Stmt* s, ErrorH* err) {
    const PieceState& p = s->piece;
    if (!p.active) return Fail(err, 1002, "fetch out of sequence");
    // The caller passes this define handle back to OCIStmtSetPieceInfo, which accepts only the
    // current column's define.
    if (hndlpp) *hndlpp = p.columns[p.current].first;
    if (typep) *typep = OCI_HTYPE_DEFINE;
    if (in_outp) *in_outp = OCI_PARAM_OUT;
    if (iterp) *iterp = 0;
    if (idxp) *idxp = 0;
    if (piecep) *piecep = p.offset == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE;
    return OCI_SUCCESS;
  });
}

sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp, ub1, const void* indp,
                          ub2* rcodep) {
  // Other handle types are turned into null so that the handle check rejects them.
  if (type != OCI_HTYPE_DEFINE) hndlp = nullptr;
  return WithHandle<Define>(hndlp, HandleKind::Define, errhp, [&](State&, Define* d, ErrorH* err) {
    PieceState& p = d->stmt->piece;
    if (!p.active || p.columns[p.current].first != d) return Fail(err, 1002, "fetch out of sequence");
    // The pointers are kept and used by the next OCIStmtFetch, so the buffers must live until
    // then. Without both a buffer and a length, that fetch fails with 1002.
    p.buf = const_cast<void*>(bufp);
    p.alen = alenp;
    p.ind = static_cast<sb2*>(const_cast<void*>(indp));
    p.rcode = rcodep;
    p.bufferSet = bufp && alenp;
    return OCI_SUCCESS;
  });
}

}  // extern "C"
