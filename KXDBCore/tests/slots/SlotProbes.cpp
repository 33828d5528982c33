/*
 * Supplies bodies for three probe classes that show which virtual function a call really reached.
 * Each body stores its method's name in the object's m_pLastCall and, where a result is due,
 * returns zero, false, null or a default-constructed value. No body reads an argument, calls its
 * base version or calls another method, so the calls need no setup and can come in any order. A
 * caller makes one call through a base pointer and reads m_pLastCall before the next call
 * overwrites it.
 */
#include "SlotProbes.h"

// Every override records its own name and does nothing else.

bool CSlotProbeDriver::IsClusterDatabase()
{
    // The field receives the address of a string literal, which has static storage, so repeated
    // calls allocate nothing and leave nothing to free.
    m_pLastCall = "IsClusterDatabase";
    return false;
}

int CSlotProbeDriver::GetNodeNumber()
{
    m_pLastCall = "GetNodeNumber";
    return 0;
}

// The argument is unnamed and not dereferenced, so a null pointer will do for a call.
void CSlotProbeDriver::HandleError(CError*)
{
    m_pLastCall = "HandleError";
}

BOOL CSlotProbeDriver::logon()
{
    m_pLastCall = "logon";
    // Zero is what the other BOOL probes return too, so the result cannot tell them apart; the
    // recorded name does.
    return 0;
}

BOOL CSlotProbeDriver::Reconnect()
{
    m_pLastCall = "Reconnect";
    return 0;
}

BOOL CSlotProbeDriver::Commit()
{
    m_pLastCall = "Commit";
    return 0;
}

void CSlotProbeDriver::logoff()
{
    m_pLastCall = "logoff";
}

BOOL CSlotProbeDriver::CancelQuery()
{
    m_pLastCall = "CancelQuery";
    return 0;
}

BOOL CSlotProbeDriver::PreBenchmark()
{
    m_pLastCall = "PreBenchmark";
    return 0;
}

BOOL CSlotProbeDriver::PostBenchmark()
{
    m_pLastCall = "PostBenchmark";
    return 0;
}

BOOL CSlotProbeDriver::PreIteration()
{
    m_pLastCall = "PreIteration";
    return 0;
}

BOOL CSlotProbeDriver::PostIteration()
{
    m_pLastCall = "PostIteration";
    return 0;
}

BOOL CSlotProbeDriver::PreUserSession(CUserXact*)
{
    m_pLastCall = "PreUserSession";
    return 0;
}

BOOL CSlotProbeDriver::PostUserSession()
{
    m_pLastCall = "PostUserSession";
    return 0;
}

int CSlotProbeDriver::SetNode()
{
    m_pLastCall = "SetNode";
    return 0;
}

BOOL CSlotProbeDriver::IgnoreError()
{
    m_pLastCall = "IgnoreError";
    return 0;
}

BOOL CSlotProbeDriver::DeadlockError()
{
    m_pLastCall = "DeadlockError";
    return 0;
}

BOOL CSlotProbeDriver::ReconnectError()
{
    m_pLastCall = "ReconnectError";
    return 0;
}

BOOL CSlotProbeDriver::CheckBenchmarkObjects(CBenchmarkObjectArray*, int)
{
    m_pLastCall = "CheckBenchmarkObjects";
    return 0;
}

BOOL CSlotProbeDriver::PerformCheckpoint()
{
    m_pLastCall = "PerformCheckpoint";
    return 0;
}

BOOL CSlotProbeDriver::DynamicSQL(CXact*)
{
    m_pLastCall = "DynamicSQL";
    return 0;
}

// The string is taken by value, so the call builds and destroys a KXString even though the body
// ignores it.
BOOL CSlotProbeDriver::IsDDL(KXString)
{
    m_pLastCall = "IsDDL";
    return 0;
}

BOOL CSlotProbeDriver::Flush()
{
    m_pLastCall = "Flush";
    return 0;
}

void CSlotProbeDriver::CollectStatistics()
{
    m_pLastCall = "CollectStatistics";
}

void CSlotProbeDriver::ProcessStatistics(CTestRunHistory*)
{
    m_pLastCall = "ProcessStatistics";
}

BOOL CSlotProbeDriver::CheckDumpFolder(KXString, KXString)
{
    m_pLastCall = "CheckDumpFolder";
    return 0;
}

BOOL CSlotProbeDriver::CheckBenchmarkObjectRows(CBenchmarkObjectArray*)
{
    m_pLastCall = "CheckBenchmarkObjectRows";
    return 0;
}

// Both references are left unwritten, so the caller's floats keep their values. For an HRESULT,
// zero means S_OK, so this result reads as success where the zero of a BOOL probe reads as false.
HRESULT CSlotProbeDriver::PerformanceProbe(float&, float&)
{
    m_pLastCall = "PerformanceProbe";
    return 0;
}

// Nothing is added to the map; it comes back as it was passed.
BOOL CSlotProbeDriver::GetServerProperties(CZRVMapStringToString&)
{
    m_pLastCall = "GetServerProperties";
    return 0;
}

BOOL CSlotProbeDriver::UpdateBenchmarkObjectStatistics(CBenchmarkObjectArray*)
{
    m_pLastCall = "UpdateBenchmarkObjectStatistics";
    return 0;
}

BOOL CSlotProbeDriver::DropTable(KXString)
{
    m_pLastCall = "DropTable";
    return 0;
}

BOOL CSlotProbeDriver::CreateHistoryTable(KXString, int)
{
    m_pLastCall = "CreateHistoryTable";
    return 0;
}

BOOL CSlotProbeDriver::CreateBackupTable(KXString, KXString)
{
    m_pLastCall = "CreateBackupTable";
    return 0;
}

BOOL CSlotProbeDriver::CreateTableFromBackup(KXString)
{
    m_pLastCall = "CreateTableFromBackup";
    return 0;
}

BOOL CSlotProbeDriver::TableBackupExist(KXString)
{
    m_pLastCall = "TableBackupExist";
    return 0;
}

BOOL CSlotProbeDriver::DropTableBackup(KXString)
{
    m_pLastCall = "DropTableBackup";
    return 0;
}

BOOL CSlotProbeDriver::GetBenchmarkProperties(const wchar_t*, CBenchmarkProperties&)
{
    m_pLastCall = "GetBenchmarkProperties";
    return 0;
}

// The text is not kept, so a later GetSQL does not give it back.
void CSlotProbeDriver::SetSQL(const wchar_t*, CBindParameterArray*)
{
    m_pLastCall = "SetSQL";
}

// Returns a class object by value, so the call also exercises the passing of a KXString result
// across the library boundary.
KXString CSlotProbeDriver::GetSQL()
{
    m_pLastCall = "GetSQL";
    return KXString();
}

void CSlotProbeDriver::CloseSQL()
{
    m_pLastCall = "CloseSQL";
}

int CSlotProbeDriver::GetRows()
{
    m_pLastCall = "GetRows";
    return 0;
}

int CSlotProbeDriver::GetBytes()
{
    m_pLastCall = "GetBytes";
    return 0;
}

// *pHandle is not written; a caller that looks at it afterwards sees its own earlier value.
BOOL CSlotProbeDriver::PrepareStatement(CBindParameterArray*, __int64*)
{
    m_pLastCall = "PrepareStatement";
    return 0;
}

// No handles are tracked, so this can be called with any number and without an earlier
// PrepareStatement.
void CSlotProbeDriver::FreeStatement(__int64, CBindParameterArray*)
{
    m_pLastCall = "FreeStatement";
}

BOOL CSlotProbeDriver::SaveStatement(KXString, __int64, CBindParameterArray*)
{
    m_pLastCall = "SaveStatement";
    return 0;
}

void CSlotProbeDriver::RemoveStatement(const wchar_t*)
{
    m_pLastCall = "RemoveStatement";
}

BOOL CSlotProbeDriver::ExecuteNonQuery()
{
    m_pLastCall = "ExecuteNonQuery";
    return 0;
}

BOOL CSlotProbeDriver::ExecuteSQL(BOOL)
{
    m_pLastCall = "ExecuteSQL";
    return 0;
}

void CSlotProbeDriver::CancelSQL()
{
    m_pLastCall = "CancelSQL";
}

BOOL CSlotProbeDriver::SQLCancelled()
{
    m_pLastCall = "SQLCancelled";
    return 0;
}

BOOL CSlotProbeDriver::SQLErrored()
{
    m_pLastCall = "SQLErrored";
    return 0;
}

KXString CSlotProbeDriver::ErrorMessage()
{
    m_pLastCall = "ErrorMessage";
    return KXString();
}

int CSlotProbeDriver::SQLReturnedRows()
{
    m_pLastCall = "SQLReturnedRows";
    return 0;
}

// Returning false means that a loop running while rows are fetched ends at its first test.
bool CSlotProbeDriver::FetchRow()
{
    m_pLastCall = "FetchRow";
    return false;
}

bool CSlotProbeDriver::RetrieveOneRow(CDBResultRow&)
{
    m_pLastCall = "RetrieveOneRow";
    return false;
}

// Gives null, so a caller must not follow the result.
CProfileInfo* CSlotProbeDriver::GetProfileInfo()
{
    m_pLastCall = "GetProfileInfo";
    return nullptr;
}

BOOL CSlotProbeDriver::Connect(wxObject*)
{
    m_pLastCall = "Connect";
    return 0;
}

// The recorded text has the same spelling as the method, so an expected name has to be written
// that way too.
BOOL CSlotProbeDriver::IsSyntaxCheckSuppored()
{
    m_pLastCall = "IsSyntaxCheckSuppored";
    return 0;
}

// *pbOK stays as the caller set it; the returned string is default-constructed.
KXString CSlotProbeDriver::SQLSyntaxCheck(BOOL*)
{
    m_pLastCall = "SQLSyntaxCheck";
    return KXString();
}

int CSlotProbeDriver::GetDBVersion()
{
    m_pLastCall = "GetDBVersion";
    return 0;
}

void CSlotProbeDriver::GetMappingDevices(CZRVStringArray&)
{
    m_pLastCall = "GetMappingDevices";
}

// Records its name like the others, although it overrides nothing in the contract and is first
// declared by the probe class.
BOOL CSlotProbeDriver::TableExist(KXString)
{
    m_pLastCall = "TableExist";
    return 0;
}

// The base version is not called, so the driver pointer goes no further than this call.
void CSlotProbeResults::SetDriver(CDatabaseDriver*)
{
    m_pLastCall = "SetDriver";
}

void CSlotProbeResults::FetchRows(int)
{
    m_pLastCall = "FetchRows";
}

// The seed is dropped here and does not reach the base generator, and the same holds for the three
// setters below.
void CSlotProbeRandGen::SetSeed(long long)
{
    m_pLastCall = "SetSeed";
}

void CSlotProbeRandGen::SetMaxSkips(int)
{
    m_pLastCall = "SetMaxSkips";
}

void CSlotProbeRandGen::SetStartingRow(long long)
{
    m_pLastCall = "SetStartingRow";
}

void CSlotProbeRandGen::SetRndEnd(long long)
{
    m_pLastCall = "SetRndEnd";
}
