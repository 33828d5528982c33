// Text resources of the core runtime, loaded by id with KXString::LoadString.
#include "KXString.h"

#include <map>

namespace {

const std::map<UINT, const wchar_t*>& resources()
{
    static const std::map<UINT, const wchar_t*> table = {
        {250, L"The prepared statement was not found:"},
        {251, L"The prepared statement was not found."},
        // Result page: scripts 1000-1005 (1001 and 1005 carry the page's time
        // stamp as %d), style sheet 1006.
        {1000, L"<SCRIPT>var zrvPage = {};</SCRIPT>\n"},
        {1001, L"<SCRIPT>zrvPage.created = %d;</SCRIPT>\n"},
        {1002, L"<SCRIPT>zrvPage.rowsets = document.getElementsByTagName('ROWSET');</SCRIPT>\n"},
        {1003, L"<SCRIPT>zrvPage.profile = document.getElementsByTagName('PROFILE');</SCRIPT>\n"},
        {1004, L"<SCRIPT>zrvPage.statement = document.getElementsByTagName('STATEMENT');</SCRIPT>\n"},
        {1005, L"<SCRIPT>zrvPage.shown = %d;</SCRIPT>\n"},
        {1006, L"body { font-family: sans-serif; font-size: 10pt; } table { border-collapse: collapse; } "
               L"td, th { border: 1px solid #999; padding: 2px 6px; }"},
    };
    return table;
}

}  // namespace

bool KXString::LoadString(UINT id)
{
    auto it = resources().find(id);
    if (it == resources().end()) {
        m_strimpl.clear();
        return false;
    }
    m_strimpl = it->second;
    return true;
}
