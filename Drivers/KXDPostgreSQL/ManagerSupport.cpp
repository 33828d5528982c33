/*
 * Builds a DO statement, trying $$, then $kx0$, $kx1$ until the body lacks it.
 */
#include "ManagerSupport.h"

namespace kxpg {

KXString DoBlock(const KXString& body)
{
    KXString tag(L"$$");
    for (int n = 0; body.Find(tag) >= 0; ++n)
        tag.Format(L"$kx%d$", n);
    return KXString(L"DO ") + tag + L" " + body + tag + L";";
}

}  // namespace kxpg
