#include "KXSecretMask.h"

#include "KXDriverBase.h"
#include "KXProfile.h"

KXString KXGetProfileSecret(const CProfile* pProfile) { return KXProfilePassword(pProfile); }

bool KXHoldsSecret(const KXString& text, const KXString& secret)
{
    return !secret.IsEmpty() && text.Find(secret) >= 0;
}

KXString KXMaskSecret(const KXString& text, const KXString& secret)
{
    if (!KXHoldsSecret(text, secret))
        return text;
    KXString masked(text);
    masked.Replace(secret, KX_SECRET_MASK);
    return masked;
}

KXString KXMaskDriverSecret(const KXString& text, const CDriverBase* pDriver)
{
    return pDriver ? KXMaskSecret(text, KXGetProfileSecret(pDriver->GetProfile())) : text;
}
