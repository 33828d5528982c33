// Bytes from an agent, as the console reads them: lines of at most 1 MiB
// (the limit is smaller than the console's to keep runs fast), each read as
// a message, and what they carry added up as the summary does.
#include "AgentMessage.h"
#include "KXProtocolWire.h"
#include "RunStats.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Take(kxproto::LineBuffer& input, zrvconsole::RunStats& stats)
{
    std::string line, error;
    while (input.Next(line)) {
        zrvconsole::AgentMessage m;
        if (!zrvconsole::ReadAgentMessage(line, m, error))
            continue;
        if (m.kind == zrvconsole::AgentMessage::Started)
            stats.SetJobs(m.started.jobs);
        else if (m.kind == zrvconsole::AgentMessage::Timings)
            for (const auto& entry : m.timings.jobs)
                stats.Add(entry.first, entry.second);
        else if (m.kind == zrvconsole::AgentMessage::Finished)
            (void)zrvconsole::RunStats::Table(stats.Summaries(m.finished.totals.elapsedSeconds));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kxproto::LineBuffer input(1u << 20);
    zrvconsole::RunStats stats;
    // Two reads, so a line may span them.
    const size_t half = size / 2;
    input.Append(reinterpret_cast<const char*>(data), half);
    Take(input, stats);
    input.Append(reinterpret_cast<const char*>(data) + half, size - half);
    Take(input, stats);
    return 0;
}
