/*
 * Runs the statements of an XML definition file as one job. PreExecute opens the file and sets up
 * workers; GetNextXactToExecute then takes one statement at a time from m_pXMLReader, parses it
 * into m_pSQLFileArchive and loads it into the worker for its SQLType. Workers are used again, so
 * a returned one can be overwritten by a later statement. PostExecute drops the prepare workers,
 * PostIteration a plain worker with a kept script, and PostBenchmark whatever is left. The class
 * also counts a file's statements and rewrites the file with another latency.
 */
#include "KXSQLFileXact.h"

#include "KXDateTime.h"
#include "KXEvents.h"
#include "KXSQLFile.h"
#include "KXSQLJobUtil.h"
#include "KXSettings.h"
#include "KXXMLArchive.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

wxIMPLEMENT_DYNAMIC_CLASS(CSQLFileXact, CUserXact);

namespace {

// These names are matched, ignoring case, both when a statement is run and when the file is
// rewritten; a new kind has to be added in both places.
const wchar_t kExecuteSQL[] = L"ExecuteSQL";
const wchar_t kExecutePreparedSQL[] = L"ExecutePreparedSQL";
const wchar_t kPrepareSQL[] = L"PrepareSQL";

// The received copy of path: the received-files folder and path's file name
// (after the last '/', or also '\' with backslashes).
KXString ReceivedCopyOf(const KXString& path, bool backslashes)
{
    int slash = path.ReverseFind(L'/');
    // The later of the two separators counts: "sql/in\a.xml" gives "a.xml" with backslashes and
    // "in\a.xml" without.
    if (backslashes)
        slash = std::max(slash, path.ReverseFind(L'\\'));
    return PDNGetSettingsManager()->GetReceivedFilePath() + L"/" + path.Mid(slash + 1);
}

// Whether path can be read as an SQL definition file: 0, the errno of a
// failed open, or -1 for a file that is not a regular one. A job reads
// regular files only; the open does not wait, so a FIFO without a writer
// cannot hold the job.
int CheckReadable(const KXString& path)
{
    const int fd = ::open(path.ToUTF8().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    int err = 0;
    // Asks the open descriptor and not the path, so the answer is about the very file that was
    // opened, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = -1;
    ::close(fd);
    return err;
}

bool Exists(const KXString& path) { return wxFileName::FileExists(path.wx()); }

// The modification time of a file; invalid when it has none.
wxDateTime ModificationTime(const KXString& path)
{
    struct stat st;
    if (::stat(path.ToUTF8().c_str(), &st) != 0)
        return wxDateTime();
    return wxDateTime(static_cast<time_t>(st.st_mtime));
}

// Flushes a written file (and its folder) to the disk.
bool SyncFile(const KXString& path)
{
    const int fd = ::open(path.ToUTF8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A descriptor opened for reading will do, since fsync flushes the file's data whichever
    // descriptor wrote it.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncFolderOf(const KXString& path)
{
    // A rename is an entry in the folder, which needs a flush of its own to last through a crash.
    // Failures are ignored, as the new file is already in place by then. A name without a folder
    // means the current one.
    wxFileName name(path.wx());
    const wxString dir = name.GetPath().empty() ? wxString(L".") : name.GetPath();
    const int fd = ::open(dir.utf8_str().data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The rewrite's path: "_new" after the file's name, before its extension.
KXString NewPathFor(const KXString& path)
{
    // "/data/load.xml" gives "/data/load_new.xml". Staying in the same folder keeps both on one
    // file system, which the later rename needs.
    wxFileName name(path.wx());
    name.SetName(name.GetName() + L"_new");
    return KXString(name.GetFullPath());
}

// Deletes a worker after removing its prepared script from the engine.
template <typename T>
void DiscardWorker(std::unique_ptr<T>& worker)
{
    if (!worker)
        return;
    // Has to come before the reset, since the call still needs the worker and its handle.
    kxsql::RemoveScript(*worker, worker->m_hSQL);
    worker.reset();
}

template <typename T>
T ReadValue(CKXArchive& ar, const wchar_t* tag, T preset)
{
    // The preset stands unless the archive puts another value in its place, so callers choose it
    // as the value for an absent element.
    T value = preset;
    ar >> CElement(tag) >> value;
    return value;
}

// Copies the children of one statement of kind type from in to out, in the
// file's order, with latency in place of the statement's own; false for an
// unknown kind.
bool RewriteStatement(CKXArchive& in, CKXArchive& out, const KXString& type, CLatency& latency)
{
    // The statement's old LATENCY is not read, as the new one is written in its place. False for
    // an unknown kind makes the caller give up the whole rewrite, so the file on disk stays as it
    // was.
    const KXString name = ReadValue(in, L"NAME", KXString());
    if (type.CompareNoCase(kExecuteSQL) == 0) {
        out << CElement(L"NAME") << name;
        out << CElement(L"SQL") << ReadValue(in, L"SQL", KXString());
        out << CElement(L"LATENCY") << latency;
        return true;
    }
    CBindParameterArray binds;
    if (type.CompareNoCase(kExecutePreparedSQL) == 0) {
        const KXString prepared = ReadValue(in, L"PREPAREDSQLNAME", KXString());
        const double response = ReadValue(in, L"BASEXACTRESPONSETIME", 0.0);
        binds.ReadFrom(in, L"BIND_PARAMETERS");
        const int number = ReadValue(in, L"EXECUTE_NUMBER", 0);
        out << CElement(L"NAME") << name;
        out << CElement(L"PREPAREDSQLNAME") << prepared;
        out << CElement(L"LATENCY") << latency;
        out << CElement(L"BASEXACTRESPONSETIME") << response;
        out << CElement(L"BIND_PARAMETERS") << static_cast<const CZRVObArray&>(binds);
        out << CElement(L"EXECUTE_NUMBER") << number;
        return true;
    }
    if (type.CompareNoCase(kPrepareSQL) == 0) {
        const KXString sql = ReadValue(in, L"SQL", KXString());
        // The presets are written out too: a statement without this element has it as 1 in the new
        // file.
        const int executeAfter = ReadValue(in, L"EXECUTE_AFTER_PREPARE", 1);
        const double response = ReadValue(in, L"BASEXACTRESPONSETIME", 0.0);
        const int number = ReadValue(in, L"EXECUTE_NUMBER", 0);
        const int freeAfter = ReadValue(in, L"FREE_HANDLE_AFTER_EXECUTE", 0);
        binds.ReadFrom(in, L"BIND_PARAMETERS");
        out << CElement(L"NAME") << name;
        out << CElement(L"SQL") << sql;
        out << CElement(L"EXECUTE_AFTER_PREPARE") << executeAfter;
        out << CElement(L"BASEXACTRESPONSETIME") << response;
        out << CElement(L"EXECUTE_NUMBER") << number;
        out << CElement(L"FREE_HANDLE_AFTER_EXECUTE") << freeAfter;
        out << CElement(L"BIND_PARAMETERS") << static_cast<const CZRVObArray&>(binds);
        out << CElement(L"LATENCY") << latency;
        return true;
    }
    return false;
}

}  // namespace

// An m_nXactCount of -1 means that the statements have not been counted; GetXactCount then reads
// the file.
CSQLFileXact::CSQLFileXact()
    : m_pPrepareSQLXact(nullptr), m_pSQLStatementPrepXact(nullptr), m_nMaxRowCount(-1), m_nXactCount(-1),
      m_ModifyTime(wxDateTime::Today()), m_nStatementNumber(0)
{
    m_nSQLType = KX_SQLTYPE_FILE;
    m_nDriverType = 1;
    m_szModuleName = L"KXDBCore.dll";
    m_szUnits = L"Rows";
    m_nImageNumber = 4312;
    m_szXactName = L"Execute SQL from File";
}

// Starts from the default constructor, so the copy has no workers of its own until PreExecute
// makes them; CopyObject takes over settings only.
CSQLFileXact::CSQLFileXact(const CSQLFileXact& other) : CSQLFileXact()
{
    m_nImageNumber = 5119;
    CopyObject(&other);
}

CSQLFileXact& CSQLFileXact::operator=(const CSQLFileXact& other)
{
    CopyObject(&other);
    return *this;
}

CSQLFileXact::~CSQLFileXact()
{
    // The workers in m_StatementMap are held by plain pointers and belong to this object, so they
    // need deleting here.
    DeleteStatementWorkers();
    // The plain worker the map keeps is m_pSQLXact's.
    m_SQLXactMap.RemoveAll();
}

void CSQLFileXact::ReportError(eErrorLevel level, const KXString& text) { kxsql::Report(*this, level, text); }

void CSQLFileXact::Serialize(CKXArchive& ar)
{
    CUserXact::Serialize(ar);
    if (ar.IsLoading()) {
        double modified = 0.0;
        ar >> CElement(L"FILENAME") >> m_szFileName;
        ar >> CElement(L"MAXROWCOUNT") >> m_nMaxRowCount;
        ar >> CElement(L"XACT_COUNT") >> m_nXactCount;
        ar >> CElement(L"MODIFY_TIME") >> modified;
        m_ModifyTime = CDateTimeUtil::GetDateTime(modified);
        return;
    }
    // Storing replaces the member itself with the configured count, so saving changes the object
    // and not just the archive.
    m_nMaxRowCount = kxsql::ConfiguredRowCount();
    ar << CElement(L"FILENAME") << m_szFileName;
    ar << CElement(L"MAXROWCOUNT") << m_nMaxRowCount;
    ar << CElement(L"XACT_COUNT") << m_nXactCount;
    ar << CElement(L"MODIFY_TIME") << CDateTimeUtil::DateTimeToDouble(m_ModifyTime);
}

void CSQLFileXact::SetProperty(KXString& key, KXString& value)
{
    // An empty key is ignored; a key that matches none of the names below goes on to CUserXact.
    if (key.IsEmpty())
        return;
    if (kxsql::IsKey(key, L"FILENAME"))
        m_szFileName = value;
    else if (kxsql::IsKey(key, L"MAXROWCOUNT"))
        m_nMaxRowCount = kxsql::LeadingInt(value);
    else if (kxsql::IsKey(key, L"XACT_COUNT"))
        m_nXactCount = kxsql::LeadingInt64(value);
    else if (kxsql::IsKey(key, L"MODIFY_TIME"))
        m_ModifyTime = CDateTimeUtil::GetDateTime(static_cast<double>(kxsql::LeadingInt(value)));
    else
        CUserXact::SetProperty(key, value);
}

void CSQLFileXact::InitializeWorker(CXact* pWorker, int& nMaxRowCount)
{
    // The worker joins this job's run: it borrows the driver, the script engine and the test event
    // and takes over the ids and load figures. The row limit comes in as a separate reference
    // because it is a member of the worker's own class, out of reach through a CXact pointer.
    pWorker->SetDriver(m_pDriver);
    // The qualified name calls CXact's own version, even where the worker's class overrides it.
    pWorker->CXact::SetVirtualStationID(m_nVirtualStationID);
    pWorker->SetParentXact(this);
    pWorker->SetUserID(m_nUserID);
    pWorker->SetRunID(m_nRunID);
    pWorker->SetProfileID(m_nProfileID);
    pWorker->SetScriptEngine(m_pScriptEngine);
    pWorker->InitializeForTest(m_hTestEvent, m_nUserID, m_nTestValue1, m_nTestValue2);
    pWorker->m_Latency.Initialize(m_nUserID, m_hTestEvent, m_nTestValue1, m_nTestValue2);
    pWorker->SetUserLoad(m_nUserLoad);
    pWorker->SetMaxUserLoad(m_nMaxUserLoad);
    nMaxRowCount = m_nMaxRowCount;
    // The statements' results go where the file job's go.
    if (OutputResults()) {
        // The stream stays the file job's; the worker just writes into it.
        pWorker->SetResultsFile(&GetResultsFile());
        pWorker->SetOutputResults(TRUE);
    }
}

BOOL CSQLFileXact::ScriptsPreparedPerStatement() const
{
    // True only if the test parameters and this job both have script mode 1 and repreparing is on;
    // without a driver or parameters it is false.
    CTestParms* parms = m_pDriver ? m_pDriver->GetTestParms() : nullptr;
    return parms && parms->m_nScriptMode == 1 && parms->m_bReprepareScripts && m_nScriptMode == 1;
}

BOOL CSQLFileXact::PreExecute()
{
    if (!CXact::PreExecute())
        return 0;
    // Cleared before anything can fail, so that after a failed start GetNextXactToExecute finds no
    // reader and returns null.
    m_pSQLFileArchive.reset();
    m_pXMLReader.reset();
    m_nStatementNumber = 0;

    // A readable received copy wins over the configured path, and m_szFileName then keeps the
    // copy's path. A later run works out the same copy from it again.
    const KXString received = ReceivedCopyOf(m_szFileName, true);
    if (CheckReadable(received) == 0) {
        m_szFileName = received;
    } else if (const int err = CheckReadable(m_szFileName)) {
        KXString text;
        if (err < 0)
            text.Format(L"Error loading SQL definition file (%s): it is not a regular file.",
                        static_cast<const wchar_t*>(m_szFileName));
        else
            text.Format(L"Error loading SQL definition file (%s). Error: %d",
                        static_cast<const wchar_t*>(m_szFileName), err);
        ReportError(ERROR_LEVEL, text);
        return 0;
    }

    m_pSQLFileArchive.reset(new CXMLArchive(m_szFileName, CKXArchive::load));
    m_pXMLReader.reset(new SAXParse);
    if (m_pXMLReader->Parse(m_szFileName) < 0) {
        ReportError(CRITICAL_LEVEL, m_pXMLReader->GetErrorMsg());
        return 0;
    }

    // Workers left from an earlier execution go before new ones are made.
    m_pExecutePreparedSQLXact.reset();
    DiscardWorker(m_pSQLStatementExecXact);

    m_pSQLStatementExecXact.reset(new CSQLStatementXact);
    InitializeWorker(m_pSQLStatementExecXact.get(), m_pSQLStatementExecXact->m_nMaxRowCount);
    m_pSQLStatementExecXact->PreBenchmark();
    m_pSQLStatementExecXact->PreIteration();

    m_pExecutePreparedSQLXact.reset(new CExecutePreparedSQLXact);
    InitializeWorker(m_pExecutePreparedSQLXact.get(), m_pExecutePreparedSQLXact->m_nMaxRowCount);
    m_pExecutePreparedSQLXact->PreBenchmark();
    m_pExecutePreparedSQLXact->PreIteration();

    // Kept from one execution to the next together with its script, so it is made only when
    // missing. Its PreBenchmark waits until NextExecuteSQL knows the text.
    if (!m_pSQLXact) {
        m_pSQLXact.reset(new CSQLXact);
        InitializeWorker(m_pSQLXact.get(), m_pSQLXact->m_nMaxRowCount);
    }
    return 1;
}

CXact* CSQLFileXact::GetNextXactToExecute()
{
    // Null stands for the end of the file as well as for a failure, so a caller cannot tell them
    // apart by the return value.
    if (!m_pXMLReader || !m_pSQLFileArchive || !m_pXMLReader->HasMoreResult())
        return nullptr;
    for (;;) {
        std::string text;
        const int read = m_pXMLReader->GetNextStatement(&text);
        if (read < 0) {
            ReportError(ERROR_LEVEL, m_pXMLReader->GetErrorMsg());
            return nullptr;
        }
        if (read == 1 || text.empty())
            return nullptr;
        // Counted before parsing, so an ignored statement keeps its place: after a faulty third
        // statement the next one is number 4 in messages.
        ++m_nStatementNumber;
        // A statement that cannot be parsed is skipped with a warning and the loop takes the next
        // one; an error of the reader itself ends the run.
        if (m_pSQLFileArchive->Parse(text) >= 0)
            break;
        KXString warning;
        warning.Format(L"Warning -- %s in file %s. This statement has been ignored.",
                       static_cast<const wchar_t*>(m_pSQLFileArchive->GetLastErrorMsg()),
                       static_cast<const wchar_t*>(m_szFileName));
        ReportError(WARNING_LEVEL, warning);
    }

    CXMLArchive& ar = *m_pSQLFileArchive;
    if (ar.FindNode(L"Statement") < 0) {
        ReportError(ERROR_LEVEL, L"Invalid XML specified.");
        return nullptr;
    }
    KXString type;
    // The attribute belongs to the Statement node, so it is read before PushNode moves on to the
    // children, where NAME and SQL are found.
    const bool typed = ar.GetAttribute(L"SQLType", type) == 0;
    ar.PushNode();
    if (!typed) {
        const KXString name = ReadValue(ar, L"NAME", KXString());
        KXString which, text;
        if (name.IsEmpty())
            which.Format(L"%d", m_nStatementNumber);
        else
            which = L"'" + name + L"'";
        text.Format(L"Statement %s in file %s has no SQLType attribute.", static_cast<const wchar_t*>(which),
                    static_cast<const wchar_t*>(m_szFileName));
        ReportError(ERROR_LEVEL, text);
        return nullptr;
    }

    CXact* worker = nullptr;
    if (type.CompareNoCase(kExecuteSQL) == 0) {
        worker = NextExecuteSQL();
    } else if (type.CompareNoCase(kExecutePreparedSQL) == 0) {
        worker = NextExecutePreparedSQL();
    } else if (type.CompareNoCase(kPrepareSQL) == 0) {
        worker = NextPrepareSQL();
    } else {
        ReportError(ERROR_LEVEL, L"Invalid SQL file specified.");
        return nullptr;
    }
    if (worker)
        ar.PopNode();
    return worker;
}

CXact* CSQLFileXact::NextExecuteSQL()
{
    CKXArchive& ar = *m_pSQLFileArchive;
    CSQLXact* worker = m_pSQLXact.get();
    if (!worker)
        return nullptr;
    ar >> CElement(L"NAME") >> worker->m_szXactName;
    // The text of the statement before serves as the preset. Both text members then get the same
    // value.
    const KXString sql = ReadValue(ar, L"SQL", worker->m_szStatementText);
    worker->m_szStatementText = sql;
    worker->m_szSQL = sql;
    ar >> CElement(L"LATENCY") >> worker->m_Latency;

    // Here a script is prepared for each statement, so the kept one is not looked at.
    if (ScriptsPreparedPerStatement())
        return worker->PreBenchmark() && worker->PreIteration() ? worker : nullptr;
    // The kept worker's script is used again only for the text it was
    // prepared from.
    CSQLXact* kept = nullptr;
    // With the texts A, A, B the first is prepared, the second returns here with the script still
    // in place, and B is prepared anew.
    if (m_SQLXactMap.Lookup(1, kept) && kept == worker && sql == m_szScriptSource)
        return worker;
    if (!worker->PreBenchmark() || !worker->PreIteration())
        return nullptr;
    // A handle of 0 means there is no script to use again, so the entry and the source text are
    // cleared and the same text goes through preparation next time.
    if (worker->m_hSQL != 0) {
        m_SQLXactMap.SetAt(1, worker);
        m_szScriptSource = sql;
    } else {
        m_SQLXactMap.RemoveKey(1);
        m_szScriptSource.Empty();
    }
    return worker;
}

CXact* CSQLFileXact::NextExecutePreparedSQL()
{
    CKXArchive& ar = *m_pSQLFileArchive;
    CSQLStatementXact* worker = m_pSQLStatementExecXact.get();
    if (!worker)
        return nullptr;
    // The parameters of the statement before are wound up and deleted, so none of them is left
    // when this statement's own are read.
    worker->m_BindParameters.PostIteration();
    worker->m_BindParameters.PostBenchmark();
    worker->m_BindParameters.DeleteAll();
    ar >> CElement(L"NAME") >> worker->m_szXactName;
    ar >> CElement(L"PREPAREDSQLNAME") >> worker->m_szPreparedSQLName;
    ar >> CElement(L"BASEXACTRESPONSETIME") >> worker->m_dBaseXactResponseTime;
    ar >> CElement(L"LATENCY") >> worker->m_Latency;
    worker->m_BindParameters.ReadFrom(ar, L"BIND_PARAMETERS");
    ReadValue(ar, L"EXECUTE_NUMBER", 1);
    // This type makes JobStatement look up the handle in the driver by the prepared name, so a
    // statement of that name must have been saved there before.
    worker->m_nSQLType = KX_SQLTYPE_EXECUTE_PREPARED;
    return worker;
}

CXact* CSQLFileXact::NextPrepareSQL()
{
    CKXArchive& ar = *m_pSQLFileArchive;
    const KXString name = ReadValue(ar, L"NAME", KXString());
    CSQLStatementXact* worker = nullptr;
    wxObject* found = nullptr;
    // One worker per NAME, kept until PostExecute so that later statements can use what it
    // prepared. A repeated name frees its old statement and parameters and takes the same worker;
    // statements with an empty name share one.
    if (m_StatementMap.Lookup(name, found)) {
        worker = static_cast<CSQLStatementXact*>(found);
        worker->FreeOldStatement();
        worker->m_BindParameters.PostIteration();
        worker->m_BindParameters.PostBenchmark();
        worker->m_BindParameters.DeleteAll();
    } else {
        worker = new CSQLStatementXact;
        // Entered in the map at once, so the map owns the worker and it is released even if a
        // later step here fails.
        m_StatementMap.SetAt(name, worker);
        InitializeWorker(worker, worker->m_nMaxRowCount);
    }
    // A borrowed pointer to the map's worker; DeleteStatementWorkers clears it when the worker
    // goes.
    m_pSQLStatementPrepXact = worker;
    worker->m_szXactName = name;
    const KXString sql = ReadValue(ar, L"SQL", worker->m_szStatementText);
    worker->m_szStatementText = sql;
    worker->m_szSQL = sql;
    // Trims the text to be run, while m_szStatementText keeps it as the file has it.
    worker->m_szSQL.Trim();
    worker->m_bExecuteAfterPrepare = ReadValue(ar, L"EXECUTE_AFTER_PREPARE", 1);
    ar >> CElement(L"BASEXACTRESPONSETIME") >> worker->m_dBaseXactResponseTime;
    ReadValue(ar, L"EXECUTE_NUMBER", 1);
    worker->SetFreeAfterExecute(ReadValue(ar, L"FREE_HANDLE_AFTER_EXECUTE", 0));
    worker->m_BindParameters.ReadFrom(ar, L"BIND_PARAMETERS");
    ar >> CElement(L"LATENCY") >> worker->m_Latency;
    worker->m_nSQLType = KX_SQLTYPE_PREPARE;
    // Comes last, so the worker is prepared with this statement's text, parameters and type and
    // not with those of an earlier one.
    if (!worker->PreBenchmark() || !worker->PreIteration())
        return nullptr;
    return worker;
}

void CSQLFileXact::ReleaseStatementWorkers()
{
    // Winds the workers up in the reverse of the order NextPrepareSQL started them, iteration
    // before benchmark, and then deletes them. The destructor goes straight to the deletion.
    for (auto& entry : m_StatementMap.m_ZRVMap) {
        CSQLStatementXact* worker = static_cast<CSQLStatementXact*>(entry.second);
        worker->PostIteration();
        worker->PostBenchmark();
    }
    DeleteStatementWorkers();
}

void CSQLFileXact::DeleteStatementWorkers()
{
    for (auto& entry : m_StatementMap.m_ZRVMap)
        delete static_cast<CSQLStatementXact*>(entry.second);
    m_StatementMap.RemoveAll();
    m_pSQLStatementPrepXact = nullptr;
}

void CSQLFileXact::ReleasePlainWorkers()
{
    // The map keeps only the plain worker, which goes with it.
    for (auto& entry : m_SQLXactMap.m_ZRVMap) {
        CSQLXact* worker = entry.second;
        worker->PostIteration();
        worker->PostBenchmark();
    }
    // With an empty map the plain worker holds no kept script and stays alive, for the next
    // iteration or for PostBenchmark to end.
    if (!m_SQLXactMap.IsEmpty())
        m_pSQLXact.reset();
    m_SQLXactMap.RemoveAll();
    // Goes together with the map entry, since NextExecuteSQL compares the next text with this one.
    m_szScriptSource.Empty();
}

BOOL CSQLFileXact::PostExecute()
{
    if (!CXact::PostExecute())
        return 0;
    // What a file prepares lasts for one execution of it; the plain worker and the one for
    // prepared statements stay for the next.
    ReleaseStatementWorkers();
    m_pPrepareSQLXact = nullptr;
    return 1;
}

BOOL CSQLFileXact::PostIteration()
{
    if (m_pExecutePreparedSQLXact)
        m_pExecutePreparedSQLXact->PostIteration();
    if (m_pSQLXact)
        m_pSQLXact->PostIteration();
    // Drops a plain worker whose script was kept, so the next PreExecute makes a new one.
    ReleasePlainWorkers();
    if (m_pSQLStatementExecXact)
        m_pSQLStatementExecXact->PostIteration();
    return 1;
}

BOOL CSQLFileXact::PostBenchmark()
{
    m_pSQLFileArchive.reset();
    // The earlier steps may have emptied the maps and released workers already, which is why the
    // loops accept empty maps and the pointers below are tested first.
    ReleaseStatementWorkers();
    ReleasePlainWorkers();
    if (m_pExecutePreparedSQLXact) {
        m_pExecutePreparedSQLXact->PostBenchmark();
        m_pExecutePreparedSQLXact.reset();
    }
    if (m_pSQLXact) {
        m_pSQLXact->PostBenchmark();
        DiscardWorker(m_pSQLXact);
    }
    if (m_pSQLStatementExecXact) {
        m_pSQLStatementExecXact->PostBenchmark();
        DiscardWorker(m_pSQLStatementExecXact);
    }
    return 1;
}

__int64 CSQLFileXact::GetXactCount()
{
    // The name is tested as given, before backslashes are changed: "load.xml" and "C:\load.xml"
    // both count as 0 statements.
    if (m_szFileName.IsEmpty() || m_szFileName.Find(L'/') < 0)
        return 0;
    // An earlier count is returned without looking at the file. Failures return -1 and leave the
    // member at -1, so the next call tries again.
    if (m_nXactCount != -1)
        return m_nXactCount;
    KXString path = m_szFileName;
    path.Replace(L'\\', L'/');
    if (!Exists(path)) {
        const KXString received = ReceivedCopyOf(m_szFileName, false);
        if (!Exists(received)) {
            KXString text;
            text.Format(L"file '%s' is not exist.", static_cast<const wchar_t*>(m_szFileName));
            CBaseEvent(CRITICAL_LEVEL, text);
            return -1;
        }
        // From here on the job uses the received copy, also when it runs.
        m_szFileName = received;
        path = received;
    }
    // Taken before the file is read, so a change made during the count leaves the older time next
    // to it.
    const wxDateTime modified = ModificationTime(path);
    SAXParse reader;
    if (CheckReadable(m_szFileName) != 0 || reader.Parse(m_szFileName) < 0)
        return -1;
    m_nXactCount = reader.GetStatementCount();
    m_ModifyTime = modified;
    return m_nXactCount;
}

void CSQLFileXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    CUserXact::CopyObject(pOther);
    // Another kind of job passes on only what CUserXact copies. Workers, reader and map are not
    // copied, so the two objects do not share them.
    const CSQLFileXact* other = dynamic_cast<const CSQLFileXact*>(pOther);
    if (!other || m_nSQLType != KX_SQLTYPE_FILE)
        return;
    m_szFileName = other->m_szFileName;
    m_nMaxRowCount = other->m_nMaxRowCount;
    m_nXactCount = other->m_nXactCount;
    m_ModifyTime = other->m_ModifyTime;
}

void CSQLFileXact::GetPropertyTable(REST_PROPERTY_TABLE& table)
{
    table.push_back(KXStringProperty("FILENAME", &m_szFileName));
    CXact::GetPropertyTable(table);
}

void CSQLFileXact::ChangeXactLatencies(CLatency& latency)
{
    // The rewrite goes to a second file, which is flushed before the rename, so a crash does not
    // leave the old name on a half-written file. Until the rename the original is untouched, and
    // each failure path removes the new file.
    KXString newPath = NewPathFor(m_szFileName);
    try {
        if (!ChangeXactLatencies(latency, newPath)) {
            std::remove(newPath.ToUTF8().c_str());
            return;
        }
        // The new file replaces the old one in one step.
        if (!SyncFile(newPath) || std::rename(newPath.ToUTF8().c_str(), m_szFileName.ToUTF8().c_str()) != 0) {
            std::remove(newPath.ToUTF8().c_str());
            CBaseEvent(CRITICAL_LEVEL, L"Error occurred during changing latencies.");
            return;
        }
        // Comes after the rename, because it is the changed folder entry that has to reach the
        // disk.
        SyncFolderOf(m_szFileName);
    } catch (...) {
        std::remove(newPath.ToUTF8().c_str());
        CBaseEvent(CRITICAL_LEVEL, L"Error occurred during changing latencies.");
    }
}

bool CSQLFileXact::ChangeXactLatencies(CLatency& latency, KXString& szNewPath)
{
    SAXParse reader;
    if (CheckReadable(m_szFileName) != 0 || reader.Parse(m_szFileName) < 0)
        return false;
    SQLFileWriter writer;
    if (writer.Init(szNewPath) < 0)
        return false;
    KXString count;
    count.Format(L"%lld", reader.GetStatementCount());
    if (writer.WriteStartDocument() < 0 || writer.WriteStartElement(L"Statements", L"NumberOfStatements", count) < 0)
        return false;
    for (;;) {
        std::string text;
        const int read = reader.GetNextStatement(&text);
        if (read < 0)
            return false;
        // A result of 1 is the regular end of the statements; the loop's other ways out return
        // false, and the caller then throws the new file away.
        if (read == 1)
            break;
        // New archives for each statement, so nothing of one gets into the next and a large file
        // is not held in memory as a whole.
        CXMLArchive in(L"temp", CKXArchive::load);
        CXMLArchive out(L"out", CKXArchive::store);
        // Stops the rewrite, while GetNextXactToExecute merely warns: passing over the statement
        // here would drop it from the file for good.
        if (in.Parse(text) < 0)
            return false;
        if (in.FindNode(L"Statement") < 0)
            continue;
        out.AppendElement(L"Statement");
        KXString type;
        if (in.GetAttribute(L"SQLType", type) < 0)
            return false;
        in.PushNode();
        out.SetAttribute(L"SQLType", type);
        out.PushNode();
        if (!RewriteStatement(in, out, type, latency))
            return false;
        if (writer.WriteDocument(out) < 0)
            return false;
    }
    // The closing writes can fail too, for instance on a full disk, so the new file counts as
    // complete only when both succeed.
    return writer.WriteEndElement(L"Statements") >= 0 && writer.WriteEndDocument() >= 0;
}

CKXArchive& operator>>(CKXArchive& ar, CSQLFileXact*& pXact)
{
    // An object of another class leaves pXact null, so callers have to test it.
    pXact = dynamic_cast<CSQLFileXact*>(ar.ReadObject(wxCLASSINFO(CSQLFileXact)));
    return ar;
}
