// Helpers of the SQL core's tests.
#pragma once

#include "FakeDatabaseDriver.h"
#include "KXArchive.h"
#include "KXError.h"
#include "KXProfile.h"
#include "KXTestParms.h"
#include "TestScriptEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline std::wstring W(const KXString& s) { return s.wx().ToStdWstring(); }

// How often what stands in text (overlapping places counted).
inline int Count(const std::wstring& text, const std::wstring& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Keeps every record that reaches it.
class RecordingHandler : public CErrorHandler {
public:
    void HandleError(CError* pError) override { records.push_back(*pError); }

    // Messages of one level, in order.
    std::vector<std::wstring> Messages(eErrorLevel level) const
    {
        std::vector<std::wstring> out;
        for (const CError& e : records)
            if (e.m_eErrorLevel == level)
                out.push_back(W(e.m_szErrorMessage));
        return out;
    }

    std::vector<CError> records;
};

// A fake driver connected with a PostgreSQL profile whose password is
// "s3cret", reporting to a recorder, and an engine over the same parameters.
struct DriverFixture {
    DriverFixture()
    {
        CPostgreSQLProfile profile;
        profile.SetPassword(L"s3cret");
        parms.CopyProfile(&profile);
        driver.Connect(&parms);
        driver.AddHandler(&errors);
        engine.SetTestParms(&parms);
    }

    CTestParms parms;
    kxtest::FakeDatabaseDriver driver;
    RecordingHandler errors;
    TestScriptEngine engine;
};

// A job stored in an archive document, and read back.
inline std::string Store(CXact& job)
{
    CKXArchive out(CKXArchive::store);
    out.WriteObject(&job);
    std::string text;
    EXPECT_TRUE(out.SaveToString(text));
    return text;
}

template <typename T>
std::unique_ptr<T> Load(const std::string& text)
{
    CKXArchive in(CKXArchive::load);
    EXPECT_TRUE(in.LoadFromString(text));
    T* job = nullptr;
    in >> job;
    return std::unique_ptr<T>(job);
}

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxdbcore.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        else
            ADD_FAILURE() << "mkdtemp failed";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
