// The tag that names the next value in an archive.
#pragma once

#include "KXString.h"

class KX_EXPORT CElement {
public:
    CElement(const KXString& tag) : Tag(tag) {}
    CElement(const wchar_t* tag) : Tag(tag) {}
    explicit CElement(int id);

    KXString Tag;
};

// The tag text of a numeric element identifier ("E<id>").
KX_EXPORT KXString GetTagFromID(int id);
