// Small serialisable classes and helpers for the archive tests.
#pragma once

#include "KXArchive.h"
#include "KXLatency.h"

#include <string>

class CTestItem : public CKXObject {
    wxDECLARE_DYNAMIC_CLASS(CTestItem);

public:
    CTestItem() {}
    ~CTestItem() override;
    void Serialize(CKXArchive& ar) override;

    KXString m_szName;
    int m_nCount = 0;
    __int64 m_nBig = 0;
    double m_fValue = 0.0;
    BOOL m_bFlag = FALSE;
    CLatency m_Latency;
    CZRVObArray m_Children;   // owned
};

class CTestItemEx : public CTestItem {
    wxDECLARE_DYNAMIC_CLASS(CTestItemEx);

public:
    void Serialize(CKXArchive& ar) override;

    KXString m_szExtra;
};

inline std::wstring W(const KXString& s) { return s.m_strimpl.ToStdWstring(); }

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
