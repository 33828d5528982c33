// The node tree behind the archives, and the libxml2 plumbing shared by the
// archives and the SQL definition file reader and writer.
#pragma once

#include "KXString.h"

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// One element: name, attributes, text content and child elements (UTF-8).
struct KXXmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::unique_ptr<KXXmlNode>> children;
    KXXmlNode* parent = nullptr;

    KXXmlNode* AddChild(const std::string& childName);
    const std::string* FindAttribute(const std::string& attrName) const;
    void SetAttribute(const std::string& attrName, const std::string& value);
    // Moves every child of from to the end of this node's children.
    void AdoptChildren(KXXmlNode& from);
};

// One level of the archive's path: a node and the index after the child
// read last.
struct KXArchiveLevel {
    KXXmlNode* node;
    size_t cursor;
};

// The content and the position of an archive.
struct KXArchiveState {
    KXArchiveState() { Reset(); }
    void Reset();
    KXArchiveLevel& Current() { return levels.back(); }

    KXXmlNode root;                     // holds the top-level elements
    std::vector<KXArchiveLevel> levels; // levels[0] is the root
    KXXmlNode* selected = nullptr;      // node chosen by FindNode/AppendElement
    std::string tag;                    // pending tag of the next value
    bool hasTag = false;
    KXString error;
};

namespace kxxml {

void Init();

std::string Narrow(const KXString& text);
KXString Wide(const std::string& text);
bool IsName(const std::string& name);
// Whether every character of the UTF-8 text may stand in an XML document.
bool IsXmlText(const std::string& text);

// Collects the first error a reader reports ("line N: text"); an entity it
// does not know is one.
class ReaderErrors {
public:
    void Attach(xmlTextReaderPtr reader);
    // Keeps text unless an error came before.
    void Set(const std::string& text);
    bool Any() const { return !m_text.empty(); }
    const std::string& Text() const { return m_text; }

private:
    static void OnError(void* self, xmlErrorPtr error);
    std::string m_text;
};

struct ReaderDeleter {
    void operator()(xmlTextReaderPtr r) const { xmlFreeTextReader(r); }
};
typedef std::unique_ptr<xmlTextReader, ReaderDeleter> ReaderPtr;

// An open file descriptor, closed on destruction.
class FileDescriptor {
public:
    FileDescriptor() {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // False with a text naming the path and the system error.
    bool Open(const std::string& path, std::string& error);
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

// A reader over an open file or over memory, with its errors collected.
// The internal entities the document declares are substituted as the
// reader meets them, within libxml2's bounds on their expansion; a document
// that declares an external entity (SYSTEM or PUBLIC, a parameter entity
// too) is refused before anything is read through it: null, the reason in
// errors, to follow the document's name ("declares the external entity
// 'x', ..."). Nothing is read from the network or an external subset. A
// file is read twice from its start (its prolog first), so it must be
// seekable.
ReaderPtr ReaderForFd(int fd, const std::string& url, ReaderErrors& errors);
ReaderPtr ReaderForMemory(const std::string& text, ReaderErrors& errors);

enum class ReadResult { Done, TooLarge, Failed };
// Reads the element the reader stands on, with everything inside it, as a
// new child of parent; the reader then stands on its end. TooLarge as soon
// as tags, attributes and text pass maxBytes; Failed on an entity reference
// the reader left unsubstituted.
ReadResult ReadElement(xmlTextReaderPtr reader, KXXmlNode& parent, size_t maxBytes);

// Reads a whole document; its root element is added to into. On failure
// into is unchanged and error holds the reason.
bool ReadTree(xmlTextReaderPtr reader, ReaderErrors& errors, KXXmlNode& into, std::string& error);

// Reads a whole document held in text; as ReadTree.
bool ReadText(const std::string& text, KXXmlNode& into, std::string& error);

// Writes an element with its attributes, text and children.
bool WriteNode(xmlTextWriterPtr writer, const KXXmlNode& node);
// The element as XML text, without a declaration.
bool WriteToString(const KXXmlNode& node, std::string& text);

// Text of a value element, decoding a base64 body; false when the body is
// not valid base64.
bool NodeText(const KXXmlNode& node, std::string& text);
// Sets the text of a value element; a text XML cannot carry is stored as
// base64 with the attribute encoding="base64".
void SetNodeText(KXXmlNode& node, const std::string& text);

}  // namespace kxxml
