// CKXArchive: the archive that objects serialise into, value by value under
// element tags.
//
// Storage format (XML, UTF-8):
//   <KXArchive> ... </KXArchive>                 document of a saved archive
//   <TAG>text</TAG>                              a tagged KXString, int,
//                                                __int64 or double (decimal,
//                                                shortest round-trip form)
//   <TAG encoding="base64">..</TAG>              a text holding characters
//                                                XML cannot carry
//   <TAG class="CName"> tagged values </TAG>     an object (Serialize inside)
//   <TAG><ELEMENT class="CName">..</ELEMENT>..</TAG>   an object array
//   <OBJECT class="CName">..</OBJECT>            an object written untagged
// A tag must be a valid XML name. Reading looks a tag up among the children
// of the current node, from the last value read onwards; a missing or
// unreadable value leaves the target unchanged and records an error text.
#pragma once

#include "KXElement.h"
#include "KXObject.h"
#include "ZRVCollections.h"

#include <memory>
#include <string>

class wxClassInfo;
struct KXArchiveState;

class KX_EXPORT CKXArchive {
public:
    // Bit 0 of the mode: loading.
    enum { store = 0, load = 1 };

    explicit CKXArchive(int mode);
    virtual ~CKXArchive();
    CKXArchive(const CKXArchive&) = delete;
    CKXArchive& operator=(const CKXArchive&) = delete;

    int GetMode() const { return m_nMode; }
    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return !IsLoading(); }

    // The next value is written or read under this tag.
    CKXArchive& operator<<(const CElement& tag);
    CKXArchive& operator>>(const CElement& tag);

    CKXArchive& operator<<(const KXString& value);
    CKXArchive& operator<<(const wchar_t* value);
    CKXArchive& operator<<(int value);
    CKXArchive& operator<<(__int64 value);
    CKXArchive& operator<<(double value);
    // An object by value: its Serialize writes inside the tagged element.
    CKXArchive& operator<<(CKXObject& object);
    // Every element that is a CKXObject, with its class name.
    CKXArchive& operator<<(const CZRVObArray& array);

    CKXArchive& operator>>(KXString& value);
    CKXArchive& operator>>(int& value);
    CKXArchive& operator>>(__int64& value);
    CKXArchive& operator>>(double& value);
    // Reads the tagged element into an existing object.
    CKXArchive& operator>>(CKXObject& object);
    // Creates each element by its class name and appends it to the array
    // (the array does not own them: the caller empties it first if needed).
    // Elements whose class is unknown or not a CKXObject are skipped.
    CKXArchive& operator>>(CZRVObArray& array);

    // Reads one object: under the pending tag, else the next element that
    // names a class. The object is of the stored class when that class
    // derives from info, else of info's class. Null on failure; the caller
    // owns the object.
    CKXObject* ReadObject(const wxClassInfo* info);
    // Writes one object with its class name (under the pending tag, or as
    // OBJECT). FALSE when the archive is loading or object is null.
    BOOL WriteObject(CKXObject* object);

    // The whole archive as a document. FALSE on failure (see GetLastErrorMsg).
    BOOL SaveToString(std::string& text) const;
    BOOL LoadFromString(const std::string& text);
    BOOL SaveToFile(const KXString& path) const;
    BOOL LoadFromFile(const KXString& path);

    // Text of the last failure; empty when nothing failed.
    KXString GetLastErrorMsg() const;
    void ClearError();

protected:
    void SetError(const KXString& text) const;

    int m_nMode;
    std::unique_ptr<KXArchiveState> m_pState;

    friend class SQLFileWriter;
};
