// Files on a POSIX system.
#include "host/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int openRetrying(const char* name, int flags, unsigned mode) {
    int fd;
    do fd = ::open(name, flags, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

int openRegularForRead(const char* name, int& fd, struct stat& info) {
    // O_NONBLOCK: a FIFO without a writer or a device cannot hold the open.
    fd = openRetrying(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        return 0;
    // Not a regular file: refused as a directory is.
    ::close(fd);
    fd = -1;
    return EISDIR;
}

int writeAll(int fd, const char* data, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        else if (n == 0) return 0;
        else if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace host
