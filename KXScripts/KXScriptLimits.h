// The longest text a script function may make (its engine's limit), checked
// before the function makes it.
#pragma once

#include "KXScriptObject.h"

// Whether a value of nLength characters fits; false with the function's
// error text set when it does not.
bool KXScriptFitsText(CScriptObject& function, unsigned long long nLength);

// Whether what a printf- or date-style format asks for fits: its own text
// and the widths and precisions of its conversions, each of which can make
// that many characters. false with the function's error text set when not.
bool KXScriptFitsFormat(CScriptObject& function, const KXString& format);
