// Configuration values by section and key, kept in an INI file.
#pragma once

#include "KXString.h"

#include <memory>

class KX_EXPORT CKXConfig {
public:
    CKXConfig();
    ~CKXConfig();
    CKXConfig(const CKXConfig&) = delete;
    CKXConfig& operator=(const CKXConfig&) = delete;

    // Selects the file and reads it (a missing file reads as empty).
    // FALSE when the file exists but cannot be read.
    BOOL SetProfile(const KXString& path);
    KXString GetProfile() const;

    // The value, or def when the key is missing (or, for GetProfileInt, not
    // an integer in int range: that is said once in a warning, naming the
    // setting, its value and def).
    int GetProfileInt(const KXString& section, const KXString& key, int def);
    // GetProfileInt, and a value of the file below min gives below, one
    // above max gives above; said once in a warning as an unreadable value
    // is.
    int GetProfileIntWithin(const KXString& section, const KXString& key, int def, int min, int below, int max,
                            int above);
    KXString GetProfileString(const KXString& section, const KXString& key, const KXString& def = KXString());

    // Store a value. The file is rewritten (temporary file, then rename)
    // before the call returns; FALSE, with nothing changed, when no profile
    // is selected or the file cannot be written.
    BOOL WriteProfileInt(const KXString& section, const KXString& key, int value);
    BOOL WriteProfileString(const KXString& section, const KXString& key, const KXString& value);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// The process's configuration object.
KX_EXPORT CKXConfig* KXGetConfig();
