// Umbrella header of the core types.
#pragma once

#include "KXTypes.h"
#include "KXString.h"
#include "ZRVCollections.h"
#include "KXError.h"
#include "ZRVGUID.h"
#include "KXElement.h"
#include "KXRest.h"
#include "KXConvert.h"
#include "KXCoreStatics.h"
