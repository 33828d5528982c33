/*
 * Keeps the list of installed drivers and creates the driver a profile asks for. Read fills the
 * list and SetValidDrivers narrows it; PDNLoadVendorDLL then finds the profile's driver number
 * there, loads that library and has its entry point create the driver. The caller holds both the
 * driver and the library handle until it passes them to PDNUnLoadVendorDLL. A failed load returns
 * null and leaves its reason for PDNGetVendorDLLError.
 */
#include "KXDriverManager.h"

#include "KXClientLibrary.h"
#include "KXLibrary.h"
#include "KXListFile.h"
#include "KXProfile.h"

#include <algorithm>
#include <mutex>
#include <string>

// The lock guards the list. Lookup and GetDrivers hand out copies, so a later Read invalidates
// nothing a caller holds.
struct CDriverArray::Impl {
    mutable std::mutex lock;
    std::vector<CDriverInfo> drivers;
};

CDriverArray::CDriverArray() : m_pImpl(new Impl) {}
CDriverArray::~CDriverArray() {}

BOOL CDriverArray::Read() { return Read(KXString(kxlist::Locate("zrvagent.drivers"))); }

BOOL CDriverArray::Read(const KXString& path)
{
    std::vector<CDriverInfo> drivers;
    const bool ok = kxlist::ReadEntries(path, 3, drivers, [&](const kxlist::Row& row, CDriverInfo& info, KXString& error) {
        info.m_szLibrary = KXString::FromUTF8(row.fields[1].c_str());
        info.m_szName = KXString::FromUTF8(row.fields[2].c_str());
        return kxlist::DriverNumber(row, 0, path, info.m_nDriverID, error);
    });
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    // Replaced even when reading failed: after FALSE the list holds just what ReadEntries
    // delivered.
    m_pImpl->drivers = drivers;
    return ok ? TRUE : FALSE;
}

void CDriverArray::SetValidDrivers(const unsigned int* ids, size_t count)
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    auto& list = m_pImpl->drivers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const CDriverInfo& d) {
                                  // Null ids, or a count of 0, empties the list; only another Read
                                  // brings removed drivers back.
                                  return !ids || std::find(ids, ids + count, d.m_nDriverID) == ids + count;
                              }),
               list.end());
}

// The first entry with the number wins; info is left untouched when there is none.
BOOL CDriverArray::Lookup(unsigned int driverID, CDriverInfo& info) const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    for (const CDriverInfo& d : m_pImpl->drivers)
        if (d.m_nDriverID == driverID) {
            info = d;
            return TRUE;
        }
    return FALSE;
}

std::vector<CDriverInfo> CDriverArray::GetDrivers() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->drivers;
}

CDriverArray* PDNGetDriverManager()
{
    static CDriverArray* manager = new CDriverArray;   // never destroyed
    return manager;
}

namespace {

// Kept per thread, so the reason must be fetched on the thread whose load failed.
thread_local std::wstring t_vendorError;

void* Fail(const KXString& text)
{
    t_vendorError = text.m_strimpl.ToStdWstring();
    return nullptr;
}

}  // namespace

void* PDNLoadVendorDLL(CDriverBase** ppDriver, CProfile* pProfile, int nFlag)
{
    t_vendorError.clear();
    if (!ppDriver || !pProfile)
        return Fail(L"No driver place or no profile given.");
    *ppDriver = nullptr;
    CDriverInfo info;
    // Lookup takes an unsigned number, so a negative one is refused before it could turn into a
    // large valid-looking one.
    if (pProfile->GetDriverID() < 0 || !PDNGetDriverManager()->Lookup(pProfile->GetDriverID(), info)) {
        KXString text;
        text.Format(L"No driver with the number %d is installed.", pProfile->GetDriverID());
        return Fail(text);
    }
    wxDllType hLibrary = KXLoadLibrary(info.m_szLibrary);
    if (!hLibrary)
        return Fail(kxclient::LoadFailure(info.m_szName + L" driver", info.m_nDriverID));
    auto entry = reinterpret_cast<PFN_GetVendorClassInfo>(KXGetProcAddress(hLibrary, "GetVendorClassInfo"));
    CDriverBase* pDriver = nullptr;
    if (!entry || !entry(&pDriver, nFlag) || !pDriver) {
        // No handle reaches the caller on failure, so the library is released here.
        KXFreeLibrary(hLibrary);
        KXString text;
        text.Format(entry ? L"The driver library '%s' did not create a driver."
                          : L"The driver library '%s' has no entry point GetVendorClassInfo.",
                    info.m_szLibrary);
        return Fail(text);
    }
    *ppDriver = pDriver;
    return hLibrary;
}

// Accepts null for either part. The driver is logged off and deleted before its library is freed,
// because its code may live there.
void PDNUnLoadVendorDLL(void* hLibrary, CDriverBase** ppDriver)
{
    if (ppDriver && *ppDriver) {
        if ((*ppDriver)->m_bConnected)
            (*ppDriver)->logoff();
        delete *ppDriver;
        *ppDriver = nullptr;
    }
    if (hLibrary)
        KXFreeLibrary(static_cast<wxDllType>(hLibrary));
}

KXString PDNGetVendorDLLError() { return KXString(t_vendorError); }
