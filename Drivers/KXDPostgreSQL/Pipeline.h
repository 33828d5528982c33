// CPipeline: executions of prepared statements, and commands without
// parameters, sent to the server together (libpq's pipeline mode), their
// results read back one by one in the order they were sent.
//
// Send queues an item; the first Next after a Send ends the queued items
// with a synchronisation point and sends them in one go. After an item
// fails, the server skips the rest of its batch (those items read as
// PGRES_PIPELINE_ABORTED); inside a transaction block the transaction has
// then failed. Finish reads whatever is left and returns the connection to
// its normal mode; until then nothing else may use the connection.
//
// Sending and reading wait as every wait on the connection does (Wait.h):
// a stop ends them.
#pragma once

#include "PGResult.h"
#include "Statement.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace kxpg {

class KX_EXPORT CPipeline {
public:
    CPipeline() = default;
    ~CPipeline();
    CPipeline(const CPipeline&) = delete;
    CPipeline& operator=(const CPipeline&) = delete;

    // Queues an execution of the prepared statement with the values its
    // bound variables hold now (the variables may change afterwards); false
    // when it could not be queued (no connection, an unknown bind kind, or
    // libpq refused it: see PQerrorMessage). The item keeps its place: Next
    // answers null for it.
    bool Send(CStatement& statement);
    // Queues a text on the connection, with its parameters ($1, $2, ...)
    // sent as texts; a command when there are none.
    bool Send(PGconn* pConnection, const char* lpSQL, const std::vector<std::string>& params = {});

    // The result of the oldest item not read yet, sending what is queued
    // first; null when the item was not queued or the connection failed.
    Result Next();
    // Items not read yet.
    std::size_t Unread() const { return m_Items.size() - m_nSyncs; }
    // Reads and drops every result left and leaves pipeline mode.
    void Finish();

private:
    enum Item { QUEUED, NOT_QUEUED, SYNC };

    bool Enter(PGconn* pConnection);
    Result Gather(Result first);
    bool Values(const CStatement& statement);
    void Sync();
    void Queued(bool bQueued);

    PGconn* m_pConnection = nullptr;
    std::deque<Item> m_Items;
    std::size_t m_nSyncs = 0;
    bool m_bUnsent = false;

    // The parameters of the statement being queued.
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Values;
    std::vector<int> m_Lengths;
    std::vector<int> m_Formats;
};

// Row nRow of a result (a whole one, or a single-row one): its columns as
// text ("" for NULL), integer or real.
class KX_EXPORT ResultRow {
public:
    explicit ResultRow(const Result& result, int nRow = 0) : m_pResult(result.get()), m_nRow(nRow) {}

    // Whether the result has rows and this is one of them.
    bool Present() const;
    const char* Text(int nColumn) const;
    long Long(int nColumn) const;
    double Double(int nColumn) const;
    // Copies the column, cut to the buffer.
    template <std::size_t N>
    void Copy(int nColumn, char (&buffer)[N]) const
    {
        CopyText(nColumn, buffer, N);
    }

private:
    void CopyText(int nColumn, char* pBuffer, std::size_t nSize) const;

    const PGresult* m_pResult;
    int m_nRow;
};

}  // namespace kxpg
