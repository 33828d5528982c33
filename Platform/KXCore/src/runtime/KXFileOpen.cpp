/*
 * Opens a file without waiting for a FIFO's peer, and reads whole files through that same open,
 * handing back a reason in why on failure.
 */
#include "KXFileOpen.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxfile {

int OpenFile(const std::string& path, int flags, mode_t mode, std::string& why)
{
    // Without O_NONBLOCK the open of a FIFO waits for its other end.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A non-blocking open for writing fails with ENXIO on a FIFO without a reader, as any open
        // of a socket does.
        why = errno == ENXIO ? "it is a FIFO or a socket" : std::strerror(errno);
        return -1;
    }
    struct stat st;
    // Opening a FIFO for reading succeeds at once, so the kind of file is checked on the
    // descriptor.
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        why = "it is a FIFO or a socket";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadFile(const std::string& path, std::string& content, std::string& why)
{
    const int fd = OpenFile(path, O_RDONLY, 0, why);
    if (fd < 0)
        return false;
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            why = std::strerror(errno);
        ::close(fd);
        return n == 0;
    }
}

}  // namespace kxfile
