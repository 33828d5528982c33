// What the PostgreSQL managers share beyond the SQL drivers' steps.
#pragma once

#include "KXString.h"

namespace kxpg {

// "DO <tag> <body><tag>;" with the tag "$$", or another dollar-quote tag
// when the body holds "$$".
KXString DoBlock(const KXString& body);

}  // namespace kxpg
