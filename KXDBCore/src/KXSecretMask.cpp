/*
 * Replaces a profile's passwords in text with KX_SECRET_MASK; text that holds none of them, or
 * comes without a driver, is returned as it was.
 */
#include "KXSecretMask.h"

#include "KXDriverBase.h"
#include "KXProfile.h"

#include <algorithm>

std::vector<KXString> KXGetProfileSecrets(const CProfile* pProfile)
{
    std::vector<KXString> secrets = KXProfilePasswords(pProfile);
    // Longest first: with "abc" and "abcdef", masking "abc" first would leave "def" readable.
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const KXString& a, const KXString& b) { return a.GetLength() > b.GetLength(); });
    return secrets;
}

bool KXHoldsSecret(const KXString& text, const std::vector<KXString>& secrets)
{
    // An empty password must not make every text count as holding a secret.
    return std::any_of(secrets.begin(), secrets.end(),
                       [&](const KXString& secret) { return !secret.IsEmpty() && text.Find(secret) >= 0; });
}

KXString KXMaskSecret(const KXString& text, const std::vector<KXString>& secrets)
{
    if (!KXHoldsSecret(text, secrets))
        return text;
    KXString masked(text);
    for (const KXString& secret : secrets)
        if (!secret.IsEmpty())
            masked.Replace(secret, KX_SECRET_MASK);
    return masked;
}

KXString KXMaskDriverSecret(const KXString& text, const CDriverBase* pDriver)
{
    return pDriver ? KXMaskSecret(text, KXGetProfileSecrets(pDriver->GetProfile())) : text;
}
