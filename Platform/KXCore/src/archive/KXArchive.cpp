/*
 * Keeps objects and values as a tree of named XML elements in memory, which the load and save
 * functions exchange with text or files through libxml2. A CElement streamed first leaves its tag
 * pending in the shared state; the next value takes it and adds or finds a child of the current
 * level. A nested object gets a level of its own while its Serialize runs on the same archive. The
 * streaming operators return the archive itself, so their failures show up in the last error text.
 */
#include "KXArchive.h"

#include "KXXmlTree.h"

#include <wx/object.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// These names are the stored format: changing one makes archives written before unreadable or
// drops their elements on loading.
const char kRootName[] = "KXArchive";
const char kClassAttr[] = "class";
const char kArrayElement[] = "ELEMENT";
const char kObjectElement[] = "OBJECT";

std::string Trimmed(const std::string& s)
{
    // Surrounding blanks and one leading plus sign go, because std::from_chars accepts neither: "
    // +12\n" becomes "12". A lone "+" stays and then fails to parse.
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(first, last - first + 1);
    if (t.size() > 1 && t[0] == '+')
        t.erase(0, 1);
    return t;
}

// Parses the whole of text as a number; false when anything is left over.
template <typename T>
bool ParseNumber(const std::string& text, T& value)
{
    const std::string t = Trimmed(text);
    T parsed{};
    // from_chars stops at the first character it cannot use, so the end pointer is compared too:
    // "12x" is refused. The result goes to a local first, and value keeps its old content on
    // failure.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), parsed);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = parsed;
    return true;
}

template <typename T>
std::string FormatNumber(T value)
{
    char buf[64];
    // to_chars ignores the locale and gives a double the shortest text that reads back as the same
    // value, such as 0.1 as "0.1". It adds no terminating zero, hence the length taken from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string ClassNameOf(const wxObject& object)
{
    const wxClassInfo* info = object.GetClassInfo();
    return info ? std::string(wxString(info->GetClassName()).utf8_str().data()) : std::string();
}

KXXmlNode* FindChild(KXArchiveLevel& level, const std::string& name)
{
    // The search starts at the cursor and wraps round once, so repeated tags come out in document
    // order and elements may still be read out of order. With children A, B, A and the cursor at
    // 1, asking for A tries index 1, takes index 2 and sets the cursor to 3, which the modulo
    // turns into 0 next time. A miss leaves the cursor alone.
    auto& children = level.node->children;
    const size_t n = children.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (level.cursor + k) % n;
        if (children[i]->name == name) {
            level.cursor = i + 1;
            return children[i].get();
        }
    }
    return nullptr;
}

}  // namespace

CKXArchive::CKXArchive(int mode) : m_nMode(mode), m_pState(new KXArchiveState) {}

CKXArchive::~CKXArchive() {}

KXString CKXArchive::GetLastErrorMsg() const { return m_pState->error; }

void CKXArchive::ClearError() { m_pState->error.Empty(); }

void CKXArchive::SetError(const KXString& text) const { m_pState->error = text; }

// --- tags and the node a value goes to or comes from

CKXArchive& CKXArchive::operator<<(const CElement& tag)
{
    // The tag waits here for the next value; a second tag streamed before that value replaces the
    // first.
    m_pState->tag = kxxml::Narrow(tag.Tag);
    m_pState->hasTag = true;
    return *this;
}

// Reading needs the same pending tag as writing, so both directions share one implementation.
CKXArchive& CKXArchive::operator>>(const CElement& tag) { return *this << tag; }

namespace {

// Takes the pending tag, or fallback when none is pending.
bool TakeTag(KXArchiveState& s, const char* fallback, std::string& tag)
{
    if (!s.hasTag) {
        if (!fallback) {
            s.error = L"A value was written or read without a tag.";
            return false;
        }
        tag = fallback;
        return true;
    }
    // The tag is used up before its name is checked, so an invalid one cannot stick to the value
    // that follows.
    tag.swap(s.tag);
    s.tag.clear();
    s.hasTag = false;
    if (!kxxml::IsName(tag)) {
        s.error = L"'" + kxxml::Wide(tag) + L"' is not a valid element tag.";
        return false;
    }
    return true;
}

KXXmlNode* NodeToWrite(KXArchiveState& s, const char* fallback = nullptr)
{
    // Null means there was no usable tag and the error is set; callers then write nothing.
    std::string tag;
    if (!TakeTag(s, fallback, tag))
        return nullptr;
    return s.Current().node->AddChild(tag);
}

KXXmlNode* NodeToRead(KXArchiveState& s)
{
    // Null has two meanings: a bad or absent tag, which sets the error, or no such element, which
    // does not. An optional element can therefore be absent and the caller's variable keeps its
    // default.
    std::string tag;
    if (!TakeTag(s, nullptr, tag))
        return nullptr;
    return FindChild(s.Current(), tag);
}

// Runs object.Serialize with node as the current node.
void SerializeIn(CKXArchive& ar, KXArchiveState& s, KXXmlNode* node, CKXObject& object)
{
    // The new level starts with its cursor at 0, so the object's tags are resolved among its own
    // children, and the pop returns to the parent's position.
    s.levels.push_back(KXArchiveLevel{node, 0});
    object.Serialize(ar);
    s.levels.pop_back();
    // A tag the object set but never used must not name the parent's next value.
    s.hasTag = false;
    s.tag.clear();
}

}  // namespace

// --- values

CKXArchive& CKXArchive::operator<<(const KXString& value)
{
    if (KXXmlNode* node = NodeToWrite(*m_pState))
        kxxml::SetNodeText(*node, kxxml::Narrow(value));
    return *this;
}

// A null pointer is stored as an empty string, so its element still exists.
CKXArchive& CKXArchive::operator<<(const wchar_t* value) { return *this << KXString(value ? value : L""); }

CKXArchive& CKXArchive::operator<<(int value)
{
    if (KXXmlNode* node = NodeToWrite(*m_pState))
        node->text = FormatNumber(value);
    return *this;
}

CKXArchive& CKXArchive::operator<<(__int64 value)
{
    if (KXXmlNode* node = NodeToWrite(*m_pState))
        node->text = FormatNumber(value);
    return *this;
}

CKXArchive& CKXArchive::operator<<(double value)
{
    if (KXXmlNode* node = NodeToWrite(*m_pState))
        node->text = FormatNumber(value);
    return *this;
}

CKXArchive& CKXArchive::operator>>(KXString& value)
{
    KXXmlNode* node = NodeToRead(*m_pState);
    if (!node)
        return *this;
    // The text is decoded into a local, so a failed decoding leaves value as it was.
    std::string text;
    if (kxxml::NodeText(*node, text))
        value = kxxml::Wide(text);
    else
        SetError(L"The value of element '" + kxxml::Wide(node->name) + L"' is not valid base64.");
    return *this;
}

namespace {

template <typename T>
void ReadNumber(KXArchiveState& s, T& value, const wchar_t* kind)
{
    // kind completes the error message. An absent element is no error; text that does not parse
    // is, and value is unchanged in both cases.
    KXXmlNode* node = NodeToRead(s);
    if (node && !ParseNumber(node->text, value))
        s.error = L"The value '" + kxxml::Wide(node->text) + L"' of element '" + kxxml::Wide(node->name) +
                  L"' is not " + kind + L".";
}

}  // namespace

CKXArchive& CKXArchive::operator>>(int& value)
{
    // The range counts as well: "3000000000" does not fit a 32-bit int and is reported as not an
    // int.
    ReadNumber(*m_pState, value, L"an int");
    return *this;
}

CKXArchive& CKXArchive::operator>>(__int64& value)
{
    ReadNumber(*m_pState, value, L"a 64-bit integer");
    return *this;
}

CKXArchive& CKXArchive::operator>>(double& value)
{
    ReadNumber(*m_pState, value, L"a number");
    return *this;
}

// --- objects

CKXArchive& CKXArchive::operator<<(CKXObject& object)
{
    if (IsLoading()) {
        SetError(L"An object cannot be written to a loading archive.");
        return *this;
    }
    if (KXXmlNode* node = NodeToWrite(*m_pState)) {
        // The class name lets ReadObject and the array reader create the right class later.
        node->SetAttribute(kClassAttr, ClassNameOf(object));
        SerializeIn(*this, *m_pState, node, object);
    }
    return *this;
}

CKXArchive& CKXArchive::operator>>(CKXObject& object)
{
    if (!IsLoading()) {
        SetError(L"An object cannot be read from a storing archive.");
        return *this;
    }
    // The object already exists, so its stored class name is not looked at; without a matching
    // element the object stays untouched.
    if (KXXmlNode* node = NodeToRead(*m_pState))
        SerializeIn(*this, *m_pState, node, object);
    return *this;
}

CKXArchive& CKXArchive::operator<<(const CZRVObArray& array)
{
    if (IsLoading()) {
        SetError(L"An array cannot be written to a loading archive.");
        return *this;
    }
    // The pending tag names the element around the array, which is written even when the array is
    // empty.
    KXXmlNode* node = NodeToWrite(*m_pState);
    if (!node)
        return *this;
    for (wxObject* element : array) {
        // Null entries and objects of other kinds fail the cast and are skipped, so fewer elements
        // may be stored than the array holds.
        CKXObject* object = dynamic_cast<CKXObject*>(element);
        if (!object)
            continue;
        KXXmlNode* child = node->AddChild(kArrayElement);
        child->SetAttribute(kClassAttr, ClassNameOf(*object));
        SerializeIn(*this, *m_pState, child, *object);
    }
    return *this;
}

namespace {

// A new object of the named class, or null with an error text.
CKXObject* CreateByName(const std::string& className, const wxClassInfo* expected, KXString& error)
{
    const wxString name = wxString::FromUTF8(className.c_str());
    const wxClassInfo* info = name.empty() ? nullptr : wxClassInfo::FindClass(name);
    // With an expected class, a name that is unknown or not of that kind falls back to the
    // expected class. Without one, as for arrays, an unknown name is an error.
    if (expected && (!info || !info->IsKindOf(expected)))
        info = expected;
    if (!info) {
        error = L"Unknown class '" + kxxml::Wide(className) + L"'.";
        return nullptr;
    }
    // CreateObject returns null for a class wxWidgets cannot construct dynamically; the cast then
    // gives null too, and deleting null does nothing.
    wxObject* created = info->CreateObject();
    CKXObject* object = dynamic_cast<CKXObject*>(created);
    if (!object) {
        delete created;
        error = L"Class '" + KXString(info->GetClassName()) + L"' cannot be created as an archive object.";
        return nullptr;
    }
    return object;
}

}  // namespace

CKXArchive& CKXArchive::operator>>(CZRVObArray& array)
{
    if (!IsLoading()) {
        SetError(L"An array cannot be read from a storing archive.");
        return *this;
    }
    KXXmlNode* node = NodeToRead(*m_pState);
    if (!node)
        return *this;
    // Elements are added behind whatever the array already holds. One that cannot be created is
    // skipped with the error set, and the rest are still read.
    for (const auto& child : node->children) {
        if (child->name != kArrayElement)
            continue;
        const std::string* className = child->FindAttribute(kClassAttr);
        CKXObject* object = CreateByName(className ? *className : std::string(), nullptr, m_pState->error);
        if (!object)
            continue;
        SerializeIn(*this, *m_pState, child.get(), *object);
        array.Add(object);
    }
    return *this;
}

CKXObject* CKXArchive::ReadObject(const wxClassInfo* info)
{
    if (!IsLoading() || !info) {
        // Dropping the flag is enough to discard the tag, as its text is read only while the flag
        // is set.
        m_pState->hasTag = false;
        SetError(info ? L"An object cannot be read from a storing archive." : L"No class given to read.");
        return nullptr;
    }
    KXArchiveState& s = *m_pState;
    KXXmlNode* node = nullptr;
    if (s.hasTag) {
        node = NodeToRead(s);
    } else {
        // Without a tag, the next child that has a class attribute is taken, whatever its name.
        // This search does not wrap, so repeated calls walk through the objects and end with null
        // and no new error. With children v, OBJECT, OBJECT the calls give index 1, index 2, then
        // null.
        KXArchiveLevel& level = s.Current();
        for (size_t i = level.cursor; i < level.node->children.size() && !node; ++i)
            if (level.node->children[i]->FindAttribute(kClassAttr)) {
                node = level.node->children[i].get();
                level.cursor = i + 1;
            }
    }
    if (!node)
        return nullptr;
    const std::string* className = node->FindAttribute(kClassAttr);
    CKXObject* object = CreateByName(className ? *className : std::string(), info, s.error);
    // The caller receives a newly created object, already filled from its element.
    if (object)
        SerializeIn(*this, s, node, *object);
    return object;
}

BOOL CKXArchive::WriteObject(CKXObject* object)
{
    if (IsLoading() || !object) {
        m_pState->hasTag = false;
        SetError(object ? L"An object cannot be written to a loading archive." : L"No object given to write.");
        return FALSE;
    }
    // An object written without a tag gets the fallback name; an untagged ReadObject finds it by
    // its class attribute.
    KXXmlNode* node = NodeToWrite(*m_pState, kObjectElement);
    if (!node)
        return FALSE;
    node->SetAttribute(kClassAttr, ClassNameOf(*object));
    SerializeIn(*this, *m_pState, node, *object);
    // TRUE says that the element was added; errors from values inside Serialize appear in the
    // error text alone.
    return TRUE;
}

// --- whole documents

namespace {

struct BufferDeleter {
    void operator()(xmlBufferPtr b) const { xmlBufferFree(b); }
};
struct WriterDeleter {
    void operator()(xmlTextWriterPtr w) const { xmlFreeTextWriter(w); }
};

// Adopts the children of the single root element named kRootName.
bool AdoptArchiveDocument(KXXmlNode& doc, KXArchiveState& s, const KXString& source)
{
    // The check comes before Reset, so a refused document leaves the current contents in place.
    if (doc.children.size() != 1 || doc.children[0]->name != kRootName) {
        s.error = source + L" is not an archive (its root element is not " + KXString(kRootName) + L").";
        return false;
    }
    s.Reset();
    s.root.AdoptChildren(*doc.children[0]);
    return true;
}

}  // namespace

BOOL CKXArchive::SaveToString(std::string& text) const
{
    kxxml::Init();
    // The buffer is declared before the writer that writes into it, so it is destroyed after it on
    // every path.
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    std::unique_ptr<xmlTextWriter, WriterDeleter> writer(buffer ? xmlNewTextWriterMemory(buffer.get(), 0) : nullptr);
    bool ok = writer && xmlTextWriterSetIndent(writer.get(), 1) >= 0 &&
              xmlTextWriterSetIndentString(writer.get(), BAD_CAST "  ") >= 0 &&
              xmlTextWriterStartDocument(writer.get(), "1.0", "UTF-8", nullptr) >= 0 &&
              xmlTextWriterStartElement(writer.get(), BAD_CAST kRootName) >= 0;
    for (size_t i = 0; ok && i < m_pState->root.children.size(); ++i)
        ok = kxxml::WriteNode(writer.get(), *m_pState->root.children[i]);
    ok = ok && xmlTextWriterEndDocument(writer.get()) >= 0;
    // Freeing the writer flushes what it still holds, so this must come before the buffer is read.
    writer.reset();
    if (!ok) {
        SetError(L"The archive could not be written as XML.");
        return FALSE;
    }
    text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                static_cast<size_t>(xmlBufferLength(buffer.get())));
    return TRUE;
}

BOOL CKXArchive::LoadFromString(const std::string& text)
{
    // Parsing fills a separate tree, so malformed text does not disturb what the archive holds.
    KXXmlNode doc;
    std::string error;
    if (!kxxml::ReadText(text, doc, error)) {
        SetError(L"The archive text is not well-formed XML (" + kxxml::Wide(error) + L").");
        return FALSE;
    }
    return AdoptArchiveDocument(doc, *m_pState, L"The text") ? TRUE : FALSE;
}

BOOL CKXArchive::SaveToFile(const KXString& path) const
{
    // The whole text is built before the file is opened, because "wb" empties an existing file.
    std::string text;
    if (!SaveToString(text))
        return FALSE;
    const std::string name = kxxml::Narrow(path);
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        SetError(L"Cannot create file '" + path + L"': " + kxxml::Wide(std::strerror(errno)) + L".");
        return FALSE;
    }
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        err = errno;
    // fclose writes out buffered data, so a full disk may show up only here. An earlier write
    // error takes precedence.
    if (std::fclose(file) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        SetError(L"Cannot write file '" + path + L"': " + kxxml::Wide(std::strerror(err)) + L".");
        return FALSE;
    }
    return TRUE;
}

BOOL CKXArchive::LoadFromFile(const KXString& path)
{
    const std::string name = kxxml::Narrow(path);
    kxxml::FileDescriptor fd;
    std::string error;
    if (!fd.Open(name, error)) {
        SetError(L"Cannot load archive: " + kxxml::Wide(error) + L".");
        return FALSE;
    }
    // The descriptor and the error collector are declared before the reader that uses them, so
    // they outlive it.
    kxxml::ReaderErrors errors;
    kxxml::ReaderPtr reader = kxxml::ReaderForFd(fd.Get(), name, errors);
    KXXmlNode doc;
    if (!reader) {
        SetError(L"Cannot load archive: file '" + path + L"' " +
                 kxxml::Wide(errors.Any() ? errors.Text() : std::string("cannot be read")) + L".");
        return FALSE;
    }
    if (!kxxml::ReadTree(reader.get(), errors, doc, error)) {
        SetError(L"Archive file '" + path + L"' is not well-formed XML (" + kxxml::Wide(error) + L").");
        return FALSE;
    }
    return AdoptArchiveDocument(doc, *m_pState, L"File '" + path + L"'") ? TRUE : FALSE;
}
