#include "KXSecretMask.h"

#include "KXDriverBase.h"
#include "KXProfile.h"

KXString KXGetProfileSecret(const CProfile* pProfile)
{
    if (!pProfile)
        return KXString();
    if (auto* oracle = dynamic_cast<const COracleProfile*>(pProfile))
        return oracle->GetPassword();
    if (auto* pg = dynamic_cast<const CPostgreSQLProfile*>(pProfile))
        return pg->GetPassword();
    if (auto* my = dynamic_cast<const CMySQLProfile*>(pProfile))
        return my->GetPassword();
    switch (pProfile->GetDriverID()) {
    case KX_DRIVER_DATA_SOURCE_4:
    case KX_DRIVER_DATA_SOURCE_11:
    case KX_DRIVER_DATA_SOURCE_12:
        return pProfile->GetText3();
    case KX_DRIVER_ORACLE:
        return pProfile->GetText4();
    default:
        return KXString();
    }
}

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
