/*
 * Runs one piece of SQL text as a benchmark job, passing the text through the script engine first
 * when there is one. PreBenchmark prepares the text and keeps the handle in m_hSQL, Execute
 * evaluates it and then runs the resulting SQL, the iteration hooks run script phases on the same
 * handle, and PostBenchmark removes it. The text and the row count also go through archives,
 * properties and copying, and can be turned into a prepared statement job.
 */
#include "KXSQLXact.h"

#include "KXArchive.h"
#include "KXCoreFunctions.h"
#include "KXSQLJobUtil.h"
#include "KXSQLStatementXact.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSQLXact, CXact);

CSQLXact::CSQLXact() : m_nMaxRowCount(-1), m_hSQL(0)
{
    m_nSQLType = KX_SQLTYPE_SQL;
    m_nDriverType = 1;
    m_szModuleName = L"KXDBCore.dll";
    m_szUnits = L"Rows";
    m_nImageNumber = 4254;
}

// Delegating gives the members their defaults first, since CopyObject can leave the SQL fields
// untouched.
CSQLXact::CSQLXact(const CSQLXact& other) : CSQLXact() { CopyObject(&other); }

CSQLXact& CSQLXact::operator=(const CSQLXact& other)
{
    CopyObject(&other);
    return *this;
}

void CSQLXact::Serialize(CKXArchive& ar)
{
    CXact::Serialize(ar);
    if (ar.IsLoading()) {
        ar >> CElement(L"SQL") >> m_szSQL;
        ar >> CElement(L"MAXROWCOUNT") >> m_nMaxRowCount;
    } else {
        m_nMaxRowCount = kxsql::ConfiguredRowCount();
        ar << CElement(L"SQL") << m_szSQL;
        ar << CElement(L"MAXROWCOUNT") << m_nMaxRowCount;
    }
}

void CSQLXact::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (kxsql::IsKey(key, L"SQL"))
        m_szSQL = value;
    else if (kxsql::IsKey(key, L"MAXROWCOUNT"))
        m_nMaxRowCount = kxsql::LeadingInt(value);
    else
        CXact::SetProperty(key, value);
}

BOOL CSQLXact::PreBenchmark()
{
    if (!m_pScriptEngine)
        return TRUE;
    // A script left from an earlier run is removed first, so that its handle is not lost when
    // m_hSQL is filled again. Empty SQL then leaves nothing prepared and still counts as success.
    kxsql::RemoveScript(*this, m_hSQL);
    if (m_szSQL.IsEmpty())
        return TRUE;
    return InitializeScript(m_szSQL, &m_hSQL) ? TRUE : FALSE;
}

BOOL CSQLXact::Execute()
{
    if (!kxsql::EvaluateScript(*this, m_hSQL, m_szSQL))
        return FALSE;
    return kxsql::RunDynamicSQL(*this, m_pScriptEngine && m_hSQL != 0);
}

BOOL CSQLXact::PreIteration() { return kxsql::RunScriptPhase(*this, m_hSQL, kxsql::PHASE_PRE_ITERATION); }

BOOL CSQLXact::PostIteration() { return kxsql::RunScriptPhase(*this, m_hSQL, kxsql::PHASE_POST_ITERATION); }

BOOL CSQLXact::PostBenchmark()
{
    if (!kxsql::RunScriptPhase(*this, m_hSQL, kxsql::PHASE_POST_BENCHMARK))
        return FALSE;
    kxsql::RemoveScript(*this, m_hSQL);
    return TRUE;
}

void CSQLXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    CXact::CopyObject(pOther);
    // Null when the source is another kind of job: only the base part is copied then.
    const CSQLXact* other = dynamic_cast<const CSQLXact*>(pOther);
    if (m_nSQLType == KX_SQLTYPE_SQL && other) {
        m_szSQL = other->m_szSQL;
        m_nMaxRowCount = other->m_nMaxRowCount;
    }
}

void CSQLXact::GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2)
{
    m_szSQL = SearchReplaceText(m_szSQL, find, replace, option1, option2);
    CXact::GlobalSearchReplace(find, replace, option1, option2);
}

CXact* CSQLXact::ConvertToSQLStatement()
{
    CSQLStatementXact* job = new CSQLStatementXact;
    CXact::CopyObject(job, this);
    job->m_szStatementText = m_szSQL;
    job->m_szSQL = m_szSQL;
    job->m_szSQL.Trim();
    // Set after the base copy, so that the copied type cannot replace it. Only m_szSQL is trimmed;
    // m_szStatementText keeps the text as it stands.
    job->m_nSQLType = KX_SQLTYPE_PREPARE;
    job->m_bExecuteAfterPrepare = 1;
    job->m_nMaxRowCount = m_nMaxRowCount;
    job->SetFreeAfterExecute(1);
    return job;
}

CKXArchive& operator>>(CKXArchive& ar, CSQLXact*& pXact)
{
    pXact = dynamic_cast<CSQLXact*>(ar.ReadObject(wxCLASSINFO(CSQLXact)));
    return ar;
}
