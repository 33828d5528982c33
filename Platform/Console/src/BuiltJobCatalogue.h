// The catalogue of the jobs the agent's libraries of this build hold,
// made from them when they were built.
#pragma once

#include "JobCatalogue.h"

#include <string>

namespace zrvconsole {

// false with error set when the catalogue built in cannot be read.
bool BuiltJobCatalogue(kxtestdef::StoredJobCatalogue& catalogue, std::string& error);

}  // namespace zrvconsole
