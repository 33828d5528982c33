/*
 * Moves values between rule data and the program's bind and define cells. WriteCell deals with
 * NULL first, then sends handle types to the descriptor the cell points at and leaves plain types
 * to WriteScalar; ReadCell goes the opposite way. A cursor value is written by opening its rows on
 * a statement handle through OpenResult, which a query's execute uses as well. Handles are looked
 * up in the state before use, so an unknown one gives an invalid-handle outcome on writing and
 * NULL on reading.
 */
#include "Cells.h"

namespace OCIStandIn::Impl {

namespace {

// The handle a handle-typed cell points at.
template <class T>
T* Held(State& st, const Cell& c, HandleKind kind) {
  return st.Find<T>(*static_cast<void* const*>(c.value), kind);
}

// Code 0 means that no error text is set; the status alone reports it.
Outcome BadHandle() { return Problem(OCI_INVALID_HANDLE, 0, ""); }
Outcome Inconsistent() { return Problem(OCI_ERROR, 932, "inconsistent datatypes"); }

Outcome WriteLob(State& st, const Cell& c, const Value& v) {
  bool file = c.type == SQLT_BFILEE;
  Lob* lob = Held<Lob>(st, c, file ? HandleKind::File : HandleKind::Lob);
  if (!lob) return BadHandle();
  if (v.GetKind() == Value::Kind::Cursor) return Inconsistent();
  lob->isNull = false;
  // A missing file is stored as a locator with no data that is not NULL, so the two cases stay
  // apart.
  lob->exists = v.GetKind() != Value::Kind::MissingFile;
  lob->data = lob->exists ? TextOf(v) : std::string();
  lob->polling = false;
  return Ok();
}

Outcome WriteText(State& st, const Cell& c, const Value& v, HandleKind kind) {
  TextDesc* d = Held<TextDesc>(st, c, kind);
  if (!d) return BadHandle();
  if (v.GetKind() == Value::Kind::Cursor || v.GetKind() == Value::Kind::MissingFile) return Inconsistent();
  d->text = TextOf(v);
  return Ok();
}

Outcome WriteCursor(State& st, const Cell& c, const Value& v) {
  Stmt* s = Held<Stmt>(st, c, HandleKind::Stmt);
  if (!s) return BadHandle();
  if (v.GetKind() != Value::Kind::Cursor) return Inconsistent();
  OpenResult(s, v.AsCursor());
  return Ok();
}

}  // namespace

void OpenResult(Stmt* s, std::shared_ptr<const ResultSet> result) {
  // A handle that was never prepared, such as one receiving a cursor, is marked as a query.
  if (!s->prepared) s->info.type = OCI_STMT_SELECT;
  s->result = std::move(result);
  // Reads from s->result because the parameter has just been moved from.
  s->columns = Describe(*s->result);
  s->described = true;
  s->nextRow = 0;
  s->rowCount = 0;
  s->hasFetchError = false;
  s->piece = PieceState{};
}

Outcome WriteCell(State& st, const Cell& c, const Value& v) {
  // A cell without a buffer is skipped and counts as written.
  if (!c.value) return Ok();
  if (c.rcode) *c.rcode = 0;
  if (v.IsNull()) {
    if (!c.ind) return Problem(OCI_ERROR, 1405, "fetched column value is NULL");
    *c.ind = -1;
    if (c.rcode) *c.rcode = 1405;
    if (c.len) *c.len = 0;
    if (c.type == SQLT_CLOB || c.type == SQLT_BLOB || c.type == SQLT_BFILEE) {
      // The locator carries its own NULL mark, which ReadCell tests later.
      if (Lob* lob = Held<Lob>(st, c, c.type == SQLT_BFILEE ? HandleKind::File : HandleKind::Lob)) lob->isNull = true;
    }
    return Ok();
  }
  // Set before the conversion, because a truncated text overwrites the indicator with its full
  // length.
  if (c.ind) *c.ind = 0;
  switch (c.type) {
    case SQLT_RDD: return WriteText(st, c, v, HandleKind::Rowid);
    case SQLT_INTERVAL_YM: return WriteText(st, c, v, HandleKind::IntervalYM);
    case SQLT_INTERVAL_DS: return WriteText(st, c, v, HandleKind::IntervalDS);
    case SQLT_RSET:
    case SQLT_CUR: return WriteCursor(st, c, v);
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE: return WriteLob(st, c, v);
    default: return WriteScalar(v, c);
  }
}

Value ReadCell(State& st, const Cell& c) {
  if (!c.value || (c.ind && *c.ind < 0)) return Value::Null();
  switch (c.type) {
    case SQLT_RDD:
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS: {
      Handle* h = st.Peek(*static_cast<void* const*>(c.value));
      // Any of the three text descriptors is accepted, whichever of these types the cell has.
      bool ok = h && (h->kind == HandleKind::Rowid || h->kind == HandleKind::IntervalYM || h->kind == HandleKind::IntervalDS);
      return ok ? Value::Text(static_cast<TextDesc*>(h)->text) : Value::Null();
    }
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE: {
      Handle* h = st.Peek(*static_cast<void* const*>(c.value));
      bool ok = h && (h->kind == HandleKind::Lob || h->kind == HandleKind::File) && !static_cast<Lob*>(h)->isNull;
      return ok ? Value::Text(static_cast<Lob*>(h)->data) : Value::Null();
    }
    case SQLT_RSET:
    case SQLT_CUR:
      return Value::Null();
    default:
      return ReadScalar(c);
  }
}

}  // namespace OCIStandIn::Impl
