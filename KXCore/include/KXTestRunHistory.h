// CTestRunHistory: the files that belong to one test run. Thread-safe.
#pragma once

#include "KXString.h"

#include <mutex>
#include <vector>

class KX_EXPORT CTestRunHistory {
public:
    struct CTestRunFile {
        KXString m_szName;      // file name
        KXString m_szFolder;    // folder it is in
        int m_nKind;            // what the file holds (the producer's numbering)
        int m_nUserLoad;        // user load of the run
        int m_nValue1;
        int m_nValue2;
    };

    void AddTestRunFile(const KXString& name, const KXString& folder, int kind, int userLoad, int value1,
                        int value2);
    std::vector<CTestRunFile> GetTestRunFiles() const;
    void Clear();

private:
    mutable std::mutex m_Lock;
    std::vector<CTestRunFile> m_Files;
};
