#include "KXDBResults.h"

#include "KXDatabaseDriver.h"
#include "KXSecretMask.h"

#include <ctime>

namespace {

// Text for an attribute value in double quotes.
KXString EncodeXMLAttribute(KXString text)
{
    EncodeXMLData(text);
    text.Replace(L"\"", L"&#34;");
    return text;
}

// Text for a CDATA section: a "]]>" inside is split over two sections.
KXString EncodeCData(KXString text)
{
    text.Replace(L"]]>", L"]]]]><![CDATA[>");
    return text;
}

bool IsNameStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.'; }

// A key as an element name: characters a name cannot hold become '_'.
KXString ElementName(const KXString& key)
{
    KXString name(key);
    for (int i = 0; i < name.GetLength(); ++i)
        if (!IsNameChar(name.GetAt(i)))
            name.SetAt(i, L'_');
    if (name.IsEmpty() || !IsNameStart(name.GetAt(0)))
        name.Insert(0, L'_');
    return name;
}

KXString Resource(UINT id)
{
    KXString text;
    text.LoadString(id);
    return text;
}

}  // namespace

void EncodeXMLData(KXString& text)
{
    text.Replace(L"&", L"&#38;");
    text.Replace(L">", L"&gt;");
    text.Replace(L"<", L"&lt;");
}

void CDBResults::FetchRows(int n)
{
    if (n == 0 || !m_pDriver)
        return;
    while (!m_pDriver->SQLErrored() && m_pDriver->FetchRow()) {
        if (n > 0 && m_pDriver->GetRows() >= n)
            break;
    }
}

KXString CDBResultsToHTML::Shown(const KXString& text) const { return KXMaskSecret(text, m_szSecret); }

void CDBResultsToHTML::FetchAllToHTML(std::wofstream& out)
{
    if (!m_pDriver)
        return;
    const __int64 t = m_nTimeStamp != 0 ? m_nTimeStamp : static_cast<__int64>(std::time(nullptr));
    KXString stamp;
    stamp.Format(L"%lld", t);
    m_szSecret = KXGetProfileSecret(m_pDriver->GetProfile());

    out << L"<html><head>" << std::endl;
    out << L"<STYLE>" << std::endl << static_cast<const wchar_t*>(Resource(1006)) << std::endl << L"</STYLE>"
        << L"</head><body>" << std::endl;
    out << L"<xml id=\"doc" << static_cast<const wchar_t*>(stamp) << L"\">"
        << L"<TRANSACTION logtype=\"database\" version=\"1\">" << std::endl;

    m_pDriver->m_bNewResultSet = TRUE;
    CDBResultRow row;
    row.SetTruncateData(TRUE);
    if (m_nRequestedRows != 0 && !m_pDriver->SQLErrored()) {
        bool opened = false;
        while (m_pDriver->FetchRow()) {
            if (m_pDriver->RetrieveOneRow(row)) {
                if (m_pDriver->m_bNewResultSet) {
                    if (opened)
                        out << L"  </rowset>" << std::endl;
                    out << L"  <rowset>" << std::endl;
                    opened = true;
                    m_pDriver->m_bNewResultSet = FALSE;
                }
                OutputOneRow(&row, out);
            }
            row.Reset();
            ++m_nRowCount;
            if (m_nRowCount == m_nRequestedRows && m_nRowCount > 0)
                break;
        }
        if (opened)
            out << L"  </rowset>" << std::endl;
    }
    AddProfileInfo(out);
    out << L"</xml>";
    for (UINT id = 1000; id <= 1005; ++id) {
        KXString script = Resource(id);
        if (id == 1001 || id == 1005)
            script.Replace(L"%d", stamp);
        out << static_cast<const wchar_t*>(script);
    }
    out << std::endl << L"</body></html>";
}

void CDBResultsToHTML::OutputOneRow(CDBResultRow* pRow, std::wofstream& out)
{
    if (!pRow)
        return;
    out << L"    <row>" << std::endl;
    for (INT_PTR i = 0; i < pRow->GetColumnCount(); ++i) {
        const KXString reported = pRow->GetColumnName(static_cast<int>(i));
        KXString name = reported;
        if (name.IsEmpty())
            name.Format(L"COLUMN_%d", static_cast<int>(i + 1));
        KXString data = Shown(pRow->GetColumnData(static_cast<int>(i)));
        EncodeXMLData(data);
        out << L"      <column name=\"" << static_cast<const wchar_t*>(EncodeXMLAttribute(Shown(name))) << L"\">"
            << static_cast<const wchar_t*>(data) << L"</column>" << std::endl;
        if (m_nRowCount == 0)
            m_slColumnNames.AddTail(reported);
    }
    out << L"    </row>" << std::endl;
}

void CDBResultsToHTML::AddProfileInfo(std::wofstream& out)
{
    if (!m_pDriver)
        return;
    m_szSecret = KXGetProfileSecret(m_pDriver->GetProfile());
    CProfileInfo* info = m_pDriver->GetProfileInfo();
    if (!info)
        return;
    KXString rows, bytes;
    rows.Format(L"%d", m_nRowCount);
    bytes.Format(L"%d", m_pDriver->GetBytes());
    info->AddToStatementMap(L"Rows", rows);
    info->AddToStatementMap(L"Bytes", bytes);

    // One element per entry, in key order.
    auto writeMap = [&](const CZRVMapStringToString& map) {
        for (const auto& entry : map.m_ZRVMap) {
            const KXString name = ElementName(entry.first);
            KXString value = Shown(entry.second);
            EncodeXMLData(value);
            out << L"    <" << static_cast<const wchar_t*>(name) << L">" << static_cast<const wchar_t*>(value)
                << L"</" << static_cast<const wchar_t*>(name) << L">" << std::endl;
        }
    };

    KXString vendor = Shown(info->m_szVendor);
    EncodeXMLData(vendor);
    out << L"  <profile>" << std::endl;
    out << L"    <Driver>" << static_cast<const wchar_t*>(vendor) << L"</Driver>" << std::endl;
    writeMap(info->m_ProfileMap);
    out << L"  </profile>" << std::endl;
    out << L"  <statement>" << std::endl;
    out << L"    <Command><![CDATA[" << static_cast<const wchar_t*>(EncodeCData(Shown(m_pDriver->GetSQL())))
        << L"]]></Command>" << std::endl;
    writeMap(info->m_StatementMap);
    if (m_pDriver->SQLCancelled())
        out << L"    <Status>" << L"User Cancelled" << L"</Status>" << std::endl;
    else if (m_pDriver->SQLErrored())
        out << L"    <Status><![CDATA[" << L"Error - "
            << static_cast<const wchar_t*>(EncodeCData(Shown(m_pDriver->ErrorMessage()))) << L"]]></Status>"
            << std::endl;
    out << L"  </statement>" << std::endl;
    out << L"</TRANSACTION>" << std::endl;
}
