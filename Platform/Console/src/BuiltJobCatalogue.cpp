/*
 * Reads the catalogue text linked into the program into a StoredJobCatalogue, passing on its
 * reader's result and error.
 */
#include "BuiltJobCatalogue.h"

namespace zrvconsole {

extern const char kBuiltJobCatalogue[];

bool BuiltJobCatalogue(kxtestdef::StoredJobCatalogue& catalogue, std::string& error)
{
    return kxtestdef::StoredJobCatalogue::Read(kBuiltJobCatalogue, catalogue, error);
}

}  // namespace zrvconsole
