/*
 * Gives the base object its default behaviour: serialization, property setting and
 * search-and-replace accept their arguments and do nothing.
 */
#include "KXObject.h"

wxIMPLEMENT_DYNAMIC_CLASS(CKXObject, wxObject);

void CKXObject::Serialize(CKXArchive& ar) { (void)ar; }

void CKXObject::SetProperty(KXString& key, KXString& value)
{
    (void)key;
    (void)value;
}

void CKXObject::GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2)
{
    (void)find;
    (void)replace;
    (void)option1;
    (void)option2;
}
