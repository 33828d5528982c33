/*
 * Returns a field or a line from data files that are loaded once and kept between calls.
 * PreBenchmark loads the file named by the first string parameter into the handler map and seeds
 * both generators. Execute looks the handler up by name, turns the mode into a 1-based row and
 * asks the handler for the item. PreBenchmark has to run first, since Execute opens no file
 * itself. PostBenchmark frees the handlers.
 */
#include "KXScriptFileArray.h"

#include "KXFileArrayHandler.h"

KX_SCRIPT_IMPLEMENT(FileArray)

CFileArrayHandler* CFileArrayHandlerMap::Find(const KXString& name) const
{
    wxObject* handler = nullptr;
    return Lookup(name, handler) ? static_cast<CFileArrayHandler*>(handler) : nullptr;
}

void CFileArrayHandlerMap::DeleteAll()
{
    // RemoveAll has to follow the deletes: PostBenchmark and the destructor both come here, and a
    // second pass over stale pointers would delete them twice.
    for (auto& entry : m_ZRVMap)
        delete entry.second;
    RemoveAll();
}

void CKXFileArray::LoadScriptData()
{
    const int S = str_string;
    KXAddScriptParms(*this, {{1, S, L"File Name:"},
                             {2, S, L"Retrieval Mode:"},
                             {3, S, L"Retrieval Column:"},
                             {4, S, L"Retrieval Row:"},
                             {5, c_constant, L"SELECTION;RANDOM;UNIQUE;SEQUENTIAL;CURRENT"},
                             {102, S, L"Select the retrieval criteria."}});
}

int CKXFileArray::PreBenchmark()
{
    const KXString name = GetStrParm(0);
    // A name already in the map keeps its handler. A new handler is stored after its lines were
    // read, so a file that failed to load leaves no entry behind.
    if (!m_HandlerMap.Find(name)) {
        CFileArrayHandler* handler = new CFileArrayHandler(name);
        if (!handler->GetFileLines()) {
            delete handler;
            SetErrorMsg(KXString(L"Unable to open file :") + name);
            return SCRIPT_FAILURE;
        }
        m_HandlerMap.SetAt(name, handler);
    }
    m_CUniqueRandom.Seed(static_cast<unsigned int>(GetSeed()));
    m_CRandom.Seed(static_cast<unsigned int>(GetSeed()));
    return SCRIPT_NORMAL;
}

int CKXFileArray::PostBenchmark()
{
    m_HandlerMap.DeleteAll();
    return SCRIPT_NORMAL;
}

bool CKXFileArray::ChooseRow(const KXString& mode, const CFileArrayHandler& handler, int rows, int* pRow)
{
    // GetCurrentRow counts from 0, so + 1 is the current row and + 2 the next one. With 3 rows, a
    // current row of 2 gives 4, which is past the end and wraps to 1.
    if (mode == L"RANDOM") {
        *pRow = static_cast<int>(m_CRandom.GetRandom(static_cast<long>(rows)));
    } else if (mode == L"UNIQUE") {
        *pRow = static_cast<int>(m_CUniqueRandom.GetRandom(static_cast<long>(rows)));
    } else if (mode == L"SEQUENTIAL") {
        *pRow = handler.GetCurrentRow() + 2;
        if (*pRow > rows)
            *pRow = 1;
    } else if (mode == L"SELECTION") {
        *pRow = GetIntCnt() >= 2 ? GetIntParm(1) : 0;
    } else if (mode == L"CURRENT") {
        *pRow = handler.GetCurrentRow() + 1;
    } else {
        SetErrorMsg(mode + L" is an unknown mode.");
        return false;
    }
    return true;
}

int CKXFileArray::Execute(KXString* pResult)
{
    const KXString name = GetStrParm(0);
    KXString mode = GetStrParm(1);
    mode.MakeUpper();
    pResult->Empty();

    CFileArrayHandler* handler = m_HandlerMap.Find(name);
    if (!handler) {
        SetErrorMsg(KXString(L"File '") + name + L"' could not be opened.");
        return SCRIPT_FAILURE;
    }
    const int rows = handler->GetRowCount();
    if (rows < 1) {
        SetErrorMsg(KXString(L"File '") + name + L"' does not contain any data.");
        return SCRIPT_FAILURE;
    }
    int row = 0;
    if (!ChooseRow(mode, *handler, rows, &row))
        return SCRIPT_FAILURE;
    // Script rows and columns count from 1, GetItem from 0: row 3 becomes 2. A missing or
    // non-positive column becomes -1, which stands for the whole line.
    const int column = GetIntCnt() >= 1 ? GetIntParm(0) : -1;
    if (!handler->GetItem(row > 0 ? row - 1 : 0, column > 0 ? column - 1 : -1, pResult)) {
        SetErrorMsg(KXString(L"Invalid Row or Column Selected for file ") + name);
        return SCRIPT_FAILURE;
    }
    return SCRIPT_SUCCESS;
}
