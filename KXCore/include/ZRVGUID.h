// Identifier type of the core, and the blank identifier every compile unit holds.
#pragma once

#include "KXString.h"

#include <cstring>

class KX_EXPORT CZRVGUID {
public:
    CZRVGUID() { Clear(); }
    virtual ~CZRVGUID() {}

    void Clear() { std::memset(m_bytes, 0, sizeof m_bytes); }
    bool IsBlank() const;
    // A new random identifier.
    static CZRVGUID Create();
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in upper case.
    KXString ToString() const;
    // False (and the identifier unchanged) when text is not such a form.
    bool FromString(const KXString& text);

    bool operator==(const CZRVGUID& o) const { return std::memcmp(m_bytes, o.m_bytes, sizeof m_bytes) == 0; }
    bool operator!=(const CZRVGUID& o) const { return !(*this == o); }
    bool operator<(const CZRVGUID& o) const { return std::memcmp(m_bytes, o.m_bytes, sizeof m_bytes) < 0; }

    unsigned char m_bytes[16];
};

class KX_EXPORT CBlankZRVGUID : public CZRVGUID {
public:
    CBlankZRVGUID() { Clear(); }
};
