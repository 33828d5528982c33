// Folders of the core and the settings manager that names them.
#pragma once

#include "KXString.h"

#include <memory>

// TRUE when dir is an existing folder. With create non-zero a missing
// folder is made, parents included, with the user's usual permissions.
// With report non-zero a failure is also written to the log.
KX_EXPORT BOOL PDNCheckDirectory(const KXString& dir, BOOL create, BOOL report);

// The folder of the running program.
KX_EXPORT KXString PDNGetDefaultAppDirectory();

// Per-user folders below one base folder. Their getters create a missing
// folder. Thread-safe.
class KX_EXPORT CSettingsManager {
public:
    CSettingsManager();
    ~CSettingsManager();
    CSettingsManager(const CSettingsManager&) = delete;
    CSettingsManager& operator=(const CSettingsManager&) = delete;

    // Without a base set: the user's "Documents" folder.
    void SetBaseDirPath(const KXString& path);
    KXString GetBaseDirPath() const;
    void SetApplicationTitle(const KXString& title);
    KXString GetApplicationTitle() const;

    KXString GetReceivedFilePath() const;    // <base>/Received
    KXString GetDataPath() const;            // <base>/Data
    KXString GetResultsPath() const;         // <base>/Results

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

KX_EXPORT CSettingsManager* PDNGetSettingsManager();
