// What the fake server reads from a statement text before answering it.
#pragma once

#include <oci.h>

#include <string>
#include <vector>

namespace OCIStandIn::Impl {

enum class TxEffect { None, Commit, Rollback };

struct SqlInfo {
  ub2 type = 0;        // OCI_STMT_* from the first word, 0 when none applies
  bool ddl = false;    // commits implicitly and takes no binds
  bool dml = false;    // changes rows: its row count defaults to its iterations
  TxEffect effect = TxEffect::None;  // COMMIT or ROLLBACK statements
  std::vector<std::string> placeholders;  // distinct, upper case, in order of appearance
};

SqlInfo Analyze(const std::string& sql);

}  // namespace OCIStandIn::Impl
