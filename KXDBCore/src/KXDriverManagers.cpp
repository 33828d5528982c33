/*
 * Builds the SQL texts for tables that record the progress of a load, in one dialect. The
 * constructor joins fixed text with the dialect's pieces and then lists pointers to the results in
 * m_Table. The %s and %d marks stay in the texts for later formatting, so their number and order
 * are a contract with whoever fills them in.
 */
#include "KXDriverManagers.h"

#include <algorithm>

namespace kxdriver {

namespace {

// Both tables are the same in every SQL dialect.
const wchar_t kProgressTable[] = L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, VERSION INT NOT NULL, "
                                 L"SETNUMBER INT NOT NULL, PROP_NAME VARCHAR(50) NOT NULL, PROP_VALUE VARCHAR(255) NULL, "
                                 L" PRIMARY KEY (TABLENAME, VERSION, SETNUMBER, PROP_NAME ))";
// Keyed by table name alone, so a table has one row here, while the progress table has a row for
// each property of a set.
const wchar_t kBlockTable[] = L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, CURRENT_BLOCK INT NOT NULL, "
                              L"MAX_BLOCK INT NOT NULL, PRIMARY KEY  (TABLENAME))";

}  // namespace

SQLProgressTexts::SQLProgressTexts(const SQLProgressDialect& d)
{
    // A function CAST with the tail " AS INT" would give "CAST(PROP_VALUE AS INT)"; the values are
    // stored as text and must be compared as numbers.
    const std::wstring number = std::wstring(d.lpNumberFunction) + L"(PROP_VALUE" + d.lpNumberTail + L")";
    const std::wstring spaced = std::wstring(d.lpNumberFunction) + L" (PROP_VALUE" + d.lpNumberTail + L")";
    // Turns property rows into columns: rows of other properties yield NULL, which MAX skips, so a
    // group ends up as one row.
    const std::wstring when = L"MAX(CASE PROP_NAME WHEN %s THEN ";

    m_szLoadedRows = L"SELECT TABLENAME,   SUM(CASE PROP_NAME WHEN %s THEN " + number +
                     L" END) as LAST_LOADED_BLOCK  FROM %s WHERE TABLENAME = %s GROUP BY TABLENAME";
    m_szPendingBlocks =
        L"SELECT TABLENAME, VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS FROM ( "
        L" SELECT TABLENAME, VERSION, SETNUMBER, "
        L"   " + when + number + L" END) as LAST_LOADED_BLOCK, "
        L"   " + when + number + L" END) as LAST_BLOCK_LOADED_ROWS, "
        L"   " + when + number + L" END) as TOTAL_LOADED_ROWS "
        L" FROM %s WHERE TABLENAME = %s AND PROP_VALUE <> '' GROUP BY TABLENAME, VERSION, SETNUMBER "
        L") SubSelect WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
        L"AND LAST_BLOCK_LOADED_ROWS <> %d ORDER BY 1, 2, 3";
    // The dialect's opening text pairs with the COMMIT at the end, so that both tables change
    // their name entry together.
    m_szObjectName = std::wstring(d.lpBegin) +
                     L"; UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; "
                     L"UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; COMMIT;";
    m_szLockBlock = std::wstring(L"SELECT CURRENT_BLOCK FROM %s  WHERE TABLENAME = %s FOR UPDATE") + d.lpQueryEnd;
    const std::wstring tabs = L"\t\t\t\t   ";
    // A set without a status row has a NULL BLOCK_STATUS; the comparison with '1' is then not
    // true, and the set is not returned.
    m_szPendingBlock =
        L"SELECT VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS  "
        L"    FROM (SELECT TABLENAME, VERSION, SETNUMBER, " + when + spaced + L"ELSE NULL END) LAST_LOADED_BLOCK, " +
        tabs + when + number + L" ELSE NULL END) LAST_BLOCK_LOADED_ROWS, " +
        tabs + when + number + L" ELSE NULL END) TOTAL_LOADED_ROWS, " +
        tabs + when + number + L" ELSE NULL END) BLOCK_STATUS "
        L"\t\t\tFROM %s WHERE TABLENAME = %s AND VERSION < %d AND PROP_VALUE <> '' "
        L"GROUP BY TABLENAME, VERSION, SETNUMBER ORDER BY LAST_LOADED_BLOCK "
        L"\t) SubSelect WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
        L"AND LAST_BLOCK_LOADED_ROWS <> %d AND BLOCK_STATUS <> '1'" + d.lpQueryEnd;
    m_szBlockStatus = std::wstring(L"UPDATE %s SET PROP_VALUE = '1' WHERE TABLENAME = %s AND SETNUMBER = %d "
                                   L"AND VERSION = %d AND PROP_NAME = %s") + d.lpUpdateEnd;
    // The numbers stand in quotes because PROP_VALUE is a text column, while CURRENT_BLOCK is an
    // INT and takes its number bare.
    m_szNewBlock = std::wstring(L"UPDATE %s SET PROP_VALUE = '%d' WHERE TABLENAME = %s AND VERSION = %d "
                                L"AND SETNUMBER = %d AND PROP_NAME = %s;"
                                L"UPDATE %s SET PROP_VALUE = '0' WHERE TABLENAME = %s AND VERSION = %d "
                                L"AND SETNUMBER = %d AND PROP_NAME = %s;"
                                L"UPDATE %s SET CURRENT_BLOCK = %d WHERE TABLENAME = %s") + d.lpBatchEnd;
    // VALUES takes groups shaped like the "(%s, %d, %d, %s, %s)" entry of m_Table, whose five
    // marks follow this column list.
    const std::wstring insert = L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES %s ";
    m_szProgressUpdate = insert + d.lpReplaceValue;
    m_szProgressStart = insert + d.lpKeepValue;

    // These pointers lead into this object's strings and into the dialect's, so the strings must
    // not change afterwards and both must outlive the table's use.
    m_Table = {kProgressTable,        kBlockTable,           m_szLoadedRows.c_str(),
               m_szPendingBlocks.c_str(), m_szObjectName.c_str(), m_szLockBlock.c_str(),
               m_szPendingBlock.c_str(),  m_szBlockStatus.c_str(), m_szNewBlock.c_str(),
               L"(%s, %d, %d, %s, %s)",   m_szProgressUpdate.c_str(), m_szProgressStart.c_str(),
               d.lpClock,                 {}};
    // A dialect that has session locks must supply six entries; otherwise the table's entries stay
    // null from the braces above.
    if (d.lpSessionLocks)
        std::copy(d.lpSessionLocks, d.lpSessionLocks + 6, m_Table.sessionLock);
}

}  // namespace kxdriver
