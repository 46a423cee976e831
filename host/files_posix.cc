// Files on a POSIX system.
#include "host/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace host {

void keepStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is `fd` itself.
        const int null = openRetrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

void binaryStandardStreams() {}

int openRetrying(const char* name, int flags, unsigned mode) {
    int fd;
    do fd = ::open(name, flags, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

FileId idOf(const struct stat& st) {
    FileId id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.mode = st.st_mode & 07777;
    id.regular = S_ISREG(st.st_mode);
    id.symbolicLink = S_ISLNK(st.st_mode);
    id.deviceFile = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.links = static_cast<unsigned>(st.st_nlink);
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return id;
}

}  // namespace

int allowWaiting(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
}

namespace {

// The links a name runs through to the file `opened`: true when each is
// the running account's or the file's owner's, and they lead to that very
// file. Only the last part of each name is followed here; a link among
// the folders on the way is the system's to judge.
bool linksMayBeFollowed(const char* name, const struct stat& opened) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return false;
        if (!S_ISLNK(st.st_mode)) return st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
        if (st.st_uid != geteuid() && st.st_uid != opened.st_uid) return false;
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return false;
        const std::string to(target, static_cast<std::size_t>(length));
        // A relative target is taken from the link's own folder.
        const std::size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return false;
}

}  // namespace

int openRegularForRead(const char* name, int& fd, FileId& id) {
    // O_NONBLOCK: a FIFO without a writer or a device cannot hold the open.
    // A name that is a symbolic link gives ELOOP at first, and is then
    // followed only as far as its links may be.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = openRetrying(name, flags | O_NOFOLLOW);
    const bool link = fd < 0 && errno == ELOOP;
    if (link) fd = openRetrying(name, flags);
    if (fd < 0) return errno;
    struct stat st {};
    int error = EISDIR;  // not a regular file: refused as a directory is
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && allowWaiting(fd) == 0) {
        // A link another account planted is not followed for this one.
        if (!link || linksMayBeFollowed(name, st)) {
            id = idOf(st);
            return 0;
        }
        error = EACCES;
    }
    ::close(fd);
    fd = -1;
    return error;
}

int openRegularForReadAlone(const char* name, int& fd, FileId& id) { return openRegularForRead(name, fd, id); }

namespace {

// The file whose read lease is held, for the handler that lets it go.
volatile sig_atomic_t leasedFd = -1;

// A writer is opening the leased file: the lease goes at once, so that it
// waits for nothing; readLeaseHeld then tells of it.
void onLeaseBreak(int) {
    const int saved = errno;
    if (leasedFd >= 0) fcntl(leasedFd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

}  // namespace

int takeReadLease(int fd) {
    // A real-time signal of its own: SIGIO, the default, would end the
    // program, and a handler of its own leaves the console's alone.
    const int signal = SIGRTMIN;
    struct sigaction action {};
    action.sa_handler = onLeaseBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, nullptr) != 0 || fcntl(fd, F_SETSIG, signal) != 0) return errno;
    leasedFd = fd;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return 0;
    const int error = errno;
    leasedFd = -1;
    return error;
}

bool readLeaseHeld(int fd) { return fcntl(fd, F_GETLEASE) == F_RDLCK; }

int openForReading(const char* name, int& fd) {
    fd = openRetrying(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int identify(int fd, FileId& id) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    id = idOf(st);
    return 0;
}

int lookAt(const char* name, bool followLinks, FileId& id) {
    struct stat st {};
    if ((followLinks ? stat(name, &st) : lstat(name, &st)) != 0) return errno;
    id = idOf(st);
    return 0;
}

int openDirectory(const char* name, int& fd) {
    fd = openRetrying(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int lockWithoutWaiting(int fd) {
    int rc;
    do rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? errno : 0;
}

int openToWrite(const char* name, Create create, unsigned mode, bool withoutWaiting, int& fd) {
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    if (withoutWaiting) flags |= O_NONBLOCK;
    if (create == Create::kIfMissing) flags |= O_CREAT;
    if (create == Create::kOnlyNew || create == Create::kOnlyNewForAcl) flags |= O_CREAT | O_EXCL;
    fd = openRetrying(name, flags, mode);
    return fd < 0 ? errno : 0;
}

int giveOwners(int fd, unsigned owner, unsigned group) {
    return fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : errno;
}

int giveMode(int fd, unsigned mode) { return fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno; }

namespace {
const char* const kAccessAcl = "system.posix_acl_access";
}

long readAccessAcl(int fd, unsigned char* into, std::size_t room) {
    const ssize_t size = fgetxattr(fd, kAccessAcl, into, room);
    if (size < 0 && (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP)) return 0;
    return static_cast<long>(size);
}

int writeAccessAcl(int fd, const unsigned char* bytes, std::size_t size) {
    return fsetxattr(fd, kAccessAcl, bytes, size, 0) == 0 ? 0 : errno;
}

int removeAccessAcl(int fd) {
    if (fremovexattr(fd, kAccessAcl) == 0) return 0;
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

int emptyFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return 0;
    int rc;
    do rc = ftruncate(fd, 0);
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? errno : 0;
}

int syncFile(int fd) {
    int rc;
    do rc = fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    // A device or a file system that has nothing to sync.
    if (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS || errno == EROFS) return 0;
    return errno;
}

int measureFile(int fd, std::uint64_t& size) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) < 0) return errno;
    size = static_cast<std::uint64_t>(end);
    return 0;
}

int readSome(int fd, char* data, std::size_t count, std::size_t& got) {
    // One read per block: a short block is the end of the file.
    ssize_t n;
    do n = ::read(fd, data, count);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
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

int closeFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int deleteFile(const char* name) { return unlink(name) == 0 ? 0 : errno; }

int linkFile(const char* from, const char* to) { return link(from, to) == 0 ? 0 : errno; }

int linkOpenFile(int fd, const char* to) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

bool canExchangeNames() { return true; }

int exchangeNames(const char* a, const char* b) {
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int renameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    struct stat st {};
    if (lstat(to, &st) == 0) return EEXIST;
    return renameFile(from, to);
}

int renameFile(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

}  // namespace host
