// The key arithmetic and statement texts of the TPC-E refresh jobs. A job
// keeps the keys up to the range's start: (start, end] is cut into batches
// of keys (low, low + batch], each deleted on its own, until the batches
// have passed the end (the last may reach up to one batch beyond it); the
// keyed groups then delete the keys above in one tail statement.
#pragma once

#include "KXString.h"
#include "KXXact.h"
#include "TPCE_Defs.h"

class CBenchmarkLoadProgressManager;

// The E_DAILY_MARKET loader run by its refresh, after the table's
// preparation: the block counter of strTable starts again, every recorded
// block counts as taken over and complete (LAST_BLOCK_LOADED_ROWS the block
// size), so the load hands out every block again from the first. The
// results are not looked at.
void TPCE_RestartBlocks(CBenchmarkLoadProgressManager& progress, const KXString& strTable);

struct TPCE_KEY_RANGE {
    __int64 start;
    __int64 end;
};

// The rows of the data set's generator nTable at a scale: the keys a load
// at that scale makes; 0 at a scale of 0 or below.
__int64 TPCE_RowsAtScale(int nTable, double fScale);

// The range of a job: the keys of its generator at the start and end
// fractions (scales), that is f x N truncated for N keys per scale unit,
// but never fewer than a load at that scale makes (a small scale still has
// a broker, a customer, a company, a security and four addresses).
// Customer-key jobs count customers and multiply by the keys of one.
TPCE_KEY_RANGE TPCE_RefreshRange(const TPCE_REFRESH_DEF& def, double f0, double f1);

// The largest refresh value: customer ids are ints with ten account ids
// each, 1000 customers per scale unit; the data set holds no more.
constexpr double TPCE_MAX_REFRESH_SCALE = (2147483647 / 10) / 1000.0;

// Whether the job's refresh values are scales from 0 to
// TPCE_MAX_REFRESH_SCALE; false, reported through its driver, when not.
// Every refresh and truncate job asks before its first statement, so a
// refused refresh changes no table.
bool TPCE_RefreshValuesFit(const CXact& job);

// The batches of one range.
class CTPCE_RefreshBatches {
public:
    CTPCE_RefreshBatches(const TPCE_KEY_RANGE& range, int nRowsPerBatch);

    // Whether a batch is left: its low key is at most the end.
    bool More() const { return m_nLow <= m_nEnd; }
    // The batch's keys: above Low(), up to High().
    __int64 Low() const { return m_nLow; }
    __int64 High() const { return m_nLow + m_nBatch; }
    // The batch is deleted; the next starts at its high key.
    void Done();
    // Percent of the range deleted so far, at most 100 (100 for an empty
    // range).
    double Percent() const;

private:
    __int64 m_nLow;
    const __int64 m_nEnd;
    const __int64 m_nTotal;
    const __int64 m_nBatch;
    __int64 m_nDone;
};

// The symbol jobs delete security ids first .. end, one statement each; a
// message follows every batch-th statement with 100 x count / total, which
// may pass 100 (100 when the range is empty).
struct TPCE_SYMBOL_RANGE {
    __int64 first;
    __int64 end;
    __int64 total;      // end - first
};
TPCE_SYMBOL_RANGE TPCE_SymbolRange(const TPCE_KEY_RANGE& range);
double TPCE_SymbolPercent(__int64 nCount, __int64 nTotal);

// "DELETE FROM <table> WHERE <column> > <low> AND <column> <= <high>".
KXString TPCE_RefreshBatchSQL(const TPCE_REFRESH_DEF& def, __int64 nLow, __int64 nHigh);
// "DELETE FROM <table> WHERE <column> > <bound>".
KXString TPCE_RefreshTailSQL(const TPCE_REFRESH_DEF& def, __int64 nBound);
// "DELETE FROM <table> WHERE <column> = '<symbol>'".
KXString TPCE_RefreshSymbolSQL(const TPCE_REFRESH_DEF& def, const std::string& symbol);
// "Refresh Table <table> (<percent>%) was completed."
KXString TPCE_RefreshMessage(const char* table, double dPercent);

// What a refresh needs of its dialect and its job.
class CTPCE_RefreshSteps {
public:
    virtual ~CTPCE_RefreshSteps() = default;
    // Runs one statement, committed on its own; false when it failed
    // (reported).
    virtual bool Run(const KXString& sql) = 0;
    // Empties the table; false when that failed (reported).
    virtual bool Truncate(const char* lpTable) = 0;
    // A progress message.
    virtual void Info(const KXString& text) = 0;
    // The run asks the job to stop.
    virtual bool Cancelled() = 0;
};

enum enumTPCERefreshOutcome { TPCE_REFRESH_DONE, TPCE_REFRESH_FAILED, TPCE_REFRESH_CANCELLED };

// The refresh of a job of the key, customer-key, trade, symbol or truncate
// group over its key range (start, end]; f1 is the end fraction, which sets
// the scale of the symbols. A start of 0 truncates. The key, customer-key
// and trade groups end with one statement that deletes every key above the
// bound (the key group once its batches are done; the others also after a
// failed or cancelled batch), so a larger earlier load leaves no row above
// the start. The outcome is DONE only when every statement ran and nothing
// was cancelled.
enumTPCERefreshOutcome TPCE_RunRefresh(const TPCE_REFRESH_DEF& def, const TPCE_KEY_RANGE& range, double f1,
                                       CTPCE_RefreshSteps& steps);
