// Base of every object the core can create by class name, serialise into an
// archive and configure by property key.
#pragma once

#include "KXString.h"

#include <wx/object.h>

class CKXArchive;

class KX_EXPORT CKXObject : public wxObject {
    wxDECLARE_DYNAMIC_CLASS(CKXObject);

public:
    CKXObject() {}
    virtual ~CKXObject() {}

    // Writes or reads the object's values (the archive's mode decides).
    virtual void Serialize(CKXArchive& ar);
    // Sets one value by its upper-case key (compared without regard to case).
    virtual void SetProperty(KXString& key, KXString& value);
    // Creates a child object for name from value; none by default.
    virtual wxObject* SetChildObject(KXString& name, KXString& value)
    {
        (void)name;
        (void)value;
        return nullptr;
    }
    virtual void GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2);
};
