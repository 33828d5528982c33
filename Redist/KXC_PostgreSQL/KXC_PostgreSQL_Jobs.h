// What the jobs of every PostgreSQL plug-in use: the benchmark's data set,
// statements prepared once into members of the job, and owned results read
// as rows.
#pragma once

#include "Pipeline.h"
#include "Statement.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

class CPostgreSQLDriver;
class CXact;
class PDNDataset;

// The data set of the benchmark that registered the job (its
// PDNBenchmark::m_pDataSet); null without one.
PDNDataset* KXC_DataSet(const CXact& job);

// One statement parameter, as CStatement::AddBindParameter takes it.
struct KXC_PG_PARAM {
    int nKind;          // CStatement::BindKind
    void* pValue;
    int nSize;
    int nFormat;        // recorded by the statement only
};
// A long, sent as a 64-bit decimal integer.
KXC_PG_PARAM KXC_PG_Long(long& value);
KXC_PG_PARAM KXC_PG_Double(double& value);
// A char buffer, sent as text up to its NUL.
template <std::size_t N>
KXC_PG_PARAM KXC_PG_Text(char (&buffer)[N])
{
    return {CStatement::KIND_TEXT, buffer, static_cast<int>(N), 0};
}

// The prepared statements of one job, owned here. Each is named by a
// pointer member of the job (its slot) that the job runs it through.
class CKXC_PG_Statements {
public:
    CKXC_PG_Statements() = default;
    CKXC_PG_Statements(const CKXC_PG_Statements&) = delete;
    CKXC_PG_Statements& operator=(const CKXC_PG_Statements&) = delete;

    // Creates a statement on the driver's connection into the slot (the
    // slot's earlier statement goes), prepares the text and binds params as
    // $1, $2, ... A failed prepare reports szPrepError on the driver
    // (HandleErrorMsg) and answers false; the statement stays in the slot.
    bool Prepare(CPostgreSQLDriver& driver, CStatement*& slot, const char* szSQL,
                 std::initializer_list<KXC_PG_PARAM> params, const wchar_t* szPrepError);
    // Frees the slot's statement (when it is one of these) and empties the
    // slot.
    void Free(CStatement*& slot);
    // Frees every statement and empties the slots. The driver's connection
    // must still be there.
    void Clear();

private:
    std::vector<std::unique_ptr<CStatement>> m_Statements;
    std::vector<CStatement**> m_Slots;
};

// One result of a statement, owned: a row when it is a single-row result.
class CKXC_PG_Row {
public:
    // The statement's next result (GetResult); with bOnly the statement's
    // other results are discarded.
    explicit CKXC_PG_Row(CStatement& statement, bool bOnly = false);

    // Whether the result holds a row (PGRES_SINGLE_TUPLE).
    bool Present() const { return Status() == PGRES_SINGLE_TUPLE; }
    // PGRES_FATAL_ERROR when the statement had no result left.
    ExecStatusType Status() const { return kxpg::Status(m_Result); }
    // The result itself (null when none), for reports.
    PGresult* Get() const { return m_Result.get(); }

    // A column of a present row as text ("" for NULL), integer or real.
    const char* Text(int nColumn) const { return Row().Text(nColumn); }
    long Long(int nColumn) const { return Row().Long(nColumn); }
    double Double(int nColumn) const { return Row().Double(nColumn); }
    // Copies the column, cut to the buffer.
    template <std::size_t N>
    void Copy(int nColumn, char (&buffer)[N]) const
    {
        Row().Copy(nColumn, buffer);
    }

private:
    kxpg::ResultRow Row() const { return kxpg::ResultRow(m_Result); }
    kxpg::Result m_Result;
};
