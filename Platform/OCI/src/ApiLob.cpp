// LOB and file locators, intervals.
#include "Api.h"

#include <algorithm>
#include <cstring>

using namespace OCIStandIn;
using namespace OCIStandIn::Impl;

namespace {

// Opens, reads and closes LOB and file locators, and turns intervals into text. The locator calls
// pass through WithLocator, which holds the lock, checks the handles and hands the locator to a
// small body. Contents, open flag and streaming position live in the locator, so one call picks up
// where the previous one stopped. A file must be opened before it is read, and a null locator is
// refused by open, read and the existence check.
sword Unopened(ErrorH* err) { return Fail(err, 22289, "cannot perform FILEREAD operation on an unopened file or LOB"); }
sword NullLocator(ErrorH* err) { return Fail(err, 22275, "invalid LOB locator specified"); }

// Runs body(locator, error handle) under the lock when the call's handles are
// valid; a LOB call takes LOB and file locators, a file call file locators only.
template <class F>
sword WithLocator(OCISvcCtx* svchp, OCIError* errhp, const void* locp, bool fileOnly, F body) {
  CallScope<SvcCtx> call(svchp, HandleKind::SvcCtx, errhp);
  if (!call.Valid()) return OCI_INVALID_HANDLE;
  // Looked up without a fixed kind because two may be acceptable, so a mismatch has to be counted
  // here.
  Handle* h = call.st.Peek(locp);
  if (!h || (h->kind != HandleKind::File && (fileOnly || h->kind != HandleKind::Lob))) {
    ++call.st.invalidCalls;
    return OCI_INVALID_HANDLE;
  }
  return body(static_cast<Lob*>(h), call.err);
}

sword Close(OCISvcCtx* svchp, OCIError* errhp, const void* locp, bool file) {
  return WithLocator(svchp, errhp, locp, file, [](Lob* lob, ErrorH* err) {
    if (!lob->open) return Unopened(err);
    lob->open = false;
    // Ends a half-finished stream; otherwise a read after reopening would go on from the old
    // position and ignore its own offset.
    lob->polling = false;
    return OCI_SUCCESS;
  });
}

// Reads from a locator: amount 0 streams to the end, one buffer per call.
sword Read(Lob* lob, ErrorH* err, ub4& amount, ub4 offset, void* bufp, ub4 bufl) {
  if (lob->isNull) return NullLocator(err);
  if (lob->kind == HandleKind::File && !lob->open) return Unopened(err);
  // Offsets count from 1, and 0 would wrap round in offset - 1. A running stream ignores the
  // offset, so it is not checked then.
  if (offset < 1 && !lob->polling) return Fail(err, 24801, "illegal parameter value in OCI lob function");
  const std::string& data = lob->data;
  // The polling test matters from the second call on, when amount may still hold the length of the
  // last piece instead of 0. With 10 bytes and a 4-byte buffer the calls return 4, 4 and 2 bytes,
  // the first two with OCI_NEED_DATA and the last with OCI_SUCCESS.
  if (amount == 0 || lob->polling) {
    if (!lob->polling) {
      lob->polling = true;
      lob->pollOffset = offset - 1;
    }
    std::size_t from = std::min(lob->pollOffset, data.size());
    std::size_t n = std::min<std::size_t>(bufl, data.size() - from);
    std::memcpy(bufp, data.data() + from, n);
    amount = static_cast<ub4>(n);
    lob->pollOffset = from + n;
    if (lob->pollOffset < data.size()) return OCI_NEED_DATA;
    lob->polling = false;
    return OCI_SUCCESS;
  }
  // With 10 bytes, offset 9, amount 5 and an 8-byte buffer, from is 8 and n is 2. An offset past
  // the end is cut back to the size, which makes n 0 and the result OCI_NO_DATA.
  std::size_t from = std::min<std::size_t>(offset - 1, data.size());
  std::size_t n = std::min<std::size_t>({amount, bufl, data.size() - from});
  std::memcpy(bufp, data.data() + from, n);
  amount = static_cast<ub4>(n);
  return n == 0 ? OCI_NO_DATA : OCI_SUCCESS;
}

}  // namespace

extern "C" {

sword OCILobOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1) {
  return WithLocator(svchp, errhp, locp, false, [](Lob* lob, ErrorH* err) {
    if (lob->isNull) return NullLocator(err);
    lob->open = true;
    return OCI_SUCCESS;
  });
}

sword OCILobClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) { return Close(svchp, errhp, locp, false); }

// The callback and character set arguments are ignored: streaming works by repeated calls, and
// amounts and offsets count bytes.
sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 bufl,
                 void*, sb4 (*)(void*, const void*, ub4, ub1), ub2, ub1) {
  if (!amtp || !bufp) return OCI_INVALID_HANDLE;
  return WithLocator(svchp, errhp, locp, false,
                     [&](Lob* lob, ErrorH* err) { return Read(lob, err, *amtp, offset, bufp, bufl); });
}

// A missing file is a successful call with flag 0; on an error flag keeps its old value.
sword OCILobFileExists(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag) {
  if (!flag) return OCI_INVALID_HANDLE;
  return WithLocator(svchp, errhp, filep, true, [flag](Lob* file, ErrorH* err) {
    if (file->isNull) return NullLocator(err);
    *flag = file->exists ? 1 : 0;
    return OCI_SUCCESS;
  });
}

sword OCILobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1) {
  return WithLocator(svchp, errhp, filep, true, [](Lob* file, ErrorH* err) {
    if (file->isNull) return NullLocator(err);
    if (!file->exists) return Fail(err, 22288, "file or LOB operation FILEOPEN failed");
    file->open = true;
    return OCI_SUCCESS;
  });
}

sword OCILobFileClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep) {
  return Close(svchp, errhp, filep, true);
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
  // The terminator must fit as well: an 11-byte text needs buflen 12 and reports a length of 11.
  // On failure neither buffer nor resultlen is written.
  if (text.size() + 1 > buflen) return Fail(e, 1801, "date format is too long for internal buffer");
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *resultlen = text.size();
  return OCI_SUCCESS;
}

}  // extern "C"
