// Test-only fault injection, loaded with LD_PRELOAD into a program under
// test. It wraps the libc entry points the programs use for their data files
// and makes the Nth operation of a chosen kind fail with a chosen errno, or
// kills the process with SIGKILL just before it.
//
// Only data files count: files named by a plain name in the current
// directory (no "/"), and the descriptors and streams opened on them. The
// console (/dev/tty, the standard streams) is never touched.
//
// Controlled by the environment:
//   FAULT_OP     kind to count: open read write seek truncate rename delete
//                close sync link lock, or "any" for every kind (unset: count
//                nothing)
//   FAULT_N      the 1-based number of the operation of that kind to hit
//   FAULT_ERRNO  the errno the hit operation fails with (default EIO)
//   FAULT_SHORT  "once": the hit write stores the first half of its bytes
//                and returns that count (an interrupted write); "full": the
//                same, and every later data write fails (a disk filling up)
//   FAULT_KILL   "1": raise SIGKILL before the hit operation instead
//   FAULT_STOP   "1": raise SIGSTOP before the hit operation, which then runs
//                as usual when the process is continued
//   FAULT_NO_LINK "1": every link fails with EPERM, as on a file system
//                without hard links
//   FAULT_LOG    absolute path: one line "<kind> <file> <bytes>" appended for
//                every data-file operation, hit or not, in the order of the
//                calls (<bytes>: the count asked to read or write, else 0)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kMaxFd = 1024;
constexpr int kNameMax = 64;

// Names of the data files open under each descriptor; empty when not a data file.
char gNames[kMaxFd][kNameMax];

int gLogFd = -2;       // -2: not yet opened, -1: no log
const char* gOp = nullptr;
long gHitAt = 0;
long gSeen = 0;
bool gDiskFull = false;

void initOnce() {
    if (gLogFd != -2) return;
    gLogFd = -1;
    gOp = getenv("FAULT_OP");
    const char* n = getenv("FAULT_N");
    gHitAt = n != nullptr ? atol(n) : 0;
    const char* log = getenv("FAULT_LOG");
    if (log != nullptr && *log != '\0')
        gLogFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, log,
                                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
}

int faultErrno() {
    const char* e = getenv("FAULT_ERRNO");
    return e != nullptr ? atoi(e) : EIO;
}

bool envFlag(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && strcmp(v, "1") == 0;
}

bool isDataName(const char* path) { return path != nullptr && *path != '\0' && strchr(path, '/') == nullptr; }

bool isDataFd(int fd) { return fd >= 0 && fd < kMaxFd && gNames[fd][0] != '\0'; }

void remember(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFd) return;
    strncpy(gNames[fd], path, kNameMax - 1);
    gNames[fd][kNameMax - 1] = '\0';
}

void forget(int fd) {
    if (fd >= 0 && fd < kMaxFd) gNames[fd][0] = '\0';
}

void logLine(const char* kind, const char* name, size_t bytes) {
    if (gLogFd < 0) return;
    char line[160];
    int len = snprintf(line, sizeof line, "%s %s %zu\n", kind, name, bytes);
    if (len > 0) syscall(SYS_write, gLogFd, line, static_cast<size_t>(len));
}

// Counts one data-file operation; true when it is the one to fail. With
// FAULT_KILL the process dies here instead, before the operation.
bool hit(const char* kind, const char* name, size_t bytes = 0) {
    initOnce();
    int saved = errno;
    logLine(kind, name, bytes);
    errno = saved;
    if (gOp == nullptr || (strcmp(gOp, "any") != 0 && strcmp(gOp, kind) != 0)) return false;
    if (++gSeen != gHitAt) return false;
    if (envFlag("FAULT_KILL")) raise(SIGKILL);
    if (envFlag("FAULT_STOP")) {
        raise(SIGSTOP);
        errno = saved;
        return false;
    }
    return true;
}

bool fdHit(const char* kind, int fd, size_t bytes = 0) { return isDataFd(fd) && hit(kind, gNames[fd], bytes); }

bool streamHit(const char* kind, FILE* f, size_t bytes = 0) {
    return f != nullptr && fdHit(kind, fileno(f), bytes);
}

void failStream(FILE* f) {
    f->_flags |= _IO_ERR_SEEN;  // what ferror() reports
    errno = faultErrno();
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int openCommon(const char* sym, int dirfd, const char* path, int flags, mode_t mode) {
    bool data = isDataName(path);
    if (data && hit("open", path)) {
        errno = faultErrno();
        return -1;
    }
    int fd;
    if (strcmp(sym, "openat") == 0 || strcmp(sym, "openat64") == 0)
        fd = real<int (*)(int, const char*, int, ...)>(sym)(dirfd, path, flags, mode);
    else
        fd = real<int (*)(const char*, int, ...)>(sym)(path, flags, mode);
    if (data && dirfd == AT_FDCWD) remember(fd, path);
    return fd;
}

mode_t modeArg(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

FILE* fopenCommon(const char* sym, const char* path, const char* mode) {
    bool data = isDataName(path);
    if (data && hit("open", path)) {
        errno = faultErrno();
        return nullptr;
    }
    auto* realFopen = real<FILE* (*)(const char*, const char*)>(sym);
    FILE* f = realFopen(path, mode);
    if (data && f != nullptr) remember(fileno(f), path);
    return f;
}

off_t lseekCommon(const char* sym, int fd, off_t offset, int whence) {
    if (fdHit("seek", fd)) {
        errno = faultErrno();
        return -1;
    }
    auto* realLseek = real<off_t (*)(int, off_t, int)>(sym);
    return realLseek(fd, offset, whence);
}

int ftruncateCommon(const char* sym, int fd, off_t length) {
    if (fdHit("truncate", fd)) {
        errno = faultErrno();
        return -1;
    }
    auto* realFtruncate = real<int (*)(int, off_t)>(sym);
    return realFtruncate(fd, length);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openCommon("openat64", dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    return openCommon("open", AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return openCommon("open64", AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

ssize_t read(int fd, void* buf, size_t count) {
    static auto* const realRead = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fdHit("read", fd, count)) {
        errno = faultErrno();
        return -1;
    }
    return realRead(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
    static auto* const realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (isDataFd(fd) && gDiskFull) {
        logLine("write", gNames[fd], count);
        errno = faultErrno();
        return -1;
    }
    if (fdHit("write", fd, count)) {
        const char* shortWrite = getenv("FAULT_SHORT");
        if (shortWrite == nullptr) {
            errno = faultErrno();
            return -1;
        }
        gDiskFull = strcmp(shortWrite, "full") == 0;
        return realWrite(fd, buf, count / 2);
    }
    return realWrite(fd, buf, count);
}

off_t lseek(int fd, off_t offset, int whence) { return lseekCommon("lseek", fd, offset, whence); }

off_t lseek64(int fd, off_t offset, int whence) { return lseekCommon("lseek64", fd, offset, whence); }

int ftruncate(int fd, off_t length) { return ftruncateCommon("ftruncate", fd, length); }

int ftruncate64(int fd, off_t length) { return ftruncateCommon("ftruncate64", fd, length); }

// A failing close still releases the descriptor, as Linux's close does.
int close(int fd) {
    static auto* const realClose = real<int (*)(int)>("close");
    bool fail = fdHit("close", fd);
    forget(fd);
    int rc = realClose(fd);
    if (!fail) return rc;
    errno = faultErrno();
    return -1;
}

FILE* fopen(const char* path, const char* mode) { return fopenCommon("fopen", path, mode); }

FILE* fopen64(const char* path, const char* mode) { return fopenCommon("fopen64", path, mode); }

size_t fread(void* buf, size_t size, size_t n, FILE* f) {
    static auto* const realFread = real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
    if (streamHit("read", f, size * n)) {
        failStream(f);
        return 0;
    }
    return realFread(buf, size, n, f);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    static auto* const realFwrite = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (streamHit("write", f, size * n)) {
        failStream(f);
        return 0;
    }
    return realFwrite(buf, size, n, f);
}

int fputs(const char* s, FILE* f) {
    static auto* const realFputs = real<int (*)(const char*, FILE*)>("fputs");
    if (streamHit("write", f, strlen(s))) {
        failStream(f);
        return EOF;
    }
    return realFputs(s, f);
}

int fputc(int c, FILE* f) {
    static auto* const realFputc = real<int (*)(int, FILE*)>("fputc");
    if (streamHit("write", f, 1)) {
        failStream(f);
        return EOF;
    }
    return realFputc(c, f);
}

int putc(int c, FILE* f) { return fputc(c, f); }

int vfprintf(FILE* f, const char* format, va_list ap) {
    static auto* const realVfprintf = real<int (*)(FILE*, const char*, va_list)>("vfprintf");
    if (streamHit("write", f)) {
        failStream(f);
        return -1;
    }
    return realVfprintf(f, format, ap);
}

int fprintf(FILE* f, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int rc = vfprintf(f, format, ap);
    va_end(ap);
    return rc;
}

int fflush(FILE* f) {
    static auto* const realFflush = real<int (*)(FILE*)>("fflush");
    if (streamHit("write", f)) {
        failStream(f);
        return EOF;
    }
    return realFflush(f);
}

int fseek(FILE* f, long offset, int whence) {
    static auto* const realFseek = real<int (*)(FILE*, long, int)>("fseek");
    if (streamHit("seek", f)) {
        errno = faultErrno();
        return -1;
    }
    return realFseek(f, offset, whence);
}

// A failing fclose still closes the stream; only its result is a failure.
int fclose(FILE* f) {
    static auto* const realFclose = real<int (*)(FILE*)>("fclose");
    bool fail = streamHit("close", f);
    if (f != nullptr) forget(fileno(f));
    int rc = realFclose(f);
    if (!fail) return rc;
    errno = faultErrno();
    return EOF;
}

int rename(const char* from, const char* to) {
    static auto* const realRename = real<int (*)(const char*, const char*)>("rename");
    if (isDataName(from) && hit("rename", from)) {
        errno = faultErrno();
        return -1;
    }
    return realRename(from, to);
}

int fsync(int fd) {
    static auto* const realFsync = real<int (*)(int)>("fsync");
    if (fdHit("sync", fd)) {
        errno = faultErrno();
        return -1;
    }
    return realFsync(fd);
}

int fdatasync(int fd) {
    static auto* const realFdatasync = real<int (*)(int)>("fdatasync");
    if (fdHit("sync", fd)) {
        errno = faultErrno();
        return -1;
    }
    return realFdatasync(fd);
}

int flock(int fd, int operation) {
    static auto* const realFlock = real<int (*)(int, int)>("flock");
    if (fdHit("lock", fd)) {
        errno = faultErrno();
        return -1;
    }
    return realFlock(fd, operation);
}

int link(const char* from, const char* to) {
    static auto* const realLink = real<int (*)(const char*, const char*)>("link");
    if (isDataName(from) && hit("link", from)) {
        errno = faultErrno();
        return -1;
    }
    if (envFlag("FAULT_NO_LINK")) {
        errno = EPERM;
        return -1;
    }
    return realLink(from, to);
}

int unlink(const char* path) {
    static auto* const realUnlink = real<int (*)(const char*)>("unlink");
    if (isDataName(path) && hit("delete", path)) {
        errno = faultErrno();
        return -1;
    }
    return realUnlink(path);
}

int remove(const char* path) {
    static auto* const realRemove = real<int (*)(const char*)>("remove");
    if (isDataName(path) && hit("delete", path)) {
        errno = faultErrno();
        return -1;
    }
    return realRemove(path);
}

}  // extern "C"
