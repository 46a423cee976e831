// callord_floor BADBYTES KEPT: makes only the system calls of a complete
// callord run, in its order, with no screening, dating or sorting: the
// directory opened and locked, OPERNAM.DAT opened, leased and read whole in
// 64 KiB pieces, OP.BAD created with the input's owner and without an
// access list of the folder's, written with BADBYTES bytes, synced and
// closed, OPERNAM.OLD made a second name of the
// open input, OPERNAM.NEW created with its owner and mode and written with
// the first KEPT records as they were read, synced and closed, the
// directory synced, the two names swapped and the input's new name removed,
// the directory synced again; between the steps the looks at the names and
// the lease that callord takes. Its time is what callord's file work alone
// costs; the bench checks under strace that its calls are callord's, one
// for one.
#include "callord/callord.h"
#include "callord/run.h"

#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kPiece = 64 * 1024;

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

void writePieces(int fd, const char* bytes, std::size_t count) {
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        if (write(fd, bytes + at, n) != static_cast<ssize_t>(n)) fail("write");
    }
}

// Opens a new file as callord does: created anew, not yet there; then the
// non-blocking mode turned off again when asked.
int createAnew(const char* name, int extra) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | extra, 0644);
    if (fd < 0) fail(name);
    return fd;
}

void dropNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail("fcntl");
}

void say(const char* text) {
    if (write(STDOUT_FILENO, text, std::strlen(text)) < 0) fail("write");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: callord_floor BADBYTES KEPT\n");
        return 2;
    }
    const std::size_t badBytes = std::strtoul(argv[1], nullptr, 10);
    const std::size_t keptBytes = std::strtoul(argv[2], nullptr, 10) * kRecordSize;

    const int dir = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (dir < 0 || flock(dir, LOCK_EX | LOCK_NB) != 0) fail("lock");
    struct stat st{};
    if (fstatat(AT_FDCWD, kNewFile, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) fail(kNewFile);

    const int in = open(kDataFile, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat input{};
    if (in < 0 || fstat(in, &input) != 0) fail(kDataFile);
    dropNonBlocking(in);
    static char acl[64 * 1024];
    fgetxattr(in, "system.posix_acl_access", acl, sizeof acl);
    if (stat(kOldFile, &st) == 0 || lstat(kOldFile, &st) == 0) fail(kOldFile);
    // The read lease that tells of another program opening the input to write.
    struct sigaction onBreak{};
    onBreak.sa_handler = [](int) {};
    sigemptyset(&onBreak.sa_mask);
    onBreak.sa_flags = SA_RESTART;
    if (sigaction(SIGRTMIN, &onBreak, nullptr) != 0 || fcntl(in, F_SETSIG, SIGRTMIN) != 0 ||
        fcntl(in, F_SETLEASE, F_RDLCK) != 0)
        fail("lease");
    // The input as it was opened, its lease still held.
    auto unchanged = [&] {
        if (fstat(in, &st) != 0 || fcntl(in, F_GETLEASE) != F_RDLCK) fail(kDataFile);
    };

    const int bad = createAnew(kBadFile, O_NONBLOCK);
    // Its owners, and no access list of the folder's default.
    if (fstat(bad, &st) != 0 || fchown(bad, input.st_uid, input.st_gid) != 0) fail(kBadFile);
    fremovexattr(bad, "system.posix_acl_access");
    if (fstat(bad, &st) != 0 || ftruncate(bad, 0) != 0) fail(kBadFile);
    dropNonBlocking(bad);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    // The records, read whole before anything is written, into memory that
    // nothing fills first.
    const std::unique_ptr<char[]> records(new char[static_cast<std::size_t>(input.st_size) + kPiece]);
    std::size_t got = 0;
    for (ssize_t n; (n = read(in, records.get() + got, kPiece)) != 0; got += static_cast<std::size_t>(n))
        if (n < 0) fail("read");
    if (keptBytes > got) fail("KEPT");

    const std::vector<char> lines(badBytes, ' ');
    writePieces(bad, lines.data(), lines.size());
    if (fsync(bad) != 0 || close(bad) != 0) fail(kBadFile);
    say("records read\nsorting...\n");

    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ}) sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    if (stat(kDataFile, &st) != 0) fail(kDataFile);
    unchanged();
    unlink(kOldFile);
    // OPERNAM.OLD a second name of the open input.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", in);
    if (linkat(AT_FDCWD, self, AT_FDCWD, kOldFile, AT_SYMLINK_FOLLOW) != 0) fail("link");
    if (stat(kDataFile, &st) != 0 || stat(kOldFile, &st) != 0) fail(kOldFile);
    unchanged();
    const int out = createAnew(kNewFile, 0);
    if (fchown(out, input.st_uid, input.st_gid) != 0) fail(kNewFile);
    fremovexattr(out, "system.posix_acl_access");
    if (fchmod(out, input.st_mode & 07777) != 0) fail(kNewFile);
    writePieces(out, records.get(), keptBytes);
    if (fsync(out) != 0 || close(out) != 0) fail(kNewFile);
    if (stat(kDataFile, &st) != 0 || stat(kOldFile, &st) != 0) fail(kOldFile);
    unchanged();
    if (fsync(dir) != 0) fail("fsync");
    // The new file and the input swap names; the input's new name goes.
    if (renameat2(AT_FDCWD, kNewFile, AT_FDCWD, kDataFile, RENAME_EXCHANGE) != 0) fail("rename");
    if (stat(kNewFile, &st) != 0) fail(kNewFile);
    unchanged();
    if (unlink(kNewFile) != 0 || fsync(dir) != 0) fail("fsync");
    close(in);
    say("records written\n");
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    return kCompleteStatus;
}
