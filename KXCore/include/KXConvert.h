// Stream manipulators of result rows: tab writes one tab, endmessage nothing.
#pragma once

#include <ostream>

inline std::ostream& tab(std::ostream& os) { return os.put('\t'); }
inline std::wostream& tab(std::wostream& os) { return os.put(L'\t'); }
inline std::ostream& endmessage(std::ostream& os) { return os; }
inline std::wostream& endmessage(std::wostream& os) { return os; }
