/*
 * Converts plain values to and from the memory layout of the external types. WriteScalar picks a
 * writer by cell type, and the numeric writers first bring the value into a common form with
 * NumberOf. ReadScalar decodes the same layouts for bound input. Conversion failures come back as
 * an Outcome with an ORA code instead of being thrown, and truncated text is reported as
 * information with the part that fits already written. TextOf supplies the text form used by text
 * cells, LOBs and descriptors.
 */
#include "Convert.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace OCIStandIn::Impl {

namespace {

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

Outcome Inconsistent() { return Problem(OCI_ERROR, 932, "inconsistent datatypes"); }

// Accepts a number with optional trailing blanks. "12 " passes, while "12x", an empty string and a
// value out of range for double fail.
bool ParseNumber(const std::string& text, double& out) {
  const char* b = text.c_str();
  char* e = nullptr;
  errno = 0;
  out = std::strtod(b, &e);
  if (e == b || errno == ERANGE) return false;
  while (*e == ' ') ++e;
  return *e == '\0';
}

struct Number {
  Outcome outcome;
  double value = 0;
  bool exact = false;  // whole holds the exact integer
  long long whole = 0;
};

// The value as a number, or an error outcome.
Number NumberOf(const Value& v) {
  Number n;
  switch (v.GetKind()) {
    case Value::Kind::Int:
      // Integers are kept whole beside the double, which can't hold every integer above 2^53
      // exactly.
      n.whole = v.AsInt();
      n.exact = true;
      n.value = static_cast<double>(n.whole);
      break;
    case Value::Kind::Float:
      n.value = v.AsFloat();
      break;
    case Value::Kind::Text:
      if (!ParseNumber(v.AsText(), n.value)) n.outcome = Problem(OCI_ERROR, 1722, "invalid number");
      break;
    default:
      // NULL, dates, cursors and missing files have no numeric form.
      n.outcome = Inconsistent();
  }
  return n;
}

template <class T>
bool Fits(long long v) {
  return v >= static_cast<long long>(std::numeric_limits<T>::min()) &&
         v <= static_cast<long long>(std::numeric_limits<T>::max());
}

template <class T, class V>
void Store(void* to, V v) {
  // Copies bytes instead of writing through a typed pointer, since the program's buffer may not be
  // aligned for T.
  T x = static_cast<T>(v);
  std::memcpy(to, &x, sizeof x);
}

template <class T>
T Load(const void* from) {
  T x;
  std::memcpy(&x, from, sizeof x);
  return x;
}

Outcome Overflow() { return Problem(OCI_ERROR, 1455, "converting column overflows integer datatype"); }

Outcome WriteInt(const Value& v, const Cell& c) {
  Number num = NumberOf(v);
  if (num.outcome.status != OCI_SUCCESS) return num.outcome;
  // The negated comparison also catches NaN. The limit lies just under 2^63, about 9.22e18, so the
  // rounding below stays in range.
  if (!num.exact && !(std::fabs(num.value) < 9.2e18)) return Overflow();
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  long long n = num.exact ? num.whole : std::llround(num.value);
  if (c.size != 1 && c.size != 2 && c.size != 4 && c.size != 8) return Inconsistent();
  bool fits = c.size == 1 ? Fits<std::int8_t>(n) : c.size == 2 ? Fits<std::int16_t>(n)
            : c.size == 4 ? Fits<std::int32_t>(n) : true;
  // The range is tested before anything is stored. 200 in a one-byte cell fails with 1455, as the
  // largest value there is 127.
  if (!fits) return Overflow();
  if (c.size == 1) Store<std::int8_t>(c.value, n);
  if (c.size == 2) Store<std::int16_t>(c.value, n);
  if (c.size == 4) Store<std::int32_t>(c.value, n);
  if (c.size == 8) Store<std::int64_t>(c.value, n);
  if (c.len) *c.len = static_cast<ub2>(c.size);
  return Ok();
}

Outcome WriteFloat(const Value& v, const Cell& c) {
  Number num = NumberOf(v);
  if (num.outcome.status != OCI_SUCCESS) return num.outcome;
  if (c.size == 4) {
    Store<float>(c.value, num.value);
  } else if (c.size == 8) {
    Store<double>(c.value, num.value);
  } else {
    return Inconsistent();
  }
  if (c.len) *c.len = static_cast<ub2>(c.size);
  return Ok();
}

Outcome WriteDate(const Value& v, const Cell& c) {
  if (v.GetKind() != Value::Kind::Date || c.size < 7) return Inconsistent();
  const Date& d = v.AsDate();
  // Century and year are stored plus 100, and the time parts plus 1. The year 2024 gives 120 and
  // 124, and 13:05:00 gives 14, 6 and 1.
  unsigned char b[7] = {static_cast<unsigned char>(d.year / 100 + 100), static_cast<unsigned char>(d.year % 100 + 100),
                        static_cast<unsigned char>(d.month), static_cast<unsigned char>(d.day),
                        static_cast<unsigned char>(d.hour + 1), static_cast<unsigned char>(d.minute + 1),
                        static_cast<unsigned char>(d.second + 1)};
  std::memcpy(c.value, b, 7);
  if (c.len) *c.len = 7;
  return Ok();
}

// Text into a buffer, terminated or not; truncation is reported as information.
Outcome WriteText(const std::string& text, const Cell& c, bool terminate) {
  // The terminator takes one byte of the buffer. "HELLO" in a terminated cell of size 5 is stored
  // as "HELL" with length 4, indicator 5 and return code 1406; without a terminator it fits.
  std::size_t room = c.size > 0 ? static_cast<std::size_t>(c.size) - (terminate ? 1 : 0) : 0;
  if (terminate && c.size < 1) return Inconsistent();
  std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(c.value, text.data(), n);
  if (terminate) static_cast<char*>(c.value)[n] = '\0';
  if (c.len) *c.len = static_cast<ub2>(n);
  if (n == text.size()) return Ok();
  // The indicator gives the full length before truncation, or -2 when that doesn't fit in its 16
  // bits.
  if (c.ind) *c.ind = text.size() <= 32767 ? static_cast<sb2>(text.size()) : -2;
  if (c.rcode) *c.rcode = 1406;
  return Problem(OCI_SUCCESS_WITH_INFO, 1406, "fetched column value was truncated");
}

}  // namespace

Outcome Ok() { return Outcome{}; }

Outcome Problem(sword status, int code, std::string text) { return Outcome{status, code, std::move(text)}; }

std::string TextOf(const Value& v) {
  char buf[64];
  switch (v.GetKind()) {
    case Value::Kind::Int:
      return std::to_string(v.AsInt());
    case Value::Kind::Float:
      // Fifteen significant digits keep 0.1 as "0.1" instead of showing its binary rounding error.
      std::snprintf(buf, sizeof buf, "%.15g", v.AsFloat());
      return buf;
    case Value::Kind::Date: {
      const Date& d = v.AsDate();
      const char* month = d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "INV";
      // Gives the form 05-MAR-24; the century and the time of day are dropped. A month outside 1
      // to 12 prints as INV, which keeps the table index in range.
      std::snprintf(buf, sizeof buf, "%02d-%s-%02d", d.day, month, d.year % 100);
      return buf;
    }
    case Value::Kind::Text:
      return v.AsText();
    default:
      return "";
  }
}

Outcome WriteScalar(const Value& v, const Cell& c) {
  if (!c.value) return Ok();
  switch (c.type) {
    case SQLT_INT:
      return WriteInt(v, c);
    case SQLT_FLT:
      return WriteFloat(v, c);
    case SQLT_DAT:
      return WriteDate(v, c);
    case SQLT_STR:
    case SQLT_AVC:
    case SQLT_LAB:
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
    case SQLT_BIN:
      if (v.GetKind() == Value::Kind::Cursor || v.GetKind() == Value::Kind::MissingFile) return Inconsistent();
      // Only these three types get a terminator; the others rely on the length alone.
      return WriteText(TextOf(v), c, c.type == SQLT_STR || c.type == SQLT_AVC || c.type == SQLT_LAB);
    default:
      return Inconsistent();
  }
}

Value ReadScalar(const Cell& c) {
  if (!c.value) return Value::Null();
  const char* p = static_cast<const char*>(c.value);
  switch (c.type) {
    case SQLT_INT:
      // The size picks the integer width, and any width other than these four reads as NULL.
      if (c.size == 1) return Value::Int(Load<std::int8_t>(p));
      if (c.size == 2) return Value::Int(Load<std::int16_t>(p));
      if (c.size == 4) return Value::Int(Load<std::int32_t>(p));
      if (c.size == 8) return Value::Int(Load<std::int64_t>(p));
      return Value::Null();
    case SQLT_FLT:
      if (c.size == 4) return Value::Float(Load<float>(p));
      if (c.size == 8) return Value::Float(Load<double>(p));
      return Value::Null();
    case SQLT_DAT: {
      if (c.size < 7) return Value::Null();
      const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
      // Undoes the offsets of WriteDate: 120 and 124 give 20 * 100 + 24 = 2024.
      int year = std::abs(b[0] - 100) * 100 + std::abs(b[1] - 100);
      return Value::DateTime(year, b[2], b[3], b[4] - 1, b[5] - 1, b[6] - 1);
    }
    case SQLT_STR:
    case SQLT_AVC:
    case SQLT_LAB: {
      std::size_t limit = c.size > 0 ? static_cast<std::size_t>(c.size) : 0;
      // The search for the terminator stops at the smaller of buffer size and given length, so
      // text that fills its buffer needs no terminator.
      if (c.len && *c.len < limit) limit = *c.len;
      const void* nul = std::memchr(p, '\0', limit);
      std::size_t n = nul ? static_cast<const char*>(nul) - p : limit;
      return Value::Text(std::string(p, n));
    }
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
    case SQLT_BIN: {
      // The given length decides, or the buffer size when there is none. Zero bytes are data here
      // and don't end the value.
      std::size_t n = c.len ? *c.len : static_cast<std::size_t>(c.size > 0 ? c.size : 0);
      return Value::Text(std::string(p, n));
    }
    default:
      return Value::Null();
  }
}

}  // namespace OCIStandIn::Impl
