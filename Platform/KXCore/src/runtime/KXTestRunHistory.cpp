/*
 * Keeps a list of test run files behind one mutex, so that threads can add, read and clear entries
 * together.
 */
#include "KXTestRunHistory.h"

void CTestRunHistory::AddTestRunFile(const KXString& name, const KXString& folder, int kind, int userLoad,
                                     int value1, int value2)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Files.push_back(CTestRunFile{name, folder, kind, userLoad, value1, value2});
}

std::vector<CTestRunHistory::CTestRunFile> CTestRunHistory::GetTestRunFiles() const
{
    // The caller gets a copy, which later changes do not touch.
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Files;
}

void CTestRunHistory::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Files.clear();
}
