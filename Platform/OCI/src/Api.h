// Helpers shared by the C entry points.
#pragma once

#include "State.h"

namespace OCIStandIn::Impl {

// The C handle type for an internal handle (the same address).
template <class O>
O* AsOci(Handle* h) {
  return static_cast<O*>(static_cast<void*>(h));
}

// The live handle of a call's target with the handle or descriptor type given.
inline Handle* FindTyped(State& st, const void* p, ub4 type) {
  HandleKind kind;
  if (!KindOfType(type, kind)) {
    ++st.invalidCalls;
    return nullptr;
  }
  return st.Find<Handle>(p, kind);
}

// An optional error handle: null stays null, an invalid one fails the call.
inline bool OptionalError(State& st, OCIError* errhp, ErrorH*& err) {
  err = errhp ? st.Find<ErrorH>(errhp, HandleKind::Error) : nullptr;
  return !errhp || err;
}

// A required error handle.
inline ErrorH* RequiredError(State& st, OCIError* errhp) { return st.Find<ErrorH>(errhp, HandleKind::Error); }

// One C call: the server's lock, the call's target and its error handle,
// whose record is cleared when both are valid.
template <class T>
struct CallScope {
  CallScope(const void* target, HandleKind kind, OCIError* errhp)
      : st(State::Get()), lock(st.mutex), h(st.Find<T>(target, kind)), err(RequiredError(st, errhp)) {
    if (Valid()) Clear(err);
  }
  bool Valid() const { return h && err; }

  State& st;
  Lock lock;
  T* h;
  ErrorH* err;
};

// Runs body(state, handle, error handle) under the lock when both handles are valid.
template <class T, class F>
sword WithHandle(const void* target, HandleKind kind, OCIError* errhp, F body) {
  CallScope<T> call(target, kind, errhp);
  if (!call.Valid()) return OCI_INVALID_HANDLE;
  return body(call.st, call.h, call.err);
}

}  // namespace OCIStandIn::Impl

namespace OCIStandIn::Impl {

// Journals a call with its outcome and returns the status.
sword Finish(State& st, Call c, sword status, ErrorH* err);
// A journal entry about a statement.
Call StmtCall(CallKind kind, const Stmt* s);
// Status of a scripted answer, with its error record put into err.
sword Answer(const RuleData* rule, ErrorH* err);
// True when the service context has an attached server and a begun session.
bool LoggedOn(State& st, SvcCtx* svc);
// Ends the open transaction of svc; returns the seqs of the statements ended.
std::vector<std::size_t> EndTransaction(State& st, SvcCtx* svc, TxState how, std::size_t endSeq);

}  // namespace OCIStandIn::Impl
