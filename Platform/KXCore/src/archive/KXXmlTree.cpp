#include "KXXmlTree.h"

#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include <wx/base64.h>

#include <algorithm>
#include <functional>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// --- KXXmlNode

KXXmlNode* KXXmlNode::AddChild(const std::string& childName)
{
    children.push_back(std::make_unique<KXXmlNode>());
    KXXmlNode* child = children.back().get();
    child->name = childName;
    child->parent = this;
    return child;
}

const std::string* KXXmlNode::FindAttribute(const std::string& attrName) const
{
    for (const auto& a : attributes)
        if (a.first == attrName)
            return &a.second;
    return nullptr;
}

void KXXmlNode::SetAttribute(const std::string& attrName, const std::string& value)
{
    for (auto& a : attributes)
        if (a.first == attrName) {
            a.second = value;
            return;
        }
    attributes.emplace_back(attrName, value);
}

void KXXmlNode::AdoptChildren(KXXmlNode& from)
{
    for (auto& child : from.children) {
        child->parent = this;
        children.push_back(std::move(child));
    }
    from.children.clear();
}

void KXArchiveState::Reset()
{
    root.children.clear();
    root.attributes.clear();
    root.text.clear();
    levels.assign(1, KXArchiveLevel{&root, 0});
    selected = nullptr;
    tag.clear();
    hasTag = false;
}

namespace kxxml {

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
const char* C(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

const char kBase64[] = "base64";

}  // namespace

void Init()
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

bool IsXmlText(const std::string& text)
{
    const xmlChar* p = X(text);
    size_t left = text.size();
    while (left > 0) {
        int len = static_cast<int>(std::min<size_t>(left, 4));
        int ch = xmlGetUTF8Char(p, &len);
        if (ch < 0 || !xmlIsCharQ(ch))
            return false;
        p += len;
        left -= static_cast<size_t>(len);
    }
    return true;
}

std::string Narrow(const KXString& text) { return text.ToUTF8(); }

KXString Wide(const std::string& text) { return KXString::FromUTF8(text.data(), text.size()); }

bool IsName(const std::string& name)
{
    return !name.empty() && name.find('\0') == std::string::npos && xmlValidateNameValue(X(name)) == 1;
}

// --- errors of a reader

void ReaderErrors::Attach(xmlTextReaderPtr reader)
{
    xmlTextReaderSetStructuredErrorHandler(reader, &ReaderErrors::OnError, this);
}

void ReaderErrors::Set(const std::string& text)
{
    if (!Any())
        m_text = text;
}

void ReaderErrors::OnError(void* self, xmlErrorPtr error)
{
    ReaderErrors* me = static_cast<ReaderErrors*>(self);
    if (!error || error->level < XML_ERR_ERROR || me->Any())
        return;
    std::string message = error->message ? error->message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    // The reader says so of an expansion grown beyond its bound too.
    if (error->code == XML_ERR_ENTITY_LOOP)
        message = "an entity refers to itself or expands beyond the reader's bound";
    me->m_text = "line " + std::to_string(error->line) + ": " + message;
}

// --- files and readers

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileDescriptor::Open(const std::string& path, std::string& error)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        error = "cannot open file '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// Nothing from the network, no external subset (no XML_PARSE_DTDLOAD), and
// the reader's own bounds on entity expansion (no XML_PARSE_HUGE).
const int kAsWritten = XML_PARSE_NONET;
// The same with the internal entities substituted. libxml2 would then read
// the external ones too: a document that declares one is never read so.
const int kSubstituted = XML_PARSE_NONET | XML_PARSE_NOENT;

// The first external entity the declarations name, a parameter entity's
// name after '%'; empty when none does.
std::string ExternalEntity(const xmlDtd* dtd)
{
    for (const xmlNode* declaration = dtd ? dtd->children : nullptr; declaration; declaration = declaration->next) {
        if (declaration->type != XML_ENTITY_DECL)
            continue;
        const xmlEntity* entity = reinterpret_cast<const xmlEntity*>(declaration);
        switch (entity->etype) {
        case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
        case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
            return C(entity->name);
        case XML_EXTERNAL_PARAMETER_ENTITY:
            return std::string("%") + C(entity->name);
        default:
            break;
        }
    }
    return std::string();
}

struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
typedef std::unique_ptr<xmlDoc, DocDeleter> DocPtr;

// How a document is to be read, decided from its prolog read as written (so
// nothing is read through an external entity): refused (false, the reason
// in errors) when it declares an external entity; with its internal
// entities substituted once its root element is reached without an error;
// else as written, so that the reading says what is wrong.
bool ReadOptions(const std::function<ReaderPtr(int)>& open, ReaderErrors& errors, int& options)
{
    options = kAsWritten;
    ReaderErrors prologErrors;
    ReaderPtr prolog = open(kAsWritten);
    if (!prolog)
        return true;
    prologErrors.Attach(prolog.get());
    int ret;
    do
        ret = xmlTextReaderRead(prolog.get());
    while (ret == 1 && xmlTextReaderNodeType(prolog.get()) != XML_READER_TYPE_ELEMENT);
    // The declarations read so far, whatever came after them; the document
    // is then ours to free, after its reader.
    const DocPtr doc(xmlTextReaderCurrentDoc(prolog.get()));
    prolog.reset();
    const std::string external = ExternalEntity(doc ? doc->intSubset : nullptr);
    if (!external.empty()) {
        errors.Set("declares the external entity '" + external +
                   "', which is not read (only entities declared with their text are substituted)");
        return false;
    }
    if (ret == 1 && !prologErrors.Any())
        options = kSubstituted;
    return true;
}

ReaderPtr OpenChecked(const std::function<ReaderPtr(int)>& open, ReaderErrors& errors)
{
    int options = kAsWritten;
    if (!ReadOptions(open, errors, options))
        return ReaderPtr();
    ReaderPtr reader = open(options);
    if (reader)
        errors.Attach(reader.get());
    return reader;
}

}  // namespace

ReaderPtr ReaderForFd(int fd, const std::string& url, ReaderErrors& errors)
{
    Init();
    return OpenChecked(
        [&](int options) {
            // Each reading starts at the file's start.
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                errors.Set("cannot be read from its start again (" + std::string(std::strerror(errno)) + ")");
                return ReaderPtr();
            }
            return ReaderPtr(xmlReaderForFd(fd, url.c_str(), nullptr, options));
        },
        errors);
}

ReaderPtr ReaderForMemory(const std::string& text, ReaderErrors& errors)
{
    Init();
    if (text.size() > static_cast<size_t>(INT_MAX))
        return ReaderPtr();
    return OpenChecked(
        [&](int options) {
            return ReaderPtr(
                xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options));
        },
        errors);
}

ReadResult ReadElement(xmlTextReaderPtr reader, KXXmlNode& parent, size_t maxBytes)
{
    const int depth = xmlTextReaderDepth(reader);
    KXXmlNode* current = &parent;
    size_t size = 0;
    int ret = 1;
    do {
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT: {
            KXXmlNode* node = current->AddChild(C(xmlTextReaderConstName(reader)));
            size += 2 * node->name.size() + 5;
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                node->attributes.emplace_back(C(xmlTextReaderConstName(reader)),
                                              C(xmlTextReaderConstValue(reader)));
                size += node->attributes.back().first.size() + node->attributes.back().second.size() + 4;
            }
            xmlTextReaderMoveToElement(reader);
            if (!empty)
                current = node;
            else if (xmlTextReaderDepth(reader) == depth)
                return size > maxBytes ? ReadResult::TooLarge : ReadResult::Done;
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            current = current->parent;
            if (xmlTextReaderDepth(reader) == depth)
                return size > maxBytes ? ReadResult::TooLarge : ReadResult::Done;
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
            const char* value = C(xmlTextReaderConstValue(reader));
            const size_t len = std::strlen(value);
            current->text.append(value, len);
            size += len;
            break;
        }
        case XML_READER_TYPE_ENTITY_REFERENCE:
            // One the reader could not substitute: its error names it.
            return ReadResult::Failed;
        default:
            break;
        }
        if (size > maxBytes)
            return ReadResult::TooLarge;
    } while ((ret = xmlTextReaderRead(reader)) == 1);
    return ReadResult::Failed;
}

bool ReadTree(xmlTextReaderPtr reader, ReaderErrors& errors, KXXmlNode& into, std::string& error)
{
    KXXmlNode doc;
    int ret = 1;
    bool read = true;
    while (read && (ret = xmlTextReaderRead(reader)) == 1)
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT)
            read = ReadElement(reader, doc, SIZE_MAX) == ReadResult::Done;
    if (!read || ret < 0 || errors.Any()) {
        error = errors.Any() ? errors.Text() : std::string("the document could not be read");
        return false;
    }
    if (doc.children.empty()) {
        error = "the document has no element";
        return false;
    }
    into.AdoptChildren(doc);
    return true;
}

bool ReadText(const std::string& text, KXXmlNode& into, std::string& error)
{
    ReaderErrors errors;
    ReaderPtr reader = ReaderForMemory(text, errors);
    if (!reader) {
        error = "the text " + (errors.Any() ? errors.Text() : std::string("could not be read"));
        return false;
    }
    return ReadTree(reader.get(), errors, into, error);
}

// --- writing

static bool HasOnlySpace(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool WriteNode(xmlTextWriterPtr writer, const KXXmlNode& node)
{
    if (xmlTextWriterStartElement(writer, X(node.name)) < 0)
        return false;
    for (const auto& a : node.attributes)
        if (xmlTextWriterWriteAttribute(writer, X(a.first), X(a.second)) < 0)
            return false;
    if (!node.text.empty() && !(node.children.size() > 0 && HasOnlySpace(node.text)))
        if (xmlTextWriterWriteString(writer, X(node.text)) < 0)
            return false;
    for (const auto& child : node.children)
        if (!WriteNode(writer, *child))
            return false;
    return xmlTextWriterEndElement(writer) >= 0;
}

bool WriteToString(const KXXmlNode& node, std::string& text)
{
    Init();
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer)
        return false;
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer.get(), 0);
    if (!writer)
        return false;
    const bool ok = WriteNode(writer, node) && xmlTextWriterFlush(writer) >= 0;
    xmlFreeTextWriter(writer);
    if (ok)
        text.assign(C(xmlBufferContent(buffer.get())), static_cast<size_t>(xmlBufferLength(buffer.get())));
    return ok;
}

bool NodeText(const KXXmlNode& node, std::string& text)
{
    const std::string* encoding = node.FindAttribute("encoding");
    if (!encoding || *encoding != kBase64) {
        text = node.text;
        return true;
    }
    size_t posErr = wxCONV_FAILED;
    wxMemoryBuffer bytes = wxBase64Decode(node.text.data(), node.text.size(), wxBase64DecodeMode_SkipWS, &posErr);
    if (posErr != wxCONV_FAILED || (bytes.GetDataLen() == 0 && !HasOnlySpace(node.text)))
        return false;
    text.assign(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
    return true;
}

void SetNodeText(KXXmlNode& node, const std::string& text)
{
    if (IsXmlText(text)) {
        node.text = text;
        return;
    }
    node.SetAttribute("encoding", kBase64);
    node.text = wxBase64Encode(text.data(), text.size()).ToStdString();
}

}  // namespace kxxml
