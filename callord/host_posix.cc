// The only file of callord that touches the clock, signals and the file system.
#include "callord/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The current directory, open for the lock and for syncing its entries.
int directoryFd = -1;

int openRetrying(const char* name, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of `count` bytes; false when the system refuses or stores nothing.
bool writeAll(int fd, const char* data, std::size_t count) {
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR) return false;
    }
    return true;
}

// Clears O_NONBLOCK, set only so that the open could not wait.
bool clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Closes `fd` and marks it closed; false when the close reported a failure.
bool closeDescriptor(int& fd) {
    const int held = fd;
    fd = -1;
    return held < 0 || ::close(held) == 0;
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) sigaddset(&set, signal);
    return set;
}

// Standard output's text while it is no terminal: collected here and
// written in larger pieces, always before standard error is written and
// before the program ends.
struct HeldText {
    bool checked = false;  // whether standard output was looked at yet
    bool atTerminal = false;
    std::size_t used = 0;
    std::array<char, 4096> bytes;
};

HeldText heldText;

void writeHeld() {
    writeAll(static_cast<int>(Stream::kOut), heldText.bytes.data(), heldText.used);
    heldText.used = 0;
}

// Looks at standard output once: a terminal shows each text at once.
void checkStandardOutput() {
    heldText.checked = true;
    heldText.atTerminal = isatty(static_cast<int>(Stream::kOut)) == 1;
    if (!heldText.atTerminal) std::atexit(writeHeld);
}

}  // namespace

void keepStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is `fd` itself.
        const int null = openRetrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_year + 1900;
}

void holdStopSignals() {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void releaseStopSignals() {
    // A signal that waited ends the program here.
    writeHeld();
    const sigset_t set = stopSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

LockResult lockDirectory() {
    directoryFd = openRetrying(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) return LockResult::kNoLocks;
    int rc;
    do rc = flock(directoryFd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return LockResult::kLocked;
    return errno == EWOULDBLOCK ? LockResult::kBusy : LockResult::kNoLocks;
}

void syncDirectory() {
    if (directoryFd >= 0) fsync(directoryFd);
}

bool nameExists(const char* name) {
    struct stat info {};
    return lstat(name, &info) == 0 || errno != ENOENT;
}

bool openRecordFile(RecordInput& input, const char* name) {
    input.fd = openRetrying(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (input.fd < 0) return false;
    struct stat info {};
    if (fstat(input.fd, &info) == 0 && S_ISREG(info.st_mode) && clearNonBlocking(input.fd)) return true;
    closeDescriptor(input.fd);
    return false;
}

ReadResult readRecord(RecordInput& input, OperatorRecord& record) {
    // Most records lie whole in the piece.
    if (input.end - input.next >= kRecordSize) {
        std::memcpy(record.bytes.data(), input.piece.data() + input.next, kRecordSize);
        input.next += kRecordSize;
        return ReadResult::kRecord;
    }
    std::size_t got = 0;
    while (got < kRecordSize) {
        if (input.next == input.end) {
            const ssize_t n = ::read(input.fd, input.piece.data(), input.piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ReadResult::kError;
            if (n == 0) return ReadResult::kEnd;
            input.next = 0;
            input.end = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(kRecordSize - got, input.end - input.next);
        std::memcpy(record.bytes.data() + got, input.piece.data() + input.next, take);
        input.next += take;
        got += take;
    }
    return ReadResult::kRecord;
}

bool openListFile(BufferedOutput& out, const char* name, const RecordInput& input) {
    // Not emptied at the open: it may be the input under another name.
    out.fd = openRetrying(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (out.fd < 0) return false;
    struct stat info {};
    struct stat inputInfo {};
    const bool checked = fstat(out.fd, &info) == 0 && fstat(input.fd, &inputInfo) == 0;
    const bool isInput = checked && info.st_dev == inputInfo.st_dev && info.st_ino == inputInfo.st_ino;
    // Only then emptied; a device (/dev/full) takes writes as it is.
    const bool emptied = checked && !isInput && (!S_ISREG(info.st_mode) || ftruncate(out.fd, 0) == 0);
    if (emptied && clearNonBlocking(out.fd)) return true;
    closeDescriptor(out.fd);
    return false;
}

bool createNewFile(BufferedOutput& out, const char* name) {
    out.fd = openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    return out.fd >= 0;
}

bool writeBytes(BufferedOutput& out, std::string_view bytes) {
    bool whole = true;
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), out.piece.size() - out.used);
        std::memcpy(out.piece.data() + out.used, bytes.data(), take);
        out.used += take;
        bytes.remove_prefix(take);
        if (out.used == out.piece.size()) whole = flushBytes(out) && whole;
    }
    return whole;
}

bool flushBytes(BufferedOutput& out) {
    const bool whole = writeAll(out.fd, out.piece.data(), out.used);
    out.used = 0;
    return whole;
}

bool syncFile(const BufferedOutput& out) {
    if (fsync(out.fd) == 0) return true;
    return errno == EINVAL || errno == ENOTSUP || errno == ENOSYS || errno == EROFS;
}

bool closeFile(BufferedOutput& out) { return closeDescriptor(out.fd); }

bool closeFile(RecordInput& input) { return closeDescriptor(input.fd); }

bool deleteFile(const char* name) { return unlink(name) == 0; }

LinkResult linkFile(const char* from, const char* to) {
    if (link(from, to) == 0) return LinkResult::kLinked;
    switch (errno) {
        case EPERM:  // FAT file systems, or hard links to others' files refused
        case EOPNOTSUPP:
        case ENOSYS:
        case EMLINK: return LinkResult::kNoLinks;
        default: return LinkResult::kFailed;
    }
}

bool renameFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

void say(Stream stream, std::string_view bytes) {
    if (!heldText.checked) checkStandardOutput();
    if (stream == Stream::kErr || heldText.atTerminal) {
        writeHeld();
        writeAll(static_cast<int>(stream), bytes.data(), bytes.size());
        return;
    }
    if (heldText.used + bytes.size() > heldText.bytes.size()) writeHeld();
    if (bytes.size() > heldText.bytes.size()) {
        writeAll(static_cast<int>(stream), bytes.data(), bytes.size());
        return;
    }
    std::memcpy(heldText.bytes.data() + heldText.used, bytes.data(), bytes.size());
    heldText.used += bytes.size();
}
