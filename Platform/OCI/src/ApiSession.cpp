// Server attach, sessions, transactions and break.
#include "Api.h"

#include <cstring>

using namespace OCIStandIn;
using namespace OCIStandIn::Impl;

namespace OCIStandIn::Impl {

// Records the outcome of an API call and hands status back unchanged, so a caller can end with one
// return statement. A Fail call passed as the status argument has run before this body reads err,
// so the code it leaves there is the one recorded. A null err, or one with no error set, records
// 0.
sword Finish(State& st, Call c, sword status, ErrorH* err) {
  c.status = status;
  c.error = err && err->error.set ? err->error.code : 0;
  st.Record(std::move(c));
  return status;
}

// The service context comes from the statement, where OCIStmtExecute stores it, so a fetch is
// recorded against the context of the last execute.
Call StmtCall(CallKind kind, const Stmt* s) {
  Call c;
  c.kind = kind;
  c.svc = s->svcId;
  c.stmt = s->id;
  c.sql = s->sql;
  return c;
}

// No matching rule means plain success. A rule with code 0 still decides the status but leaves err
// untouched.
sword Answer(const RuleData* rule, ErrorH* err) {
  if (!rule) return OCI_SUCCESS;
  if (rule->code != 0 && err) {
    err->error.set = true;
    err->error.code = rule->code;
    err->error.text = FormatOra(rule->code, rule->message);
  }
  return rule->status;
}

// Needs both an attached server and a begun session. Both are looked up through Peek each time and
// tested for null, so a missing handle counts as not logged on.
bool LoggedOn(State& st, SvcCtx* svc) {
  auto* server = static_cast<Server*>(st.Peek(svc->server));
  auto* session = static_cast<Session*>(st.Peek(svc->session));
  return server && server->attached && session && session->begun;
}

// Marks the pending calls with their fate and with endSeq, the journal position of the call that
// ended them. With pending 3 and 5 and endSeq 7, entries 3 and 5 get txEnd 7 and are returned.
// Entries that can't be found are left out, but the pending list is emptied either way.
std::vector<std::size_t> EndTransaction(State& st, SvcCtx* svc, TxState how, std::size_t endSeq) {
  std::vector<std::size_t> ended;
  for (std::size_t seq : svc->pending) {
    if (Call* c = st.Entry(seq, st.generation)) {
      c->tx = how;
      c->txEnd = endSeq;
      ended.push_back(seq);
    }
  }
  svc->pending.clear();
  return ended;
}

}  // namespace OCIStandIn::Impl

namespace {

bool Succeeded(sword status) { return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO; }

sword EndTx(OCISvcCtx* svchp, OCIError* errhp, ub4 flags, CallKind kind) {
  CallScope<SvcCtx> call(svchp, HandleKind::SvcCtx, errhp);
  if (!call.Valid()) return OCI_INVALID_HANDLE;
  Call c;
  c.kind = kind;
  c.svc = call.h->id;
  c.mode = flags;
  // Without a logon the call is still recorded, with error 1012, and the pending calls stay
  // pending.
  if (!LoggedOn(call.st, call.h)) return Finish(call.st, std::move(c), Fail(call.err, 1012, "not logged on"), call.err);
  TxState how = kind == CallKind::Commit ? TxState::Committed : TxState::RolledBack;
  // The journal size serves as this call's own position, because Finish records it next. Recording
  // anything in between would make txEnd point at the wrong entry.
  c.ended = EndTransaction(call.st, call.h, how, call.st.journal.size());
  return Finish(call.st, std::move(c), OCI_SUCCESS, call.err);
}

}  // namespace

extern "C" {

sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode) {
  CallScope<Server> call(srvhp, HandleKind::Server, errhp);
  if (!call.Valid()) return OCI_INVALID_HANDLE;
  State& st = call.st;
  Server* srv = call.h;
  ErrorH* err = call.err;
  const char* text = reinterpret_cast<const char*>(dblink);
  Call c;
  c.kind = CallKind::Attach;
  c.mode = mode;
  // A negative length means the text is null-terminated; a null pointer gives an empty connect
  // string.
  c.connect = text ? std::string(text, dblink_len < 0 ? std::strlen(text) : static_cast<std::size_t>(dblink_len)) : "";
  auto rule = st.Match(Target::Attach, c.connect);
  sword status = Answer(rule.get(), err);
  // A failed attach leaves the server's earlier state as it was.
  if (Succeeded(status)) {
    srv->attached = true;
    srv->connect = c.connect;
  }
  return Finish(st, std::move(c), status, err);
}

sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
  CallScope<Server> call(srvhp, HandleKind::Server, errhp);
  if (!call.Valid()) return OCI_INVALID_HANDLE;
  Call c;
  c.kind = CallKind::Detach;
  c.mode = mode;
  c.connect = call.h->connect;
  // Sessions keep their begun flag, but LoggedOn turns false because it needs the server attached
  // as well.
  call.h->attached = false;
  return Finish(call.st, std::move(c), OCI_SUCCESS, call.err);
}

sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4, ub4 mode) {
  CallScope<SvcCtx> call(svchp, HandleKind::SvcCtx, errhp);
  State& st = call.st;
  SvcCtx* svc = call.h;
  ErrorH* err = call.err;
  auto* session = st.Find<Session>(usrhp, HandleKind::Session);
  if (!call.Valid() || !session) return OCI_INVALID_HANDLE;
  Call c;
  c.kind = CallKind::SessionBegin;
  c.svc = svc->id;
  c.mode = mode;
  c.user = session->user;
  c.password = session->password;
  auto* server = static_cast<Server*>(st.Peek(svc->server));
  // The server is checked before the rules, so a session rule can't answer for a detached server.
  if (!server || !server->attached) return Finish(st, std::move(c), Fail(err, 3114, "not connected to ORACLE"), err);
  auto rule = st.Match(Target::SessionBegin, session->user);
  sword status = Answer(rule.get(), err);
  // The flag is set on the handle passed in, while LoggedOn reads svc->session, which is not set
  // here. A refused logon also clears an earlier one.
  session->begun = Succeeded(status);
  return Finish(st, std::move(c), status, err);
}

sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
  CallScope<SvcCtx> call(svchp, HandleKind::SvcCtx, errhp);
  if (!call.Valid()) return OCI_INVALID_HANDLE;
  // A null session handle means the one held by the service context.
  auto* session = usrhp ? call.st.Find<Session>(usrhp, HandleKind::Session)
                        : static_cast<Session*>(call.st.Peek(call.h->session));
  if (!session) return OCI_INVALID_HANDLE;
  Call c;
  c.kind = CallKind::SessionEnd;
  c.svc = call.h->id;
  c.mode = mode;
  c.user = session->user;
  session->begun = false;
  return Finish(call.st, std::move(c), OCI_SUCCESS, call.err);
}

sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  return EndTx(svchp, errhp, flags, CallKind::Commit);
}

sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  return EndTx(svchp, errhp, flags, CallKind::Rollback);
}

sword OCIBreak(void* hndlp, OCIError* errhp) {
  State& st = State::Get();
  // An execute blocked in Wait gives up this mutex while it waits, which is what lets a break get
  // in.
  Lock lock(st.mutex);
  ErrorH* err = RequiredError(st, errhp);
  if (!err) return OCI_INVALID_HANDLE;
  Handle* h = st.Peek(hndlp);
  if (!h || (h->kind != HandleKind::SvcCtx && h->kind != HandleKind::Server)) {
    ++st.invalidCalls;
    return OCI_INVALID_HANDLE;
  }
  Clear(err);
  Call c;
  c.kind = CallKind::Break;
  for (const Handle* live : st.live) {
    if (live->kind != HandleKind::SvcCtx) continue;
    auto* svc = static_cast<SvcCtx*>(const_cast<Handle*>(live));
    // A service context handle selects just itself; a server handle selects every live context
    // that uses that server.
    if (svc != h && svc->server != h) continue;
    if (svc == h) c.svc = svc->id;
    // Only a blocked execute is interrupted. With none blocked, the break still succeeds and is
    // recorded without the interrupted mark.
    if (svc->blocked) {
      svc->breakRequested = true;
      c.interrupted = true;
    }
  }
  // Wakes all waiters; each one tests its own context's flag again.
  st.changed.notify_all();
  return Finish(st, std::move(c), OCI_SUCCESS, err);
}

}  // extern "C"
