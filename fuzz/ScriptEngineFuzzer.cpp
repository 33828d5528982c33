// A text with script functions, as an SQL job hands it to its engine: it is
// prepared, run through the phases of a job once, and removed.
#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The engine's longest text, lowered from its default so that a value at the
// limit takes the fuzzer a moment: numbers of any size still reach the
// functions, and what asks for more than the limit takes the same refusal.
const size_t kMaxTextLength = 64 * 1024;

CKXScriptEngine* Engine()
{
    static CTestParms parms;
    static CKXScriptEngine* engine = [] {
        CKXScriptEngine* e = PDNGetScriptManager()->CreateScriptEngine(&parms, KXString());
        e->SetMaxTextLength(kMaxTextLength);
        return e;
    }();
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CKXScriptEngine* engine = Engine();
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
