// Declarations of an entity that expands to a billion words, in ten levels
// of ten references each: &w9; is the reference that expands them all.
#pragma once

#include <string>

namespace kxtest {

inline std::string EntityExpansionDeclarations()
{
    std::string declarations = "<!ENTITY w0 \"word\">";
    for (int level = 1; level <= 9; ++level) {
        declarations += "<!ENTITY w" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&w" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    return declarations;
}

}  // namespace kxtest
