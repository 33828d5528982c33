#include "KXSQLFile.h"

#include "KXArchive.h"
#include "KXXmlTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kRootName[] = "Statements";
const char kStatementName[] = "Statement";

const char* C(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

bool IsStatementStart(xmlTextReaderPtr r)
{
    return xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(r) == 1 &&
           std::strcmp(C(xmlTextReaderConstName(r)), kStatementName) == 0;
}

}  // namespace

// An open file with a reader over it.
struct SAXParseStream {
    kxxml::FileDescriptor fd;
    kxxml::ReaderErrors errors;
    kxxml::ReaderPtr reader;
    bool atEnd = false;

    bool Open(const std::string& path, std::string& error)
    {
        if (!fd.Open(path, error))
            return false;
        reader = kxxml::ReaderForFd(fd.Get(), path, errors);
        if (!reader)
            error = "file '" + path + "' " + (errors.Any() ? errors.Text() : std::string("cannot be read"));
        return reader != nullptr;
    }
    std::string Error() const { return errors.Any() ? errors.Text() : std::string("the file could not be read"); }
};

// --- SAXParse

SAXParse::SAXParse(size_t maxStatementBytes) : m_nMaxStatementBytes(maxStatementBytes) {}

SAXParse::~SAXParse() {}

int SAXParse::Fail(const KXString& text)
{
    m_bFailed = true;
    m_szError = text;
    m_pStream.reset();
    return -1;
}

int SAXParse::Parse(const KXString& path)
{
    m_pStream.reset();
    m_szPath = path;
    m_nStatementCount = 0;
    m_nStatementsRead = 0;
    m_bParsed = false;
    m_bFailed = false;
    m_szError.Empty();

    const std::string name = kxxml::Narrow(path);
    SAXParseStream check;
    std::string error;
    if (!check.Open(name, error))
        return Fail(L"Cannot read SQL definition file: " + kxxml::Wide(error) + L".");

    xmlTextReaderPtr r = check.reader.get();
    __int64 count = 0;
    int ret;
    while ((ret = xmlTextReaderRead(r)) == 1) {
        if (xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(r) == 0 &&
            std::strcmp(C(xmlTextReaderConstName(r)), kRootName) != 0)
            return Fail(L"File '" + path + L"' is not an SQL definition file: its root element is '" +
                        kxxml::Wide(C(xmlTextReaderConstName(r))) + L"', not '" + KXString(kRootName) + L"'.");
        if (!IsStatementStart(r))
            continue;
        ++count;
        KXXmlNode statement;
        const kxxml::ReadResult read = kxxml::ReadElement(r, statement, m_nMaxStatementBytes);
        if (read == kxxml::ReadResult::TooLarge) {
            KXString text;
            text.Format(L"Statement %lld of file '%s' is too large (more than %llu bytes).", count,
                        static_cast<const wchar_t*>(path),
                        static_cast<unsigned long long>(m_nMaxStatementBytes));
            return Fail(text);
        }
        if (read != kxxml::ReadResult::Done) {
            ret = -1;
            break;
        }
    }
    if (ret < 0 || check.errors.Any())
        return Fail(L"SQL definition file '" + path + L"' is not well-formed XML (" + kxxml::Wide(check.Error()) +
                    L").");
    m_nStatementCount = count;
    m_bParsed = true;
    return 0;
}

BOOL SAXParse::HasMoreResult() const
{
    const bool atEnd = m_pStream && m_pStream->atEnd;
    return m_bParsed && !m_bFailed && !atEnd && m_nStatementsRead < m_nStatementCount;
}

int SAXParse::GetNextStatement(std::string* text)
{
    if (m_bFailed)
        return -1;
    if (!m_bParsed || !text)
        return Fail(L"No SQL definition file has been parsed.");
    if (!m_pStream) {
        m_pStream = std::make_unique<SAXParseStream>();
        std::string error;
        if (!m_pStream->Open(kxxml::Narrow(m_szPath), error))
            return Fail(L"Cannot read SQL definition file: " + kxxml::Wide(error) + L".");
    }
    SAXParseStream& s = *m_pStream;
    if (s.atEnd)
        return 1;
    xmlTextReaderPtr r = s.reader.get();
    int ret;
    while ((ret = xmlTextReaderRead(r)) == 1) {
        if (!IsStatementStart(r))
            continue;
        KXXmlNode statement;
        const kxxml::ReadResult read = kxxml::ReadElement(r, statement, m_nMaxStatementBytes);
        if (read == kxxml::ReadResult::TooLarge)
            return Fail(L"A statement of file '" + m_szPath + L"' is too large.");
        if (read != kxxml::ReadResult::Done || s.errors.Any())
            break;
        if (!kxxml::WriteToString(*statement.children.front(), *text))
            return Fail(L"A statement of file '" + m_szPath + L"' cannot be written as text.");
        ++m_nStatementsRead;
        return 0;
    }
    if (ret < 0 || s.errors.Any() || ret == 1)
        return Fail(L"Error reading SQL definition file '" + m_szPath + L"' (" + kxxml::Wide(s.Error()) + L").");
    s.atEnd = true;
    return 1;
}

// --- SQLFileWriter

// A file written through a libxml2 text writer; write and close failures of
// the file are kept.
struct SQLFileOutput {
    FILE* file = nullptr;
    xmlTextWriterPtr writer = nullptr;
    int error = 0;      // errno of the first failure

    ~SQLFileOutput() { Close(); }

    void Close()
    {
        if (writer) {
            xmlFreeTextWriter(writer);  // flushes and closes through OnClose
            writer = nullptr;
        } else if (file) {
            OnClose(this);
        }
    }
    static int OnWrite(void* self, const char* buffer, int len)
    {
        SQLFileOutput* me = static_cast<SQLFileOutput*>(self);
        if (!me->file || std::fwrite(buffer, 1, static_cast<size_t>(len), me->file) != static_cast<size_t>(len)) {
            if (me->error == 0)
                me->error = me->file ? errno : EBADF;
            return -1;
        }
        return len;
    }
    static int OnClose(void* self)
    {
        SQLFileOutput* me = static_cast<SQLFileOutput*>(self);
        if (!me->file)
            return 0;
        const int rc = std::fclose(me->file);
        me->file = nullptr;
        if (rc != 0 && me->error == 0)
            me->error = errno;
        return rc == 0 ? 0 : -1;
    }
};

SQLFileWriter::SQLFileWriter() {}

SQLFileWriter::~SQLFileWriter() {}

int SQLFileWriter::Fail(const KXString& text)
{
    m_szError = text;
    return -1;
}

bool SQLFileWriter::Ready()
{
    if (m_pOut && m_pOut->writer && m_pOut->error == 0)
        return true;
    Fail(m_pOut && m_pOut->error ? L"Writing the SQL definition file failed: " + kxxml::Wide(std::strerror(m_pOut->error))
                                 : KXString(L"The SQL definition file is not open."));
    return false;
}

int SQLFileWriter::Init(const KXString& path)
{
    kxxml::Init();
    m_pOut.reset();
    m_OpenElements.clear();
    m_szError.Empty();
    auto out = std::make_unique<SQLFileOutput>();
    out->file = std::fopen(kxxml::Narrow(path).c_str(), "wb");
    if (!out->file)
        return Fail(L"Cannot create file '" + path + L"': " + kxxml::Wide(std::strerror(errno)) + L".");
    xmlOutputBufferPtr buffer =
        xmlOutputBufferCreateIO(&SQLFileOutput::OnWrite, &SQLFileOutput::OnClose, out.get(), nullptr);
    if (!buffer)
        return Fail(L"Cannot create a writer for file '" + path + L"'.");
    out->writer = xmlNewTextWriter(buffer);
    if (!out->writer) {
        xmlOutputBufferClose(buffer);
        return Fail(L"Cannot create a writer for file '" + path + L"'.");
    }
    xmlTextWriterSetIndent(out->writer, 1);
    xmlTextWriterSetIndentString(out->writer, BAD_CAST "  ");
    m_pOut = std::move(out);
    return 0;
}

int SQLFileWriter::WriteStartDocument()
{
    if (!Ready())
        return -1;
    if (xmlTextWriterStartDocument(m_pOut->writer, "1.0", "UTF-8", nullptr) < 0)
        return Fail(L"Cannot write the start of the SQL definition file.");
    return 0;
}

int SQLFileWriter::WriteStartElement(const KXString& name, const KXString& attrName, const KXString& attrValue)
{
    if (!Ready())
        return -1;
    const std::string element = kxxml::Narrow(name);
    const std::string attr = kxxml::Narrow(attrName);
    const std::string value = kxxml::Narrow(attrValue);
    if (!kxxml::IsName(element) || (!attr.empty() && (!kxxml::IsName(attr) || !kxxml::IsXmlText(value))))
        return Fail(L"Invalid element '" + name + L"' or attribute '" + attrName + L"'.");
    if (xmlTextWriterStartElement(m_pOut->writer, BAD_CAST element.c_str()) < 0 ||
        (!attr.empty() &&
         xmlTextWriterWriteAttribute(m_pOut->writer, BAD_CAST attr.c_str(), BAD_CAST value.c_str()) < 0))
        return Fail(L"Cannot write element '" + name + L"'.");
    m_OpenElements.push_back(element);
    return 0;
}

int SQLFileWriter::WriteDocument(const CKXArchive& archive)
{
    if (!Ready())
        return -1;
    for (const auto& node : archive.m_pState->root.children)
        if (!kxxml::WriteNode(m_pOut->writer, *node))
            return Fail(L"Cannot write element '" + kxxml::Wide(node->name) + L"'.");
    return 0;
}

int SQLFileWriter::WriteEndElement(const KXString& name)
{
    if (!Ready())
        return -1;
    if (m_OpenElements.empty() || m_OpenElements.back() != kxxml::Narrow(name))
        return Fail(L"Element '" + name + L"' is not the open element.");
    if (xmlTextWriterEndElement(m_pOut->writer) < 0)
        return Fail(L"Cannot end element '" + name + L"'.");
    m_OpenElements.pop_back();
    return 0;
}

int SQLFileWriter::WriteEndDocument()
{
    if (!Ready())
        return -1;
    const bool ended = xmlTextWriterEndDocument(m_pOut->writer) >= 0;
    m_pOut->Close();
    const int error = m_pOut->error;
    m_pOut.reset();
    m_OpenElements.clear();
    if (error != 0)
        return Fail(L"Writing the SQL definition file failed: " + kxxml::Wide(std::strerror(error)) + L".");
    if (!ended)
        return Fail(L"Cannot write the end of the SQL definition file.");
    return 0;
}
