// What the driver tells of the server: cluster state, a description of the
// server, its I/O counters, and the replication benchmark's properties.
#include "COracle8Driver.h"

#include "KXBenchmarkProperties.h"
#include "KXCoreFunctions.h"
#include "KXDbType.h"
#include "OracleDirect.h"

#include <cwchar>
#include <vector>

namespace {

// Answers questions about the Oracle server the driver is logged on to. Except for the cluster
// test, each reader here runs its text through the driver's one current statement: it sets the
// text, calls ExecuteSQL, pulls rows as strings with ora::FetchValues and ends with CloseSQL, also
// on failure. IsClusterDatabase uses a local statement instead and keeps its answer in
// m_nClusterDatabase, where GetServerProperties reads it back. The version fields that
// GetDBVersion fills decide which variant of a query a server gets.
const HRESULT kProbeFailed = 0x80004005L;

// A row with both flags false runs on every server; a row with one flag set is skipped on servers
// of the other kind.
struct PropertyQuery {
    const wchar_t* sql;
    bool newerServers;      // only for servers above version 9
    bool olderServers;      // only for version 9 and below
};

// The first column of each query is the literal that becomes the map key, the second is its value.
// "Host" and "Database Size" come as a pair with opposite flags, so one of the two runs on a given
// server. "Host Memory" and "Host CPU Count" have no older variant and are left out for version 9
// and below.
const PropertyQuery kPropertyQueries[] = {
    {L"SELECT 'Host', SYS_CONTEXT ('USERENV', 'SERVER_HOST') FROM dual", true, false},
    {L"SELECT 'Host', utl_inaddr.get_host_name FROM dual", false, true},
    {L"SELECT 'Default Tablespace Total Size',SUM(bytes) FROM dba_data_files WHERE tablespace_name "
     L"IN(SELECT DEFAULT_TABLESPACE FROM USER_USERS)",
     false, false},
    {L"SELECT 'Default Tablespace Free Size',SUM(bytes) FROM dba_free_space WHERE tablespace_name "
     L"IN(SELECT DEFAULT_TABLESPACE FROM USER_USERS)",
     false, false},
    {L"SELECT 'Database Size', (SELECT SUM(bytes) FROM dba_data_files)+(SELECT SUM(bytes) FROM dba_temp_files)  +  "
     L"(SELECT SUM(bytes) FROM sys.v_$log) + (select sum(BLOCK_SIZE*FILE_SIZE_BLKS) controlfile_size from "
     L"v$controlfile) \"size\" FROM dual",
     true, false},
    {L"SELECT 'Database Size', (SELECT SUM(bytes) FROM dba_data_files)+(SELECT SUM(bytes) FROM dba_temp_files)  +  "
     L"(SELECT SUM(bytes) FROM sys.v_$log) \"size\" FROM dual",
     false, true},
    {L"SELECT 'Host Operating System', dbms_utility.port_string FROM dual", false, false},
    {L"SELECT 'Host Memory',  SUM(value) FROM v$osstat  WHERE comments LIKE '%Physical memory size in bytes%'", true,
     false},
    {L"SELECT 'Host CPU Count',value FROM v$osstat WHERE stat_name = 'NUM_CPUS'", true, false},
};

// The names must match the literals in kPropertyQueries exactly; a size whose key is not listed
// here is stored as a plain number of bytes.
bool IsSizeKey(const KXString& key)
{
    return key == L"Database Size" || key == L"Default Tablespace Total Size" ||
           key == L"Default Tablespace Free Size" || key == L"Host Memory";
}

// Reads leading digits and ignores the rest: "12 rows" gives 12, while empty text or text without
// a number gives 0.
int DecimalValue(const KXString& text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }

// A row with fewer columns than expected reads as empty text instead of running past the end of
// the vector.
KXString Column(const std::vector<KXString>& values, size_t i) { return i < values.size() ? values[i] : KXString(); }

// One "Column Structure" value: type name, weight and null flag joined by
// "@"; null without an "@". With one "@" the rest is the weight.
ColumnInfo* ParseColumnStructure(const KXString& value)
{
    const int first = value.Find(L'@');
    if (first < 0)
        return nullptr;
    // For "NUMBER@30@1" the first "@" is at 6 and the second at 9, so the weight is the 2
    // characters from 7, "30", and the flag is "1".
    const int second = value.Find(L'@', first + 1);
    const KXString weight = second < 0 ? value.Mid(first + 1) : value.Mid(first + 1, second - first - 1);
    const KXString flag = second < 0 ? KXString() : value.Mid(second + 1);
    auto* column = new ColumnInfo;
    column->SetWeight(DecimalValue(weight));
    // Only the value 1 means nullable; a missing flag is empty text, reads as 0 and gives a column
    // that is not null.
    column->SetIsNull(DecimalValue(flag) == 1);
    column->SetDataType(PDNGetDBTypeManager()->Parse(value.Left(first)));
    return column;
}

// Names are compared without regard to case and an unknown name is ignored. The scale goes to the
// benchmark itself, the other values to its replication part.
void StoreReplicationProperty(const KXString& name, const KXString& value, CBenchmarkProperties& properties)
{
    CRepBenchmarkProperties* replication = properties.GetRepBenchmarkProperties();
    if (name.CompareNoCase(L"Number Of Tables") == 0)
        replication->SetTableNumber(DecimalValue(value));
    else if (name.CompareNoCase(L"Minimum Column") == 0)
        replication->SetMinColumnNumber(DecimalValue(value));
    else if (name.CompareNoCase(L"Maximum Column") == 0)
        replication->SetMaxColumnNumber(DecimalValue(value));
    else if (name.CompareNoCase(L"Distribution Mode") == 0)
        replication->SetColumnDistribution(static_cast<enumDistType>(DecimalValue(value)));
    else if (name.CompareNoCase(L"Scale") == 0)
        properties.SetScale(static_cast<double>(DecimalValue(value)));
    else if (name.CompareNoCase(L"Column Structure") == 0) {
        // A malformed structure yields null and adds no column; the rows around it still count.
        if (ColumnInfo* column = ParseColumnStructure(value))
            replication->GetColumnInfo()->Add(column);
    }
}

}  // namespace

// m_nClusterDatabase is -1 until the server has answered, then 0 or 1, and later calls return the
// kept value. False can therefore mean "no" or "could not ask"; a caller who needs the difference
// must look at the member, as GetServerProperties does.
bool COracle8Driver::IsClusterDatabase()
{
    if (m_nClusterDatabase != -1)
        return m_nClusterDatabase == 1;
    GetDBVersion();
    // is_cluster_database is used from 9.2 on: major version 9 with m_nDBVersion 90 still asks
    // is_parallel_server, with 92 it asks the newer function.
    const bool clusterQuery = m_nDBMajorVersion > 9 || (m_nDBMajorVersion == 9 && m_nDBVersion >= 92);
    const wchar_t* block =
        clusterQuery ? L"Begin If dbms_utility.is_cluster_database Then :v_cluster := 1; Else :v_cluster := 0; End If; End;"
                     : L"Begin If dbms_utility.is_parallel_server Then :v_cluster := 1; Else :v_cluster := 0; End If; End;";
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(L"Unable allocate statement handle in IsClusterDatabase()."))
        return false;
    sword status = OCI_SUCCESS;
    const wchar_t* failure = nullptr;
    // The first failing step ends the chain and leaves its message in failure, so one report below
    // serves all three. The bind points at the member itself, which means that executing the block
    // fills the cache directly.
    if ((status = stmt.Prepare(KXString(block))) != OCI_SUCCESS)
        failure = L"Unable Prepare statement in IsClusterDatabase().";
    else if ((status = stmt.BindByName(":v_cluster", &m_nClusterDatabase, sizeof m_nClusterDatabase, SQLT_INT)) !=
             OCI_SUCCESS)
        failure = L"OCIBind error in IsClusterDatabase().";
    else if ((status = stmt.Execute(1)) != OCI_SUCCESS)
        failure = L"OCIExec error in IsClusterDatabase().";
    if (failure) {
        HandleError(status, m_pError, failure, 0, 0);
        return false;
    }
    return m_nClusterDatabase == 1;
}

// The result is 1 once a version or at least one queried value has been stored; the fixed
// "Database Type" entry alone does not count.
BOOL COracle8Driver::GetServerProperties(CZRVMapStringToString& STSmapDBServerProperties)
{
    STSmapDBServerProperties.SetAt(L"Database Type", L"Oracle");
    if (m_szDBVersionInfo.IsEmpty())
        GetDBVersion();
    BOOL result = 0;
    if (!m_szDBVersionInfo.IsEmpty()) {
        STSmapDBServerProperties.SetAt(L"Version", m_szDBVersionInfo);
        result = 1;
    }
    if (m_nClusterDatabase == -1)
        IsClusterDatabase();
    // When the answer is still -1 the key is left out, so that an unanswered question does not
    // show as "No".
    if (m_nClusterDatabase != -1)
        STSmapDBServerProperties.SetAt(L"Is Cluster Database", m_nClusterDatabase == 1 ? L"Yes" : L"No");

    const bool newer = m_nDBMajorVersion > 9;
    std::vector<KXString> values;
    for (const PropertyQuery& query : kPropertyQueries) {
        if ((query.newerServers && !newer) || (query.olderServers && newer))
            continue;
        m_szSQL = query.sql;
        // A query that fails, for instance because the user may not read the dba_ views, only
        // costs its own entry; the loop goes on with the next one.
        if (ExecuteSQL(0) && ora::FetchValues(*this, values)) {
            const KXString key = Column(values, 0);
            KXString value = Column(values, 1);
            if (!value.IsEmpty()) {
                if (IsSizeKey(key)) {
                    // Parsed as a double because sizes outgrow an int: 8 GB is 8589934592, above
                    // the limit of 2147483647.
                    value = CoreFunctions::FormatBytes(std::wcstod(value, nullptr));
                    value.TrimLeft();
                }
                STSmapDBServerProperties.SetAt(key, value);
                result = 1;
            }
        }
        // Needed after a failure too: ExecuteSQL prepares m_szSQL only when no statement is open,
        // so one left open here would run again in the next round in place of the new text.
        CloseSQL();
    }
    return result;
}

// DECODE turns each V$SYSSTAT row into its value or 0, so the sums pick single statistics out of
// the view and return them in one row. Newer servers report requests less multi-block requests:
// 1000 in total with 300 multi-block gives 700. The counters are cumulative, so a rate needs two
// probes.
HRESULT COracle8Driver::PerformanceProbe(float& fIORead, float& fIOWrite)
{
    if (m_nDBMajorVersion > 9)
        m_szSQL = L"SELECT SUM(DECODE(NAME,'physical read total IO requests',VALUE,0)-DECODE(NAME,'physical read "
                  L"total multi block requests',VALUE,0)) total_read,SUM(DECODE(NAME,'physical write total IO "
                  L"requests',VALUE,0)-DECODE(NAME,'physical write total multi block requests',VALUE,0)) total_write "
                  L"FROM V$SYSSTAT";
    else
        m_szSQL = L"SELECT SUM( DECODE(NAME, 'physical reads',VALUE,0))  total_read,SUM( DECODE(NAME, 'physical "
                  L"writes',VALUE,0))  total_write FROM V$SYSSTAT";
    std::vector<KXString> values;
    if (!ExecuteSQL(0) || !ora::FetchValues(*this, values)) {
        CloseSQL();
        return kProbeFailed;
    }
    const KXString read = Column(values, 0), written = Column(values, 1);
    // An empty column leaves the caller's variable as it was.
    if (!read.IsEmpty())
        fIORead = static_cast<float>(std::wcstol(read, nullptr, 10));
    if (!written.IsEmpty())
        fIOWrite = static_cast<float>(std::wcstol(written, nullptr, 10));
    CloseSQL();
    return 0;
}

// Reads a table of name and value rows into Properties. A table without rows still returns 1 and
// changes nothing.
BOOL COracle8Driver::GetBenchmarkProperties(const wchar_t* lpTableName, CBenchmarkProperties& Properties)
{
    const KXString table = lpTableName ? lpTableName : L"";
    // A table name cannot be a bind variable and is pasted into the text below, so it has to pass
    // this check first. A null name is checked as empty text.
    if (!ora::IsTableName(table)) {
        KXString text;
        text.Format(L"Unable to read benchmark properties: '%s' is not a valid table name.", table);
        HandleErrorMsg(text);
        return 0;
    }
    KXString sql;
    sql.Format(L"SELECT * FROM %s", table);
    SetSQL(sql, nullptr);
    if (!ExecuteSQL(0)) {
        CloseSQL();
        return 0;
    }
    std::vector<KXString> values;
    while (ora::FetchValues(*this, values))
        StoreReplicationProperty(Column(values, 0), Column(values, 1), Properties);
    CloseSQL();
    return 1;
}
