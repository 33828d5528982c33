// A temporary folder for one test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes a uniquely named folder under the system's temporary directory and removes it with its
// contents on destruction; if mkdtemp fails, the test is marked failed, the path stays empty and
// ec absorbs any error of the removal.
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
