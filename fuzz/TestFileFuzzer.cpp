// A test file's text as the console reads it: checked, then recorded and
// put into the messages that carry its tests. Variables expand to a fixed
// value; files named relative to it are looked for in a folder that does
// not exist; jobs are checked against a small catalogue.
#include "JobCatalogueFixture.h"
#include "TestFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const kxtestdef::StoredJobCatalogue jobs = kxtest::FixtureJobCatalogue();
    zrvconsole::TestFile file(jobs);
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool read = file.Read(text, "/nonexistent-kx-fuzz/test.json", error, [](const char* name) -> const char* {
        return std::strcmp(name, "PW") == 0 ? "pw" : nullptr;
    });
    if (!read)
        return 0;
    (void)file.Record().dump(2);
    for (size_t i = 0; i < file.steps.size(); ++i)
        (void)file.Mask(file.Message(i));
    return 0;
}
