// Values into and out of bind and define cells of every external type.
#pragma once

#include "Convert.h"

namespace OCIStandIn::Impl {

// Writes a value into a cell: NULL through the indicator, handles (row ids,
// cursors, LOB and file locators, intervals) through the descriptor the cell holds.
Outcome WriteCell(State& st, const Cell& c, const Value& v);
// Reads the value of a bound cell.
Value ReadCell(State& st, const Cell& c);
// Makes a statement handle the holder of an open result.
void OpenResult(Stmt* s, std::shared_ptr<const ResultSet> result);

}  // namespace OCIStandIn::Impl
