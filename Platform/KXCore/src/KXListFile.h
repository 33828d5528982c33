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

// A non-negative decimal number that fits an unsigned int.
bool ParseNumber(const std::string& text, unsigned int& value);

}  // namespace kxlist
