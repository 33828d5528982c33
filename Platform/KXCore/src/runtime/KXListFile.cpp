/*
 * Finds, reads and checks plain-text lists whose lines hold a fixed number of fields. Locate picks
 * the path, Read turns the file into rows that remember their line numbers, and DriverNumber
 * converts one field. A bad line refuses the whole list, with an error that names the line.
 */
#include "KXListFile.h"

#include "KXError.h"
#include "KXEvents.h"
#include "KXFileOpen.h"
#include "KXSettings.h"

#include <sstream>

#include <dlfcn.h>
#include <sys/stat.h>

namespace kxlist {

namespace {

std::string FolderOfThisLibrary()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&Locate), &info) && info.dli_fname) {
        const std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            return path.substr(0, slash);
    }
    return std::string();
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string Locate(const char* fileName)
{
    std::vector<std::string> candidates;
    for (const std::string& folder : {FolderOfThisLibrary(), PDNGetDefaultAppDirectory().ToUTF8()})
        if (!folder.empty())
            candidates.push_back(folder + "/" + fileName);
    for (const std::string& path : candidates)
        if (IsFile(path))
            return path;
    // With no file found, the path still names a likely place, so that the error of a later read
    // tells where the list was expected.
    return candidates.empty() ? std::string(fileName) : candidates.front();
}

bool Read(const std::string& path, size_t fields, std::vector<Row>& rows, KXString& error)
{
    rows.clear();
    std::string content, why;
    if (!kxfile::ReadFile(path, content, why)) {
        error.Format(L"Cannot read the list '%s': %s", path.c_str(), why.c_str());
        return false;
    }
    std::istringstream in(content);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        Row row;
        row.line = number;
        std::string word;
        // With fields 3, "12 libx.so My driver" gives the words 12 and libx.so, and the rest "My
        // driver" keeps its inner blank. The caller has to ask for at least 2 fields, since the
        // test for blank lines and comments looks at the first word.
        while (row.fields.size() + 1 < fields && words >> word)
            row.fields.push_back(word);
        if (row.fields.empty() || row.fields.front()[0] == '#')
            continue;
        std::string rest;
        std::getline(words >> std::ws, rest);
        // Lists with CRLF line ends would otherwise keep a '\r' in the last field.
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
            rest.pop_back();
        if (row.fields.size() + 1 < fields || rest.empty()) {
            error.Format(L"Line %d of the list '%s' needs %d fields.", number, path.c_str(), static_cast<int>(fields));
            rows.clear();
            return false;
        }
        row.fields.push_back(rest);
        rows.push_back(row);
    }
    return true;
}

bool DriverNumber(const Row& row, size_t i, const KXString& path, unsigned int& value, KXString& error)
{
    const std::string& text = row.fields[i];
    // Nine digits at most, up to 999999999, fit an unsigned int and keep stoul from throwing;
    // signs and blanks are refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        error.Format(L"Line %d of the list '%s': '%s' is not a driver number.", row.line, path, text.c_str());
        return false;
    }
    value = static_cast<unsigned int>(std::stoul(text));
    return true;
}

void LogRefusal(const KXString& error) { CBaseEvent(WARNING_LEVEL, error); }

}  // namespace kxlist
