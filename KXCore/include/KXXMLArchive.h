// CXMLArchive: an archive over a free XML document with a node cursor.
//
// Values are encoded as in CKXArchive (KXArchive.h). The document may hold
// several top-level elements. Navigation: FindNode and AppendElement select a
// node; GetAttribute/SetAttribute act on the selected node; PushNode enters
// it, so that tagged values are read from / written into its children;
// PopNode leaves it again.
#pragma once

#include "KXArchive.h"

class KX_EXPORT CXMLArchive : public CKXArchive {
public:
    CXMLArchive(const KXString& name, int mode);
    ~CXMLArchive() override;

    const KXString& GetName() const { return m_szName; }

    // Replaces the content with the parsed narrow (UTF-8) text; 0 on
    // success, negative on failure (see GetLastErrorMsg).
    int Parse(const char* text);
    int Parse(const std::string& text);

    // Selects the first element of that name inside the current node (depth
    // first, document order). 0 when found, negative otherwise.
    int FindNode(const KXString& name);
    // Attribute of the selected node; 0 when present (value set), negative
    // otherwise (value unchanged).
    int GetAttribute(const KXString& name, KXString& value) const;
    // Enters the selected node. Negative when none is selected.
    int PushNode();
    // Leaves the current node; its node becomes the selected one. Negative at
    // the top.
    int PopNode();

    // Appends an element to the current node and selects it.
    int AppendElement(const KXString& name);
    int SetAttribute(const KXString& name, const KXString& value);

private:
    KXString m_szName;
};
