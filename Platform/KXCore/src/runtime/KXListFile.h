// The plain-text library lists installed beside the libraries.
#pragma once

#include "KXString.h"

#include <string>
#include <vector>

namespace kxlist {

// One line: its leading fields and the rest of the line as the last field.
struct Row {
    int line = 0;
    std::vector<std::string> fields;
};

// Path of fileName beside libKXCore.so, else beside the program; the first
// candidate when neither exists.
std::string Locate(const char* fileName);

// Splits each line that is not blank or a '#' comment into fields - 1
// words and the rest. FALSE with error set when the file cannot be read or
// a line has fewer words.
bool Read(const std::string& path, size_t fields, std::vector<Row>& rows, KXString& error);

// Field i of row as a driver number; false with error naming the line.
bool DriverNumber(const Row& row, size_t i, const KXString& path, unsigned int& value, KXString& error);

// Writes why a list was refused to the log.
void LogRefusal(const KXString& error);

// Reads the list at path into entries, each made from a row by
// make(row, entry, error), which refuses the list by answering false. A
// refused list leaves entries empty, and the reason is logged.
template <typename T, typename Make>
bool ReadEntries(const KXString& path, size_t fields, std::vector<T>& entries, Make make)
{
    std::vector<Row> rows;
    KXString error;
    entries.clear();
    bool ok = Read(path.ToUTF8(), fields, rows, error);
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        T entry;
        ok = make(rows[i], entry, error);
        entries.push_back(entry);
    }
    if (!ok) {
        entries.clear();
        LogRefusal(error);
    }
    return ok;
}

}  // namespace kxlist
