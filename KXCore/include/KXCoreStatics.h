// Objects every compile unit holds a copy of.
#pragma once

#include "ZRVCollections.h"
#include "ZRVGUID.h"

static CBlankZRVGUID BLANK_ZRVGUID;
static CZRVMapStringToString m_GlobalVars;
