// LOB and file locators, intervals.
#include "Api.h"

#include <algorithm>
#include <cstring>

using namespace OCIStandIn;
using namespace OCIStandIn::Impl;

namespace {

// The locator of a LOB call, with its service context and error handle checked.
Lob* Locator(State& st, OCISvcCtx* svchp, OCIError* errhp, const void* locp, bool file, ErrorH*& err) {
  err = RequiredError(st, errhp);
  if (!st.Find<SvcCtx>(svchp, HandleKind::SvcCtx) || !err) return nullptr;
  Clear(err);
  return st.Find<Lob>(locp, file ? HandleKind::File : HandleKind::Lob);
}

sword Unopened(ErrorH* err) { return Fail(err, 22289, "cannot perform FILEREAD operation on an unopened file or LOB"); }
sword NullLocator(ErrorH* err) { return Fail(err, 22275, "invalid LOB locator specified"); }

}  // namespace

extern "C" {

sword OCILobOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  Lob* lob = Locator(st, svchp, errhp, locp, false, err);
  if (!lob) return OCI_INVALID_HANDLE;
  if (lob->isNull) return NullLocator(err);
  lob->open = true;
  return OCI_SUCCESS;
}

sword OCILobClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  Lob* lob = Locator(st, svchp, errhp, locp, false, err);
  if (!lob) return OCI_INVALID_HANDLE;
  if (!lob->open) return Unopened(err);
  lob->open = false;
  lob->polling = false;
  return OCI_SUCCESS;
}

sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 bufl,
                 void*, sb4 (*)(void*, const void*, ub4, ub1), ub2, ub1) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = RequiredError(st, errhp);
  Handle* h = st.Peek(locp);
  if (!err || !st.Find<SvcCtx>(svchp, HandleKind::SvcCtx) || !amtp || !bufp) return OCI_INVALID_HANDLE;
  if (!h || (h->kind != HandleKind::Lob && h->kind != HandleKind::File)) {
    ++st.invalidCalls;
    return OCI_INVALID_HANDLE;
  }
  Clear(err);
  auto* lob = static_cast<Lob*>(h);
  if (lob->isNull) return NullLocator(err);
  if (h->kind == HandleKind::File && !lob->open) return Unopened(err);
  if (offset < 1 && !lob->polling) return Fail(err, 24801, "illegal parameter value in OCI lob function");

  const std::string& data = lob->data;
  if (*amtp == 0 || lob->polling) {  // streaming to the end, one buffer per call
    if (!lob->polling) {
      lob->polling = true;
      lob->pollOffset = offset - 1;
    }
    std::size_t from = std::min(lob->pollOffset, data.size());
    std::size_t n = std::min<std::size_t>(bufl, data.size() - from);
    std::memcpy(bufp, data.data() + from, n);
    *amtp = static_cast<ub4>(n);
    lob->pollOffset = from + n;
    if (lob->pollOffset < data.size()) return OCI_NEED_DATA;
    lob->polling = false;
    return OCI_SUCCESS;
  }
  std::size_t from = std::min<std::size_t>(offset - 1, data.size());
  std::size_t n = std::min<std::size_t>({*amtp, bufl, data.size() - from});
  std::memcpy(bufp, data.data() + from, n);
  *amtp = static_cast<ub4>(n);
  return n == 0 ? OCI_NO_DATA : OCI_SUCCESS;
}

sword OCILobFileExists(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  Lob* file = Locator(st, svchp, errhp, filep, true, err);
  if (!file || !flag) return OCI_INVALID_HANDLE;
  if (file->isNull) return NullLocator(err);
  *flag = file->exists ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  Lob* file = Locator(st, svchp, errhp, filep, true, err);
  if (!file) return OCI_INVALID_HANDLE;
  if (file->isNull) return NullLocator(err);
  if (!file->exists) return Fail(err, 22288, "file or LOB operation FILEOPEN failed");
  file->open = true;
  return OCI_SUCCESS;
}

sword OCILobFileClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  Lob* file = Locator(st, svchp, errhp, filep, true, err);
  if (!file) return OCI_INVALID_HANDLE;
  if (!file->open) return Unopened(err);
  file->open = false;
  file->polling = false;
  return OCI_SUCCESS;
}

sword OCIIntervalToText(void* hndl, OCIError* err, const OCIInterval* interval, ub1, ub1, OraText* buffer,
                        size_t buflen, size_t* resultlen) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* e = RequiredError(st, err);
  Handle* owner = st.Peek(hndl);
  Handle* h = st.Peek(interval);
  if (!e || !owner || !h || (h->kind != HandleKind::IntervalYM && h->kind != HandleKind::IntervalDS) || !buffer ||
      !resultlen) {
    if (e) ++st.invalidCalls;
    return OCI_INVALID_HANDLE;
  }
  Clear(e);
  const std::string& text = static_cast<TextDesc*>(h)->text;
  if (text.size() + 1 > buflen) return Fail(e, 1801, "date format is too long for internal buffer");
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *resultlen = text.size();
  return OCI_SUCCESS;
}

}  // extern "C"
