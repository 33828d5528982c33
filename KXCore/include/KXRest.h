// Remote inspection of objects: the request context and the property rows a
// job publishes.
#pragma once

#include "KXString.h"

#include <functional>
#include <vector>

// Property types of a REST_PROPERTY_ENTRY.
enum { REST_PROPERTY_INT = 2, REST_PROPERTY_STRING = 8 };

struct REST_PROPERTY_ENTRY {
    const char* lpName;
    int nType;                          // 8 string, 2 integer
    std::function<bool(void*)> callback;
};

class KX_EXPORT Context {
public:
    Context() : nMethod(0), nContextType(0), nAcceptType(0) {}
    // Splits szRestURI into its path segments; false for an empty URI.
    bool ParseURI(KXString& uri);

    KXString szCommand;
    KXString szRestURI;
    KXString szRequestData;
    int nMethod;
    int nContextType;
    int nAcceptType;
    std::vector<KXString> m_Segments;
};
