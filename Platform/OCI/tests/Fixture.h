// A logged-on session on the fake server; every test must free all it allocates.
#pragma once

#include <OCIStandIn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace si = OCIStandIn;

// Builds an environment, one shared error handle and a connected service context for a test, and
// checks that the live handle count comes back to where it began. SetUp resets the fake and takes
// that count before the environment exists; TearDown frees the environment, compares, and resets
// again. The helpers allocate under this environment and report into the shared error handle,
// which LastError reads.
class OciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    si::Reset();
    m_baseline = si::LiveHandles();
    ASSERT_EQ(OCIEnvInit(&env, OCI_DEFAULT, 0, nullptr), OCI_SUCCESS);
    svc = LogOn("SCOTT");
  }

  void TearDown() override {
    // Only the environment is freed here, so the error, service, server and session handles must
    // go with it for the count below to match.
    EXPECT_EQ(OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
    EXPECT_EQ(si::LiveHandles(), m_baseline) << "handles left behind";
    si::Reset();
  }

  // A new service context with its own server and session.
  OCISvcCtx* LogOn(const char* user) {
    OCIServer* srv = nullptr;
    OCISession* ses = nullptr;
    OCISvcCtx* ctx = nullptr;
    // The first log-on allocates the error handle and later ones reuse it, so extra contexts
    // report into the same place.
    if (!err) {
      EXPECT_EQ(Alloc(&err, OCI_HTYPE_ERROR), OCI_SUCCESS);
    }
    EXPECT_EQ(Alloc(&srv, OCI_HTYPE_SERVER), OCI_SUCCESS);
    EXPECT_EQ(Alloc(&ctx, OCI_HTYPE_SVCCTX), OCI_SUCCESS);
    EXPECT_EQ(Alloc(&ses, OCI_HTYPE_SESSION), OCI_SUCCESS);
    EXPECT_EQ(OCIServerAttach(srv, err, Text("ORCL"), 4, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(OCIAttrSet(ctx, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err), OCI_SUCCESS);
    EXPECT_EQ(OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(user), std::strlen(user), OCI_ATTR_USERNAME, err),
              OCI_SUCCESS);
    EXPECT_EQ(OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, OCI_ATTR_PASSWORD, err), OCI_SUCCESS);
    EXPECT_EQ(OCISessionBegin(ctx, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(OCIAttrSet(ctx, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err), OCI_SUCCESS);
    return ctx;
  }

  template <class H>
  sword Alloc(H** h, ub4 type) {
    return OCIHandleAlloc(env, reinterpret_cast<void**>(h), type, 0, nullptr);
  }

  OCIStmt* Prepare(const std::string& sql) {
    OCIStmt* stmt = nullptr;
    EXPECT_EQ(Alloc(&stmt, OCI_HTYPE_STMT), OCI_SUCCESS);
    EXPECT_EQ(OCIStmtPrepare(stmt, err, Text(sql.c_str()), sql.size(), OCI_NTV_SYNTAX, OCI_DEFAULT), OCI_SUCCESS);
    return stmt;
  }

  // For a query, iters is the number of rows fetched along with the execute, so 0 leaves the rows
  // for OCIStmtFetch. A null ctx selects the fixture's own session.
  sword Execute(OCIStmt* stmt, ub4 iters, ub4 rowoff = 0, ub4 mode = OCI_DEFAULT, OCISvcCtx* ctx = nullptr) {
    return OCIStmtExecute(ctx ? ctx : svc, stmt, err, iters, rowoff, nullptr, nullptr, mode);
  }

  // Error record 1 of the error handle as "code|text".
  std::string LastError() {
    sb4 code = 0;
    OraText buf[1024];
    if (OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) return "none";
    return std::to_string(code) + "|" + reinterpret_cast<char*>(buf);
  }

  static const OraText* Text(const char* s) { return reinterpret_cast<const OraText*>(s); }

  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCISvcCtx* svc = nullptr;

 private:
  std::size_t m_baseline = 0;
};
