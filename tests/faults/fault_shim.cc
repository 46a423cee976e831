// Test-only fault injection, loaded with LD_PRELOAD into a program under
// test. It wraps the libc entry points the programs call for their data
// files, and only those (wraps_imports.sh checks it against the programs'
// imports), and makes the Nth operation of a chosen kind fail with a chosen
// errno, or kills the process with SIGKILL just before it.
//
// Only data files count: files named by a plain name in the current
// directory (no "/"), and the descriptors opened on them. The console
// (/dev/tty, the standard streams) is never touched.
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
//   FAULT_NO_TIOCSTI "1": every TIOCSTI, which puts a key back into a
//                terminal's input, fails with EIO, as on a kernel with
//                dev.tty.legacy_tiocsti = 0 (the one hook on the terminal)
//   FAULT_LOG    absolute path: one line "<kind> <file> <bytes>" appended for
//                every data-file operation, hit or not, in the order of the
//                calls (<bytes>: the count asked to read or write, else 0)
//   FAULT_APPEND_TO, FAULT_APPEND_FROM  a data file's name and an absolute
//                path: just before the hit operation, which then runs as
//                usual, the bytes of the second are appended to the first
//                (another program writing the file during the run)
//   FAULT_WRITE_AS  with the two above, how the bytes go in: "save" as
//                most programs save, a copy of the file with the bytes added
//                written as LOGGER.TMP and renamed over it; "rewrite" in
//                place, the file emptied and the bytes written alone (a
//                program that failed after rewriting part of its file);
//                else appended
//
// Besides the kinds above, "stat" counts the lstat of a data name.

// It defines the libc calls themselves, which fortified headers would
// inline, and those of 32-bit offsets apart from those of 64-bit ones; the
// build's own -D flags stay on its command line.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/ioctl.h>  // the terminal hook

#include <cerrno>

namespace {

constexpr int kMaxFd = 1024;
constexpr int kNameMax = 64;

// Names of the data files open under each descriptor; empty when not a data file.
char gNames[kMaxFd][kNameMax];

int gLogFd = -2;  // -2: not yet opened, -1: no log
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
        gLogFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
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

// With FAULT_APPEND_TO and FAULT_APPEND_FROM: appends the bytes of the one
// to the other, through the system directly (no operation of its own), and
// gives true.
bool appendedInstead() {
    const char* to = getenv("FAULT_APPEND_TO");
    const char* from = getenv("FAULT_APPEND_FROM");
    if (to == nullptr || from == nullptr) return false;
    const char* const how = getenv("FAULT_WRITE_AS");
    const bool save = how != nullptr && strcmp(how, "save") == 0;
    const bool rewrite = how != nullptr && strcmp(how, "rewrite") == 0;
    const char* const saved = "LOGGER.TMP";
    const int in = static_cast<int>(syscall(SYS_openat, AT_FDCWD, from, O_RDONLY | O_CLOEXEC));
    const int out = static_cast<int>(
        save      ? syscall(SYS_openat, AT_FDCWD, saved, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
        : rewrite ? syscall(SYS_openat, AT_FDCWD, to, O_WRONLY | O_TRUNC | O_CLOEXEC)
                  : syscall(SYS_openat, AT_FDCWD, to, O_WRONLY | O_APPEND | O_CLOEXEC));
    char buf[4096];
    long n;
    if (save) {
        // The file as it stands, then the bytes added.
        const int old = static_cast<int>(syscall(SYS_openat, AT_FDCWD, to, O_RDONLY | O_CLOEXEC));
        while (old >= 0 && out >= 0 && (n = syscall(SYS_read, old, buf, sizeof buf)) > 0) syscall(SYS_write, out, buf, n);
        if (old >= 0) syscall(SYS_close, old);
    }
    while (in >= 0 && out >= 0 && (n = syscall(SYS_read, in, buf, sizeof buf)) > 0) syscall(SYS_write, out, buf, n);
    if (in >= 0) syscall(SYS_close, in);
    if (out >= 0) syscall(SYS_close, out);
    if (save) syscall(SYS_renameat, AT_FDCWD, saved, AT_FDCWD, to);
    return true;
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
    if (appendedInstead()) {
        errno = saved;
        return false;
    }
    return true;
}

bool fdHit(const char* kind, int fd, size_t bytes = 0) { return isDataFd(fd) && hit(kind, gNames[fd], bytes); }

bool pathHit(const char* kind, const char* path) { return isDataName(path) && hit(kind, path); }

// For a hit operation: sets the errno it fails with.
bool failing(bool hitHere) {
    if (hitHere) errno = faultErrno();
    return hitHere;
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The calls that take or give a file offset go by the name the programs
// import: the plain one where off_t has 64 bits, the 64-bit one (open64,
// lseek64, ftruncate64) on a 32-bit target, where the tree is built with
// 64-bit offsets. This file itself is built without them, so that both
// names keep their own types here.
#if defined(__OFF_T_MATCHES_OFF64_T)
#define OFFSET_CALL(name) name
#else
#define OFFSET_CALL(name) name##64
#endif
#define OFFSET_CALL_NAME(name) OFFSET_NAME_TEXT(OFFSET_CALL(name))
#define OFFSET_NAME_TEXT(name) OFFSET_NAME_QUOTED(name)
#define OFFSET_NAME_QUOTED(name) #name

// Likewise the calls whose types hold a time (struct stat; the requests of
// ioctl): the plain name where time_t has 64 bits, the time64 one on a
// 32-bit target, where the tree is built with 64-bit times.
#if __TIMESIZE == 64
#define IOCTL_CALL ioctl
#define LSTAT_CALL lstat
#else
#define IOCTL_CALL __ioctl_time64
#define LSTAT_CALL __lstat64_time64
#endif

namespace {

int openCounted(int (*realOpen)(const char*, int, ...), const char* path, int flags, va_list ap) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    if (failing(pathHit("open", path))) return -1;
    int fd = realOpen(path, flags, mode);
    if (isDataName(path)) remember(fd, path);
    return fd;
}

}  // namespace

extern "C" {

int OFFSET_CALL(open)(const char* path, int flags, ...) {
    static auto* const realOpen = real<int (*)(const char*, int, ...)>(OFFSET_CALL_NAME(open));
    va_list ap;
    va_start(ap, flags);
    const int fd = openCounted(realOpen, path, flags, ap);
    va_end(ap);
    return fd;
}

#if !defined(__OFF_T_MATCHES_OFF64_T)
// On a 32-bit target the C++ run-time linked into a program may still
// import the plain name beside the 64-bit one.
int open(const char* path, int flags, ...) {
    static auto* const realOpen = real<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    const int fd = openCounted(realOpen, path, flags, ap);
    va_end(ap);
    return fd;
}
#endif

ssize_t read(int fd, void* buf, size_t count) {
    static auto* const realRead = real<ssize_t (*)(int, void*, size_t)>("read");
    if (failing(fdHit("read", fd, count))) return -1;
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

off64_t OFFSET_CALL(lseek)(int fd, off64_t offset, int whence) {
    static auto* const realLseek = real<off64_t (*)(int, off64_t, int)>(OFFSET_CALL_NAME(lseek));
    if (failing(fdHit("seek", fd))) return -1;
    return realLseek(fd, offset, whence);
}

int OFFSET_CALL(ftruncate)(int fd, off64_t length) {
    static auto* const realFtruncate = real<int (*)(int, off64_t)>(OFFSET_CALL_NAME(ftruncate));
    if (failing(fdHit("truncate", fd))) return -1;
    return realFtruncate(fd, length);
}

int fsync(int fd) {
    static auto* const realFsync = real<int (*)(int)>("fsync");
    if (failing(fdHit("sync", fd))) return -1;
    return realFsync(fd);
}

int flock(int fd, int operation) {
    static auto* const realFlock = real<int (*)(int, int)>("flock");
    if (failing(fdHit("lock", fd))) return -1;
    return realFlock(fd, operation);
}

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

// The terminal, apart from the data files: keys put back into its input.
int IOCTL_CALL(int fd, unsigned long request, ...) {
    static auto* const realIoctl = real<int (*)(int, unsigned long, ...)>(OFFSET_NAME_TEXT(IOCTL_CALL));
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (request == TIOCSTI && envFlag("FAULT_NO_TIOCSTI")) {
        errno = EIO;
        return -1;
    }
    return realIoctl(fd, request, arg);
}

int rename(const char* from, const char* to) {
    static auto* const realRename = real<int (*)(const char*, const char*)>("rename");
    if (failing(pathHit("rename", from))) return -1;
    return realRename(from, to);
}

int link(const char* from, const char* to) {
    static auto* const realLink = real<int (*)(const char*, const char*)>("link");
    if (failing(pathHit("link", from))) return -1;
    if (envFlag("FAULT_NO_LINK")) {
        errno = EPERM;
        return -1;
    }
    return realLink(from, to);
}

// The open input linked by its /proc name counts as a link of its data file.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static auto* const realLinkat = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    const char* name = from;
    int fd = -1;
    if (sscanf(from, "/proc/self/fd/%d", &fd) == 1 && isDataFd(fd)) name = gNames[fd];
    if (failing(pathHit("link", name))) return -1;
    if (envFlag("FAULT_NO_LINK")) {
        errno = EPERM;
        return -1;
    }
    return realLinkat(fromDir, from, toDir, to, flags);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto* const realRenameat2 = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (failing(pathHit("rename", from))) return -1;
    return realRenameat2(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    static auto* const realUnlink = real<int (*)(const char*)>("unlink");
    if (failing(pathHit("delete", path))) return -1;
    return realUnlink(path);
}

int LSTAT_CALL(const char* path, struct stat* info) {
    static auto* const realLstat = real<int (*)(const char*, struct stat*)>(OFFSET_NAME_TEXT(LSTAT_CALL));
    if (failing(pathHit("stat", path))) return -1;
    return realLstat(path, info);
}

}  // extern "C"
