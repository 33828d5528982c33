// A text with script functions, as an SQL job hands it to its engine: it is
// prepared, run through the phases of a job once, and removed.
#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Whether the text holds a number of more than six digits. Such a number
// may ask a function for hundreds of millions of characters or items: work
// in proportion to what was asked, which would only show up as a timeout.
bool AsksForHugeWork(const uint8_t* data, size_t size)
{
    size_t digits = 0;
    for (size_t i = 0; i < size; ++i) {
        digits = (data[i] >= '0' && data[i] <= '9') ? digits + 1 : 0;
        if (digits > 6)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (AsksForHugeWork(data, size))
        return -1;
    static CTestParms parms;
    static CKXScriptEngine* engine = PDNGetScriptManager()->CreateScriptEngine(&parms, KXString());
    const KXString text = KXString::FromUTF8(std::string(reinterpret_cast<const char*>(data), size).c_str());
    int handle = 0;
    if (engine->PrepareStatement(text, &handle) == CKXScriptEngine::SCRIPT_FAILURE || handle == 0)
        return 0;
    KXString result;
    if (engine->PreBenchmark(nullptr, handle) != CKXScriptEngine::SCRIPT_FAILURE &&
        engine->PreIteration(nullptr, handle) != CKXScriptEngine::SCRIPT_FAILURE) {
        engine->Execute(nullptr, handle, &result);
        engine->PostIteration(nullptr, handle);
    }
    engine->PostBenchmark(nullptr, handle);
    engine->RemoveStatement(handle);
    return 0;
}
