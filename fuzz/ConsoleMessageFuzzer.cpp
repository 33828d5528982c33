// Bytes from a console, as the agent reads them: lines of at most 1 MiB
// (the limit is smaller than the agent's to keep runs fast), each parsed as
// a message.
#include "KXAgentProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kxproto::LineBuffer input(1u << 20);
    // Two reads, so a line may span them.
    const size_t half = size / 2;
    input.Append(reinterpret_cast<const char*>(data), half);
    std::string line;
    while (input.Next(line))
        kxproto::Parse(line);
    input.Append(reinterpret_cast<const char*>(data) + half, size - half);
    while (input.Next(line))
        kxproto::Parse(line);
    return 0;
}
