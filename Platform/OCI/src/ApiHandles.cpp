// Environment, handles, descriptors, attributes and error records.
#include "Api.h"

#include <cstring>

using namespace OCIStandIn;
using namespace OCIStandIn::Impl;

namespace {

template <class T>
sword PutScalar(void* attributep, ub4* sizep, T v) {
  if (!attributep) return OCI_ERROR;
  std::memcpy(attributep, &v, sizeof v);
  if (sizep) *sizep = sizeof v;
  return OCI_SUCCESS;
}

sword PutText(void* attributep, ub4* sizep, const std::string& s) {
  if (!attributep) return OCI_ERROR;
  *static_cast<const OraText**>(attributep) = reinterpret_cast<const OraText*>(s.c_str());
  if (sizep) *sizep = static_cast<ub4>(s.size());
  return OCI_SUCCESS;
}

sword PutHandle(State& st, void* attributep, ub4* sizep, Handle* h) {
  return PutScalar<void*>(attributep, sizep, st.Peek(h) ? static_cast<void*>(h) : nullptr);
}

sword IllegalAttribute(ErrorH* err) { return Fail(err, 24315, "illegal attribute type"); }

sword GetStmtAttr(Stmt* s, void* a, ub4* sz, ub4 attr, ErrorH* err) {
  switch (attr) {
    case OCI_ATTR_ROW_COUNT: return PutScalar<ub4>(a, sz, s->rowCount);
    case OCI_ATTR_STMT_TYPE: return PutScalar<ub2>(a, sz, s->info.type);
    case OCI_ATTR_PARAM_COUNT: return PutScalar<ub4>(a, sz, s->described ? static_cast<ub4>(s->columns.size()) : 0);
    case OCI_ATTR_BIND_COUNT: return PutScalar<ub4>(a, sz, static_cast<ub4>(s->info.placeholders.size()));
    default: return IllegalAttribute(err);
  }
}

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

sword OCIInitialize(ub4, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t), void (*)(void*, void*)) {
  return OCI_SUCCESS;
}

sword OCIEnvInit(OCIEnv** envp, ub4, size_t, void** usrmempp) {
  if (!envp) return OCI_INVALID_HANDLE;
  State& st = State::Get();
  Lock lock(st.mutex);
  *envp = AsOci<OCIEnv>(st.Create<Env>(HandleKind::Env, nullptr));
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t, void** usrmempp) {
  State& st = State::Get();
  Lock lock(st.mutex);
  Env* env = st.Find<Env>(parenth, HandleKind::Env);
  if (!env || !hndlpp) return OCI_INVALID_HANDLE;
  Handle* h = nullptr;
  switch (type) {
    case OCI_HTYPE_ERROR: h = st.Create<ErrorH>(HandleKind::Error, env); break;
    case OCI_HTYPE_SVCCTX: h = st.Create<SvcCtx>(HandleKind::SvcCtx, env); break;
    case OCI_HTYPE_STMT: h = st.Create<Stmt>(HandleKind::Stmt, env); break;
    case OCI_HTYPE_SERVER: h = st.Create<Server>(HandleKind::Server, env); break;
    case OCI_HTYPE_SESSION: h = st.Create<Session>(HandleKind::Session, env); break;
    default: return OCI_ERROR;
  }
  *hndlpp = h;
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword OCIHandleFree(void* hndlp, ub4 type) {
  State& st = State::Get();
  Lock lock(st.mutex);
  Handle* h = FindTyped(st, hndlp, type);
  if (!h || type >= OCI_DTYPE_LOB) return OCI_INVALID_HANDLE;
  st.Free(h);
  st.changed.notify_all();
  return OCI_SUCCESS;
}

sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t, void** usrmempp) {
  State& st = State::Get();
  Lock lock(st.mutex);
  Env* env = st.Find<Env>(parenth, HandleKind::Env);
  if (!env || !descpp) return OCI_INVALID_HANDLE;
  Handle* h = nullptr;
  switch (type) {
    case OCI_DTYPE_LOB: h = st.Create<Lob>(HandleKind::Lob, env); break;
    case OCI_DTYPE_FILE: h = st.Create<Lob>(HandleKind::File, env); break;
    case OCI_DTYPE_ROWID: h = st.Create<TextDesc>(HandleKind::Rowid, env); break;
    case OCI_DTYPE_INTERVAL_YM: h = st.Create<TextDesc>(HandleKind::IntervalYM, env); break;
    case OCI_DTYPE_INTERVAL_DS: h = st.Create<TextDesc>(HandleKind::IntervalDS, env); break;
    default: return OCI_ERROR;
  }
  *descpp = h;
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword OCIDescriptorFree(void* descp, ub4 type) {
  State& st = State::Get();
  Lock lock(st.mutex);
  Handle* h = FindTyped(st, descp, type);
  if (!h || type < OCI_DTYPE_LOB) return OCI_INVALID_HANDLE;
  st.Free(h);
  return OCI_SUCCESS;
}

sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype, OCIError* errhp) {
  State& st = State::Get();
  Lock lock(st.mutex);
  ErrorH* err = nullptr;
  if (!OptionalError(st, errhp, err)) return OCI_INVALID_HANDLE;
  Clear(err);
  Handle* h = FindTyped(st, trgthndlp, trghndltyp);
  if (!h) return OCI_INVALID_HANDLE;

  if (h->kind == HandleKind::SvcCtx && (attrtype == OCI_ATTR_SERVER || attrtype == OCI_ATTR_SESSION)) {
    auto* svc = static_cast<SvcCtx*>(h);
    if (attrtype == OCI_ATTR_SERVER) {
      svc->server = st.Find<Server>(attributep, HandleKind::Server);
      return svc->server ? OCI_SUCCESS : OCI_INVALID_HANDLE;
    }
    svc->session = st.Find<Session>(attributep, HandleKind::Session);
    return svc->session ? OCI_SUCCESS : OCI_INVALID_HANDLE;
  }
  if (h->kind == HandleKind::Session && (attrtype == OCI_ATTR_USERNAME || attrtype == OCI_ATTR_PASSWORD)) {
    std::string text = attributep ? std::string(static_cast<const char*>(attributep), size) : std::string();
    (attrtype == OCI_ATTR_USERNAME ? static_cast<Session*>(h)->user : static_cast<Session*>(h)->password) = text;
    return OCI_SUCCESS;
  }
  if (h->kind == HandleKind::Bind && attrtype == OCI_ATTR_MAXDATA_SIZE && attributep) {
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
  if (pos < 1 || pos > s->columns.size()) return Fail(err, 24334, "no descriptor for this position");
  Param* p = st.Create<Param>(HandleKind::Param, s);
  p->column = s->columns[pos - 1];
  *parmdpp = p;
  return OCI_SUCCESS;
}

sword OCIErrorGet(void* hndlp, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type) {
  State& st = State::Get();
  Lock lock(st.mutex);
  if (type != OCI_HTYPE_ERROR && type != OCI_HTYPE_ENV) return OCI_INVALID_HANDLE;
  Handle* h = FindTyped(st, hndlp, type);
  if (!h) return OCI_INVALID_HANDLE;
  const ErrorRecord& rec =
      h->kind == HandleKind::Error ? static_cast<ErrorH*>(h)->error : static_cast<Env*>(h)->error;
  if (bufp && bufsiz > 0) bufp[0] = '\0';
  if (errcodep) *errcodep = 0;
  if (recordno != 1 || !rec.set) return OCI_NO_DATA;
  if (errcodep) *errcodep = rec.code;
  if (bufp && bufsiz > 0) {
    std::size_t n = std::min<std::size_t>(rec.text.size(), bufsiz - 1);
    std::memcpy(bufp, rec.text.data(), n);
    bufp[n] = '\0';
  }
  return OCI_SUCCESS;
}

}  // extern "C"
