/*
 * Keeps the list of installed benchmark plug-ins and loads them on demand. Read fills the
 * process-wide array from a list file, and CBenchmarkPlugin::Load looks a library up there, loads
 * it and asks its entry point for a benchmark object. Read must therefore have run before Load can
 * succeed. The array is guarded by a mutex; a plug-in object has no lock.
 */
#include "KXBenchmarkManager.h"

#include "KXClientLibrary.h"
#include "KXLibrary.h"
#include "KXListFile.h"

#include <mutex>

struct CBenchmarkArray::Impl {
    mutable std::mutex lock;
    std::vector<CBenchmarkInfo> benchmarks;
};

CBenchmarkArray::CBenchmarkArray() : m_pImpl(new Impl) {}
CBenchmarkArray::~CBenchmarkArray() {}

BOOL CBenchmarkArray::Read() { return Read(KXString(kxlist::Locate("zrvagent.benchmarks"))); }

BOOL CBenchmarkArray::Read(const KXString& path)
{
    std::vector<CBenchmarkInfo> benchmarks;
    const bool ok =
        kxlist::ReadEntries(path, 3, benchmarks, [&](const kxlist::Row& row, CBenchmarkInfo& info, KXString& error) {
            info.m_szLibrary = KXString::FromUTF8(row.fields[0].c_str());
            info.m_szName = KXString::FromUTF8(row.fields[2].c_str());
            return kxlist::DriverNumber(row, 1, path, info.m_nDriverID, error);
        });
    // The file is parsed before the lock is taken, so lookups do not wait for the disk. The list
    // is replaced even when reading reports a failure.
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    m_pImpl->benchmarks = benchmarks;
    return ok ? TRUE : FALSE;
}

BOOL CBenchmarkArray::Lookup(const KXString& library, CBenchmarkInfo& info) const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    for (const CBenchmarkInfo& b : m_pImpl->benchmarks)
        if (b.m_szLibrary.CompareNoCase(library) == 0) {
            info = b;
            return TRUE;
        }
    return FALSE;
}

std::vector<CBenchmarkInfo> CBenchmarkArray::GetBenchmarks() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->benchmarks;
}

CBenchmarkArray* PDNGetBenchmarkManager()
{
    static CBenchmarkArray* manager = new CBenchmarkArray;   // never destroyed
    return manager;
}

BOOL CBenchmarkPlugin::Load(const KXString& library)
{
    // One object holds at most one library, so a former one goes first, even if this load then
    // fails.
    Unload();
    CBenchmarkInfo info;
    if (!PDNGetBenchmarkManager()->Lookup(library, info)) {
        m_szError.Format(L"The benchmark plug-in '%s' is not installed.", library);
        return FALSE;
    }
    m_hLibrary = KXLoadLibrary(info.m_szLibrary);
    if (!m_hLibrary) {
        KXString what;
        what.Format(L"benchmark plug-in '%s' (%s)", info.m_szLibrary, info.m_szName);
        // LoadFailure examines the loader's last failure on this thread, so no other library may
        // be loaded in between.
        m_szError = kxclient::LoadFailure(what, info.m_nDriverID);
        return FALSE;
    }
    auto entry = reinterpret_cast<PFN_GetBenchmarkClassInfo>(KXGetProcAddress(m_hLibrary, "GetBenchmarkClassInfo"));
    if (!entry || !entry(&m_pBenchmark) || !m_pBenchmark) {
        m_szError.Format(entry ? L"The benchmark plug-in '%s' did not create a benchmark."
                               : L"The benchmark plug-in '%s' has no entry point GetBenchmarkClassInfo.",
                         info.m_szLibrary);
        // After a failed entry call the pointer is not to be relied on; clearing it keeps Unload
        // from deleting it.
        m_pBenchmark = nullptr;
        Unload();
        return FALSE;
    }
    return TRUE;
}

void CBenchmarkPlugin::Unload()
{
    // The benchmark's code may lie in the library, so its destructor has to run before the library
    // is released.
    delete m_pBenchmark;
    m_pBenchmark = nullptr;
    if (m_hLibrary)
        KXFreeLibrary(static_cast<wxDllType>(m_hLibrary));
    m_hLibrary = nullptr;
}
