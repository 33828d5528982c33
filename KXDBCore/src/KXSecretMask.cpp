#include "KXSecretMask.h"

#include "KXDriverBase.h"
#include "KXProfile.h"

KXString KXGetProfileSecret(const CProfile* pProfile) { return KXProfilePassword(pProfile); }

KXString KXMaskSecret(const KXString& text, const KXString& secret)
{
    if (secret.IsEmpty() || text.Find(secret) < 0)
        return text;
    KXString masked(text);
    masked.Replace(secret, KX_SECRET_MASK);
    return masked;
}

KXString KXMaskDriverSecret(const KXString& text, const CDriverBase* pDriver)
{
    return pDriver ? KXMaskSecret(text, KXGetProfileSecret(pDriver->GetProfile())) : text;
}
