#include "KXXMLArchive.h"

#include "KXXmlTree.h"

namespace {

KXXmlNode* FindDescendant(KXXmlNode& node, const std::string& name)
{
    for (auto& child : node.children) {
        if (child->name == name)
            return child.get();
        if (KXXmlNode* found = FindDescendant(*child, name))
            return found;
    }
    return nullptr;
}

}  // namespace

CXMLArchive::CXMLArchive(const KXString& name, int mode) : CKXArchive(mode), m_szName(name) {}

CXMLArchive::~CXMLArchive() {}

int CXMLArchive::Parse(const std::string& text)
{
    KXXmlNode doc;
    std::string error;
    if (!kxxml::ReadText(text, doc, error)) {
        SetError(L"XML parse error, " + kxxml::Wide(error));
        return -1;
    }
    m_pState->Reset();
    m_pState->root.AdoptChildren(doc);
    return 0;
}

int CXMLArchive::Parse(const char* text) { return Parse(std::string(text ? text : "")); }

int CXMLArchive::FindNode(const KXString& name)
{
    KXXmlNode* found = FindDescendant(*m_pState->Current().node, kxxml::Narrow(name));
    if (!found)
        return -1;
    m_pState->selected = found;
    return 0;
}

int CXMLArchive::GetAttribute(const KXString& name, KXString& value) const
{
    const KXXmlNode* node = m_pState->selected ? m_pState->selected : m_pState->Current().node;
    const std::string* found = node->FindAttribute(kxxml::Narrow(name));
    if (!found)
        return -1;
    value = kxxml::Wide(*found);
    return 0;
}

int CXMLArchive::PushNode()
{
    if (!m_pState->selected)
        return -1;
    m_pState->levels.push_back(KXArchiveLevel{m_pState->selected, 0});
    m_pState->selected = nullptr;
    return 0;
}

int CXMLArchive::PopNode()
{
    if (m_pState->levels.size() <= 1)
        return -1;
    m_pState->selected = m_pState->levels.back().node;
    m_pState->levels.pop_back();
    return 0;
}

int CXMLArchive::AppendElement(const KXString& name)
{
    const std::string element = kxxml::Narrow(name);
    if (!kxxml::IsName(element)) {
        SetError(L"'" + name + L"' is not a valid element name.");
        return -1;
    }
    m_pState->selected = m_pState->Current().node->AddChild(element);
    return 0;
}

int CXMLArchive::SetAttribute(const KXString& name, const KXString& value)
{
    KXXmlNode* node = m_pState->selected ? m_pState->selected : m_pState->Current().node;
    const std::string attr = kxxml::Narrow(name);
    const std::string text = kxxml::Narrow(value);
    if (node == &m_pState->root || !kxxml::IsName(attr) || !kxxml::IsXmlText(text)) {
        SetError(L"Cannot set attribute '" + name + L"'.");
        return -1;
    }
    node->SetAttribute(attr, text);
    return 0;
}
