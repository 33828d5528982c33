// Streaming reader and writer of SQL definition files:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Statements NumberOfStatements="2">
//     <Statement SQLType="ExecuteSQL">
//       <NAME>q1</NAME><SQL>SELECT 1</SQL>
//     </Statement>
//     ...
//   </Statements>
//
// The children of a Statement are values in the encoding of CKXArchive
// (KXArchive.h). The reader never holds more than one statement in memory.
#pragma once

#include "KXString.h"

#include <memory>
#include <string>
#include <vector>

class CKXArchive;
struct SAXParseStream;
struct SQLFileOutput;

class KX_EXPORT SAXParse {
public:
    // Largest Statement element the reader accepts, in bytes of the file.
    static constexpr size_t kDefaultMaxStatementBytes = 16u * 1024u * 1024u;

    explicit SAXParse(size_t maxStatementBytes = kDefaultMaxStatementBytes);
    ~SAXParse();
    SAXParse(const SAXParse&) = delete;
    SAXParse& operator=(const SAXParse&) = delete;

    // Checks the whole file (well-formed, root "Statements", no statement
    // too large), counts its statements and rewinds to the first one.
    // 0 on success, negative on failure (see GetErrorMsg).
    int Parse(const KXString& path);
    __int64 GetStatementCount() const { return m_nStatementCount; }
    // 0 with the UTF-8 XML text of the next Statement element; 1 at the end;
    // negative on failure (see GetErrorMsg).
    int GetNextStatement(std::string* text);
    // Whether a statement is still to come.
    BOOL HasMoreResult() const;
    KXString GetErrorMsg() const { return m_szError; }

private:
    int Fail(const KXString& text);

    size_t m_nMaxStatementBytes;
    KXString m_szPath;
    __int64 m_nStatementCount = 0;
    __int64 m_nStatementsRead = 0;
    bool m_bParsed = false;
    bool m_bFailed = false;
    KXString m_szError;
    std::unique_ptr<SAXParseStream> m_pStream;
};

class KX_EXPORT SQLFileWriter {
public:
    SQLFileWriter();
    ~SQLFileWriter();
    SQLFileWriter(const SQLFileWriter&) = delete;
    SQLFileWriter& operator=(const SQLFileWriter&) = delete;

    // Creates (or truncates) the file. Every operation answers 0 on success
    // and a negative value on failure (see GetErrorMsg).
    int Init(const KXString& path);
    int WriteStartDocument();
    // An element with one attribute (none when attrName is empty).
    int WriteStartElement(const KXString& name, const KXString& attrName = KXString(),
                          const KXString& attrValue = KXString());
    // The archive's top-level elements, at the current place.
    int WriteDocument(const CKXArchive& archive);
    // Closes the innermost open element, which must be called name.
    int WriteEndElement(const KXString& name);
    // Closes every open element and the file; negative when the file could
    // not be written completely.
    int WriteEndDocument();
    KXString GetErrorMsg() const { return m_szError; }

private:
    int Fail(const KXString& text);
    bool Ready();

    std::unique_ptr<SQLFileOutput> m_pOut;
    std::vector<std::string> m_OpenElements;
    KXString m_szError;
};
