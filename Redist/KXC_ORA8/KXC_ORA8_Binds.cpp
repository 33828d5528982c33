/*
 * Hands lists of buffer descriptions to OCI one call at a time, and turns a fetch status into a
 * row, the end or a failure.
 */
#include "KXC_ORA8_Binds.h"

#include "COracle8Driver.h"

sword KXC_OraBind(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BIND> binds)
{
    // Stops at the first status other than OCI_SUCCESS, a warning included; binds already made
    // stay in place.
    for (const KXC_ORA8_BIND& b : binds) {
        const KXC_ORA8_BUFFER& v = b.buffer;
        const sword status = stmt.BindByName(b.name, v.value, v.size, v.type, v.ind);
        if (status != OCI_SUCCESS)
            return status;
    }
    return OCI_SUCCESS;
}

sword KXC_OraDefine(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BUFFER> columns)
{
    // OCI counts columns from 1, hence the increment before each use.
    ub4 position = 0;
    for (const KXC_ORA8_BUFFER& c : columns) {
        const sword status = stmt.DefineByPos(++position, c.value, c.size, c.type, c.ind);
        if (status != OCI_SUCCESS)
            return status;
    }
    return OCI_SUCCESS;
}

sword KXC_OraDefineArrays(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BUFFER> columns)
{
    // The array call below needs the driver's error handle.
    if (!stmt.Driver())
        return OCI_INVALID_HANDLE;
    ub4 position = 0;
    for (const KXC_ORA8_BUFFER& c : columns) {
        OCIDefine* define = nullptr;
        sword status = stmt.DefineByPos(++position, c.value, c.size, c.type, c.ind, nullptr, nullptr, &define);
        // The element size is the step between rows: with size 51, row 2 lands 102 bytes after the
        // buffer's start.
        if (status == OCI_SUCCESS)
            status = OCIDefineArrayOfStruct(define, stmt.Driver()->m_pError, static_cast<ub4>(c.size), 0, 0, 0);
        if (status != OCI_SUCCESS)
            return status;
    }
    return OCI_SUCCESS;
}

KXC_OraFetched KXC_OraFetch(CKXOraStatement& stmt, KXC_OraRule rule, sword& status)
{
    status = stmt.Fetch(1);
    // The end of the rows is taken out before the rule sees the status, so it is never classed as
    // a warning or failure.
    if (status == OCI_NO_DATA)
        return KXC_OraFetched::END;
    switch (KXC_OraClassify(status, rule)) {
    case KXC_OraOutcome::SUCCESS:
        return KXC_OraFetched::ROW;
    case KXC_OraOutcome::WARNING:
        if (stmt.Driver())
            KXC_OraReport(*stmt.Driver(), status, rule);
        return KXC_OraFetched::ROW;
    case KXC_OraOutcome::FAILURE:
        break;
    }
    return KXC_OraFetched::FAILED;
}
