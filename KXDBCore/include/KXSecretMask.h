// Keeping the connection's passwords out of what the SQL jobs show: result
// pages, preparation lines and messages. SQL text may carry a password
// when a script puts it there ($KXProfile(PASSWORD)).
#pragma once

#include "KXString.h"

#include <vector>

class CDriverBase;
class CProfile;

// What replaces a secret.
#define KX_SECRET_MASK L"********"

// The profile's passwords (KXProfilePasswords), longest first, so that
// one within another is masked whole.
KX_EXPORT std::vector<KXString> KXGetProfileSecrets(const CProfile* pProfile);
// Whether text holds one of the secrets.
KX_EXPORT bool KXHoldsSecret(const KXString& text, const std::vector<KXString>& secrets);
// text with every occurrence of each secret, in their order, replaced by
// the mask; empty secrets change nothing.
KX_EXPORT KXString KXMaskSecret(const KXString& text, const std::vector<KXString>& secrets);
// The same with the secrets of the driver's profile.
KX_EXPORT KXString KXMaskDriverSecret(const KXString& text, const CDriverBase* pDriver);
