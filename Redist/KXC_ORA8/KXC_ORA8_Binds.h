// Binds, defines and fetches of an Oracle job's own statements: buffers
// described once (address, size, external type, indicator), bound by name
// or defined by position in a list, and fetches judged by a status rule.
#pragma once

#include "KXC_ORA8_Statement.h"
#include "KXC_ORA8_Status.h"
#include "KXTypes.h"

#include <oci.h>

#include <cstddef>
#include <initializer_list>

// A buffer to bind or define: its address, size and external type, and an
// optional indicator.
struct KXC_ORA8_BUFFER {
    void* value;
    sb4 size;
    ub2 type;
    sb2* ind;
};

// A NUL-terminated text of the array's size (SQLT_STR).
template <std::size_t N>
KXC_ORA8_BUFFER KXC_OraStr(char (&text)[N], sb2* ind = nullptr)
{
    return {text, static_cast<sb4>(N), SQLT_STR, ind};
}
// The same as SQLT_AVC (CHARZ): a bind sends the text up to its NUL.
template <std::size_t N>
KXC_ORA8_BUFFER KXC_OraAvc(char (&text)[N], sb2* ind = nullptr)
{
    return {text, static_cast<sb4>(N), SQLT_AVC, ind};
}
inline KXC_ORA8_BUFFER KXC_OraInt(int& value, sb2* ind = nullptr) { return {&value, sizeof value, SQLT_INT, ind}; }
inline KXC_ORA8_BUFFER KXC_OraInt(__int64& value, sb2* ind = nullptr)
{
    return {&value, sizeof value, SQLT_INT, ind};
}
inline KXC_ORA8_BUFFER KXC_OraFlt(double& value, sb2* ind = nullptr) { return {&value, sizeof value, SQLT_FLT, ind}; }
// A ref cursor: the statement handle's place.
inline KXC_ORA8_BUFFER KXC_OraCursor(CKXOraStatement& cursor) { return {cursor.GetAddress(), 0, SQLT_RSET, nullptr}; }

// A placeholder and its buffer.
struct KXC_ORA8_BIND {
    const char* name;
    KXC_ORA8_BUFFER buffer;
};

// Binds each buffer by name, in order; the status of the first call that
// failed, else OCI_SUCCESS.
sword KXC_OraBind(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BIND> binds);
// Defines the columns 1, 2, ... of stmt; the first failed status, else
// OCI_SUCCESS.
sword KXC_OraDefine(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BUFFER> columns);
// Defines the columns 1, 2, ... as arrays: each buffer is the first element,
// its size the step to the next.
sword KXC_OraDefineArrays(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BUFFER> columns);

enum class KXC_OraFetched { ROW, END, FAILED };

// Fetches one row of stmt into its defines, judged by rule: OCI_NO_DATA
// ends the rows; a success gives a row, and so does a warning, reported
// through the statement's driver; a failure is not reported. status holds
// the fetch's status.
KXC_OraFetched KXC_OraFetch(CKXOraStatement& stmt, KXC_OraRule rule, sword& status);
