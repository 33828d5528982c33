// The driver list of the agent and the loading of a driver library for a
// connection profile.
//
// The list is the plain text file "zrvagent.drivers" installed beside the
// libraries (the folder of libKXCore.so, else the program's folder), so a
// user can see and change which libraries are loaded. One driver a line:
//   <driver number> <library base name> <name...>
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include "KXDriverBase.h"

#include <memory>
#include <vector>

class CProfile;

struct KX_EXPORT CDriverInfo {
    unsigned int m_nDriverID = 0;
    KXString m_szLibrary;     // base name: lib<m_szLibrary>.so
    KXString m_szName;
};

class KX_EXPORT CDriverArray {
public:
    CDriverArray();
    ~CDriverArray();
    CDriverArray(const CDriverArray&) = delete;
    CDriverArray& operator=(const CDriverArray&) = delete;

    // Replaces the list with the installed one. FALSE (the list left empty,
    // the reason logged) when the file is missing or a line is invalid.
    BOOL Read();
    BOOL Read(const KXString& path);
    // Keeps only the drivers whose numbers are among ids.
    void SetValidDrivers(const unsigned int* ids, size_t count);

    // The driver of that number; FALSE when the list has none.
    BOOL Lookup(unsigned int driverID, CDriverInfo& info) const;
    std::vector<CDriverInfo> GetDrivers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

KX_EXPORT CDriverArray* PDNGetDriverManager();

// Loads the library of the profile's driver (it must be on the driver
// list), creates the driver with its GetVendorClassInfo(ppDriver, nFlag)
// and stores it in *ppDriver. The driver is not connected. Returns the
// library handle; null on failure (see PDNGetVendorDLLError).
KX_EXPORT void* PDNLoadVendorDLL(CDriverBase** ppDriver, CProfile* pProfile, int nFlag);
// Logs the driver off, deletes it, sets *ppDriver to null and unloads the
// library.
KX_EXPORT void PDNUnLoadVendorDLL(void* hLibrary, CDriverBase** ppDriver);
// Why the calling thread's last PDNLoadVendorDLL failed.
KX_EXPORT KXString PDNGetVendorDLLError();

// A driver from PDNLoadVendorDLL with its library: unloaded (as
// PDNUnLoadVendorDLL does) by Unload or when the object goes.
class CLoadedDriver {
public:
    CLoadedDriver() {}
    explicit CLoadedDriver(CProfile* pProfile, int nFlag = 1) { Load(pProfile, nFlag); }
    ~CLoadedDriver() { Unload(); }
    CLoadedDriver(const CLoadedDriver&) = delete;
    CLoadedDriver& operator=(const CLoadedDriver&) = delete;

    // Loads the profile's driver in place of the one held; false on failure
    // (see PDNGetVendorDLLError).
    bool Load(CProfile* pProfile, int nFlag = 1)
    {
        Unload();
        m_hLibrary = PDNLoadVendorDLL(&m_pDriver, pProfile, nFlag);
        return IsLoaded();
    }
    void Unload()
    {
        if (m_hLibrary || m_pDriver)
            PDNUnLoadVendorDLL(m_hLibrary, &m_pDriver);
        m_hLibrary = nullptr;
        m_pDriver = nullptr;
    }

    bool IsLoaded() const { return m_hLibrary && m_pDriver; }
    CDriverBase* Get() const { return m_pDriver; }

private:
    void* m_hLibrary = nullptr;
    CDriverBase* m_pDriver = nullptr;
};
