// Preloaded into a program by a test (LD_PRELOAD): as the libraries start
// up, it writes the signals the program catches by then (the SigCgt line of
// /proc/self/status) to the file KX_START_PROBE_FILE names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void WriteCaughtSignals()
{
    const char* path = std::getenv("KX_START_PROBE_FILE");
    if (!path)
        return;
    FILE* status = std::fopen("/proc/self/status", "r");
    FILE* out = std::fopen(path, "w");
    char line[256];
    while (status && out && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "SigCgt:", 7) == 0)
            std::fputs(line, out);
    if (status)
        std::fclose(status);
    if (out)
        std::fclose(out);
}

}  // namespace
