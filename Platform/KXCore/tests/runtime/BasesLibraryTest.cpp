/*
 * Loads the kxbases_probe library at run time and checks that wxWidgets can create its job class
 * by name only while the library is loaded. The class table belongs to the whole process, so a
 * test that loads the probe has to leave its class unregistered again for the others. Handles from
 * KXLoadLibrary are freed by hand, while a CKXLibrary object frees its own when it goes out of
 * scope.
 */
#include "KXLibrary.h"
#include "KXXact.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const wchar_t* const kProbeClass = L"CBasesProbeXact";

TEST(ClassLoading, ClassesOfALoadedLibraryAreCreatedByNameUntilItIsUnloaded)
{
    ASSERT_EQ(nullptr, wxClassInfo::FindClass(kProbeClass));

    for (int round = 0; round < 2; ++round) {       // a second load registers again
        wxDllType library = KXLoadLibrary(L"kxbases_probe");
        ASSERT_NE(nullptr, library) << KXGetLibraryError().ToUTF8();

        const wxClassInfo* info = wxClassInfo::FindClass(kProbeClass);
        ASSERT_NE(nullptr, info);
        EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(CXact)));
        {
            // The block destroys the object before KXFreeLibrary below, because its virtual
            // functions and destructor are code inside the library.
            std::unique_ptr<wxObject> object(wxCreateDynamicObject(kProbeClass));
            CXact* job = wxDynamicCast(object.get(), CXact);
            ASSERT_NE(nullptr, job);
            EXPECT_EQ(4711, job->GetXactID());
            EXPECT_TRUE(job->Execute());
            EXPECT_EQ(42, job->m_nXactRows);
        }
        // The cast must match the real signature of BasesProbeEntry, and the pointer is void once
        // the library is freed.
        auto entry = reinterpret_cast<int (*)()>(KXGetProcAddress(library, "BasesProbeEntry"));
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(7, entry());
        EXPECT_EQ(nullptr, KXGetProcAddress(library, "NoSuchEntry"));

        ASSERT_TRUE(KXFreeLibrary(library));
        EXPECT_EQ(nullptr, wxClassInfo::FindClass(kProbeClass));
        EXPECT_EQ(nullptr, wxCreateDynamicObject(kProbeClass));
    }
}

TEST(ClassLoading, UnknownAndInvalidNamesFailWithAReason)
{
    EXPECT_EQ(nullptr, KXLoadLibrary(L"kx_no_such_library"));
    // The plain name is turned into a file name with lib in front and .so behind, and the error
    // text has to show that one.
    EXPECT_NE(wxNOT_FOUND, KXGetLibraryError().wx().Find(L"libkx_no_such_library.so"));
    // A name with a path is refused even though kxbases_probe alone can be loaded.
    for (const wchar_t* name : {L"", L"../kxbases_probe", L"/tmp/kxbases_probe"}) {
        EXPECT_EQ(nullptr, KXLoadLibrary(name)) << KXString(name).ToUTF8();
        EXPECT_FALSE(KXGetLibraryError().IsEmpty());
    }
    EXPECT_FALSE(KXFreeLibrary(nullptr));
}

TEST(ClassLoading, LibraryObjectUnloadsWhenItGoes)
{
    {
        CKXLibrary library(L"kxbases_probe");
        ASSERT_TRUE(library.IsLoaded());
        EXPECT_NE(nullptr, wxClassInfo::FindClass(kProbeClass));
        EXPECT_EQ(7, library.GetEntry<int (*)()>("BasesProbeEntry")());
    }
    EXPECT_EQ(nullptr, wxClassInfo::FindClass(kProbeClass));
}

}  // namespace
