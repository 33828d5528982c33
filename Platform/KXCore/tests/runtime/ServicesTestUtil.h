// Helpers of the service tests: a temporary folder, file and text readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KXString.h"

// A temporary folder for one test, removed with everything in it.
class ServicesTempDir {
public:
    ServicesTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxservices.XXXXXX").string();
        if (::mkdtemp(&pattern[0]))
            m_path = pattern;
        else
            ADD_FAILURE() << "mkdtemp failed";
    }
    ~ServicesTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::wstring WideText(const KXString& s) { return s.wx().ToStdWstring(); }
