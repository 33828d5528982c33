// An audit library of the dynamic loader (LD_AUDIT), for a test: it sends
// its process the signal KX_START_SIGNAL names (a number) once, as the
// loader maps the library KX_START_SIGNAL_AT names, before any of the
// program's code runs.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <link.h>
#include <unistd.h>

extern "C" {

unsigned int la_version(unsigned int) { return LAV_CURRENT; }

unsigned int la_objopen(struct link_map* map, Lmid_t, uintptr_t*)
{
    static bool sent = false;
    const char* at = std::getenv("KX_START_SIGNAL_AT");
    const char* signo = std::getenv("KX_START_SIGNAL");
    if (!sent && at && signo && map->l_name && std::strstr(map->l_name, at)) {
        sent = true;
        ::kill(::getpid(), std::atoi(signo));
    }
    return 0;
}

}  // extern "C"
