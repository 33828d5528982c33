// Environment, handles, descriptors, attributes and error records.
#include "Api.h"

#include <cstring>

using namespace OCIStandIn;
using namespace OCIStandIn::Impl;

namespace {

// Creates, links, describes and frees handles, and reads back error records. Apart from
// OCIInitialize, the entry points take the lock of the shared State, resolve the caller's raw
// pointers to live handles of the expected kind and work while the lock is held. An environment
// must exist first, because allocation looks it up as the parent. The Put helpers write an
// attribute into the caller's memory, with the width named in the template argument, and give
// OCI_ERROR when there is no memory to write to. Fail leaves a number and text in the error handle
// for a later OCIErrorGet.
template <class T>
sword PutScalar(void* attributep, ub4* sizep, T v) {
  if (!attributep) return OCI_ERROR;
  std::memcpy(attributep, &v, sizeof v);
  if (sizep) *sizep = sizeof v;
  return OCI_SUCCESS;
}

// Lends the caller a pointer to the handle's own characters instead of copying them. It stays good
// until the handle is freed or the string changes, for example when a user name is set again. The
// length excludes the terminating zero.
sword PutText(void* attributep, ub4* sizep, const std::string& s) {
  if (!attributep) return OCI_ERROR;
  *static_cast<const OraText**>(attributep) = reinterpret_cast<const OraText*>(s.c_str());
  if (sizep) *sizep = static_cast<ub4>(s.size());
  return OCI_SUCCESS;
}

// Looks the handle up again, because a server or session may have been freed since it was linked;
// the caller then gets success with a null pointer instead of a dangling one.
sword PutHandle(State& st, void* attributep, ub4* sizep, Handle* h) {
  return PutScalar<void*>(attributep, sizep, st.Peek(h) ? static_cast<void*>(h) : nullptr);
}

// A new child of an environment, made by create (null for an unknown type).
template <class F>
sword AllocateChild(const void* parenth, void** out, void** usrmempp, F create) {
  State& st = State::Get();
  Lock lock(st.mutex);
  Env* env = st.Find<Env>(parenth, HandleKind::Env);
  if (!env || !out) return OCI_INVALID_HANDLE;
  Handle* h = create(st, env);
  // An unsupported type ends here with *out untouched, so the caller must test the status before
  // using its pointer.
  if (!h) return OCI_ERROR;
  *out = h;
  // No user memory is handed out, whatever size was asked for.
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

// Frees a handle (or descriptor) given with its type.
sword FreeTyped(void* p, ub4 type, bool descriptor) {
  State& st = State::Get();
  Lock lock(st.mutex);
  Handle* h = FindTyped(st, p, type);
  // The type must belong to the function called: type 50 through OCIHandleFree gives true != false
  // and is refused, and so is type 4 through OCIDescriptorFree with false != true.
  if (!h || (type >= OCI_DTYPE_LOB) != descriptor) return OCI_INVALID_HANDLE;
  st.Free(h);
  st.changed.notify_all();  // an execute waiting on a freed service context ends
  return OCI_SUCCESS;
}

// err may be null here, because the attribute calls accept a missing error handle.
sword IllegalAttribute(ErrorH* err) { return Fail(err, 24315, "illegal attribute type"); }

sword GetStmtAttr(Stmt* s, void* a, ub4* sz, ub4 attr, ErrorH* err) {
  switch (attr) {
    case OCI_ATTR_ROW_COUNT: return PutScalar<ub4>(a, sz, s->rowCount);
    case OCI_ATTR_STMT_TYPE: return PutScalar<ub2>(a, sz, s->info.type);
    // Reports 0 until the statement has been described, in step with OCIParamGet, which refuses
    // columns before that.
    case OCI_ATTR_PARAM_COUNT: return PutScalar<ub4>(a, sz, s->described ? static_cast<ub4>(s->columns.size()) : 0);
    case OCI_ATTR_BIND_COUNT: return PutScalar<ub4>(a, sz, static_cast<ub4>(s->info.placeholders.size()));
    default: return IllegalAttribute(err);
  }
}

// The template arguments fix the widths the caller must provide. Scale is signed, so a column with
// scale -2 reads back as -2.
sword GetParamAttr(Param* p, void* a, ub4* sz, ub4 attr, ErrorH* err) {
  const Column& c = p->column;
  switch (attr) {
    case OCI_ATTR_DATA_TYPE: return PutScalar<ub2>(a, sz, c.type);
    case OCI_ATTR_NAME: return PutText(a, sz, c.name);
    case OCI_ATTR_DATA_SIZE: return PutScalar<ub2>(a, sz, c.size);
    case OCI_ATTR_PRECISION: return PutScalar<ub2>(a, sz, c.precision);
    case OCI_ATTR_SCALE: return PutScalar<sb1>(a, sz, c.scale);
    case OCI_ATTR_IS_NULL: return PutScalar<ub1>(a, sz, c.nullable ? 1 : 0);
    case OCI_ATTR_TYPE_NAME: return PutText(a, sz, c.typeName);
    case OCI_ATTR_SCHEMA_NAME: return PutText(a, sz, c.schemaName);
    default: return IllegalAttribute(err);
  }
}

}  // namespace

extern "C" {

// The mode and the custom allocators are ignored, so the callbacks are not called.
sword OCIInitialize(ub4, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t), void (*)(void*, void*)) {
  return OCI_SUCCESS;
}

// Creates the root of a handle tree, hence the null parent.
sword OCIEnvInit(OCIEnv** envp, ub4, size_t, void** usrmempp) {
  if (!envp) return OCI_INVALID_HANDLE;
  State& st = State::Get();
  Lock lock(st.mutex);
  *envp = AsOci<OCIEnv>(st.Create<Env>(HandleKind::Env, nullptr));
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t, void** usrmempp) {
  return AllocateChild(parenth, hndlpp, usrmempp, [type](State& st, Env* env) -> Handle* {
    switch (type) {
      case OCI_HTYPE_ERROR: return st.Create<ErrorH>(HandleKind::Error, env);
      case OCI_HTYPE_SVCCTX: return st.Create<SvcCtx>(HandleKind::SvcCtx, env);
      case OCI_HTYPE_STMT: return st.Create<Stmt>(HandleKind::Stmt, env);
      case OCI_HTYPE_SERVER: return st.Create<Server>(HandleKind::Server, env);
      case OCI_HTYPE_SESSION: return st.Create<Session>(HandleKind::Session, env);
      // Bind, define and environment types end here too: OCIEnvInit makes environments, and the
      // bind and define calls take an address for their own handle.
      default: return nullptr;
    }
  });
}

sword OCIHandleFree(void* hndlp, ub4 type) { return FreeTyped(hndlp, type, false); }

sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t, void** usrmempp) {
  return AllocateChild(parenth, descpp, usrmempp, [type](State& st, Env* env) -> Handle* {
    switch (type) {
      case OCI_DTYPE_LOB: return st.Create<Lob>(HandleKind::Lob, env);
      // LOB and file locators share one class and differ in kind, which the file calls check
      // before they accept a locator.
      case OCI_DTYPE_FILE: return st.Create<Lob>(HandleKind::File, env);
      case OCI_DTYPE_ROWID: return st.Create<TextDesc>(HandleKind::Rowid, env);
      case OCI_DTYPE_INTERVAL_YM: return st.Create<TextDesc>(HandleKind::IntervalYM, env);
      case OCI_DTYPE_INTERVAL_DS: return st.Create<TextDesc>(HandleKind::IntervalDS, env);
      // OCI_DTYPE_PARAM lands here, since column descriptors come from OCIParamGet.
      default: return nullptr;
    }
  });
}

sword OCIDescriptorFree(void* descp, ub4 type) { return FreeTyped(descp, type, true); }

sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype, OCIError* errhp) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  if (!OptionalError(st, errhp, err)) return OCI_INVALID_HANDLE;
  // Done before the target is looked up, so a call with a bad target leaves no stale record
  // behind.
  Clear(err);
  Handle* h = FindTyped(st, trgthndlp, trghndltyp);
  if (!h) return OCI_INVALID_HANDLE;

  if (h->kind == HandleKind::SvcCtx && (attrtype == OCI_ATTR_SERVER || attrtype == OCI_ATTR_SESSION)) {
    auto* svc = static_cast<SvcCtx*>(h);
    if (attrtype == OCI_ATTR_SERVER) {
      // attributep is the server handle itself, not its address. A failed lookup stores null, so
      // the earlier link is gone as well.
      svc->server = st.Find<Server>(attributep, HandleKind::Server);
      return svc->server ? OCI_SUCCESS : OCI_INVALID_HANDLE;
    }
    svc->session = st.Find<Session>(attributep, HandleKind::Session);
    return svc->session ? OCI_SUCCESS : OCI_INVALID_HANDLE;
  }
  if (h->kind == HandleKind::Session && (attrtype == OCI_ATTR_USERNAME || attrtype == OCI_ATTR_PASSWORD)) {
    // size gives the length, so the text need not end in a zero byte; a null pointer gives an
    // empty string.
    std::string text = attributep ? std::string(static_cast<const char*>(attributep), size) : std::string();
    (attrtype == OCI_ATTR_USERNAME ? static_cast<Session*>(h)->user : static_cast<Session*>(h)->password) = text;
    return OCI_SUCCESS;
  }
  if (h->kind == HandleKind::Bind && attrtype == OCI_ATTR_MAXDATA_SIZE && attributep) {
    // size is not consulted, so the caller must point to a full ub4. Copying bytes avoids relying
    // on its alignment.
    std::memcpy(&static_cast<Bind*>(h)->maxDataSize, attributep, sizeof(ub4));
    return OCI_SUCCESS;
  }
  return IllegalAttribute(err);
}

sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                 OCIError* errhp) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  if (!OptionalError(st, errhp, err)) return OCI_INVALID_HANDLE;
  Clear(err);
  Handle* h = FindTyped(st, trgthndlp, trghndltyp);
  if (!h) return OCI_INVALID_HANDLE;

  // A known handle with an unsupported attribute breaks out to the illegal attribute error. A
  // session's password takes that path, so it can be set but not read back.
  switch (h->kind) {
    case HandleKind::Stmt:
      return GetStmtAttr(static_cast<Stmt*>(h), attributep, sizep, attrtype, err);
    case HandleKind::Param:
      return GetParamAttr(static_cast<Param*>(h), attributep, sizep, attrtype, err);
    case HandleKind::SvcCtx:
      if (attrtype == OCI_ATTR_SERVER) return PutHandle(st, attributep, sizep, static_cast<SvcCtx*>(h)->server);
      if (attrtype == OCI_ATTR_SESSION) return PutHandle(st, attributep, sizep, static_cast<SvcCtx*>(h)->session);
      break;
    case HandleKind::Session:
      if (attrtype == OCI_ATTR_USERNAME) return PutText(attributep, sizep, static_cast<Session*>(h)->user);
      break;
    case HandleKind::Bind:
      if (attrtype == OCI_ATTR_MAXDATA_SIZE) return PutScalar<ub4>(attributep, sizep, static_cast<Bind*>(h)->maxDataSize);
      break;
    default:
      break;
  }
  return IllegalAttribute(err);
}

sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  if (!OptionalError(st, errhp, err) || !parmdpp || htype != OCI_HTYPE_STMT) return OCI_INVALID_HANDLE;
  Clear(err);
  auto* s = st.Find<Stmt>(hndlp, HandleKind::Stmt);
  if (!s) return OCI_INVALID_HANDLE;
  if (!s->described) return Fail(err, 24338, "statement handle not executed");
  // Positions count from 1: with 3 columns, position 3 reads columns[2], while 0 and 4 fail with
  // 24334.
  if (pos < 1 || pos > s->columns.size()) return Fail(err, 24334, "no descriptor for this position");
  // Each call makes a new descriptor under the statement, with its own copy of the column, so
  // asking twice for one position gives two handles.
  Param* p = st.Create<Param>(HandleKind::Param, s);
  p->column = s->columns[pos - 1];
  *parmdpp = p;
  return OCI_SUCCESS;
}

sword OCIErrorGet(void* hndlp, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type) {
  State& st = State::Get();
  Lock lock(st.mutex);
  // Limits the call to the two kinds that hold a record, which the casts below rely on.
  if (type != OCI_HTYPE_ERROR && type != OCI_HTYPE_ENV) return OCI_INVALID_HANDLE;
  Handle* h = FindTyped(st, hndlp, type);
  if (!h) return OCI_INVALID_HANDLE;
  const ErrorRecord& rec =
      h->kind == HandleKind::Error ? static_cast<ErrorH*>(h)->error : static_cast<Env*>(h)->error;
  // Set first, so a caller that ignores OCI_NO_DATA sees an empty text and code 0.
  if (bufp && bufsiz > 0) bufp[0] = '\0';
  if (errcodep) *errcodep = 0;
  // A handle holds one record, so a loop over rising record numbers stops at 2. Reading does not
  // clear the record.
  if (recordno != 1 || !rec.set) return OCI_NO_DATA;
  if (errcodep) *errcodep = rec.code;
  if (bufp && bufsiz > 0) {
    // One byte is kept for the terminator: a 20-byte text in a 10-byte buffer gives 9 bytes and a
    // zero, still with OCI_SUCCESS. The bufsiz check above keeps the subtraction from wrapping
    // round.
    std::size_t n = std::min<std::size_t>(rec.text.size(), bufsiz - 1);
    std::memcpy(bufp, rec.text.data(), n);
    bufp[n] = '\0';
  }
  return OCI_SUCCESS;
}

}  // extern "C"
