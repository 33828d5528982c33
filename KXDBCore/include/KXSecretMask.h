// Keeping the connection's password out of what the SQL jobs show: result
// pages, preparation lines and messages. SQL text may carry the password
// when a script puts it there ($KXProfile(PASSWORD)).
#pragma once

#include "KXString.h"

class CDriverBase;
class CProfile;

// What replaces the secret.
#define KX_SECRET_MASK L"********"

// The profile's password: that of a database profile, or text 3 of a
// profile of driver 4, 11 or 12. Empty when there is none.
KX_EXPORT KXString KXGetProfileSecret(const CProfile* pProfile);
// Whether text holds a non-empty secret.
KX_EXPORT bool KXHoldsSecret(const KXString& text, const KXString& secret);
// text with every occurrence of secret replaced by the mask; an empty secret
// changes nothing.
KX_EXPORT KXString KXMaskSecret(const KXString& text, const KXString& secret);
// The same with the secret of the driver's profile.
KX_EXPORT KXString KXMaskDriverSecret(const KXString& text, const CDriverBase* pDriver);
