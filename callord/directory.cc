// The run's directory and the names in it.
#include "callord/directory.h"

#include "host/host.h"

#include <cerrno>
#include <cstring>

namespace {

// The current directory, open for the lock and for syncing its entries.
int directoryFd = -1;

}  // namespace

LockResult lockDirectory(int& openError) {
    openError = host::openDirectory(".", directoryFd);
    if (openError != 0) return LockResult::kNoDirectory;
    const int error = host::lockWithoutWaiting(directoryFd);
    if (error == 0) return LockResult::kLocked;
    return error == EWOULDBLOCK ? LockResult::kBusy : LockResult::kNoLocks;
}

bool syncDirectory() { return directoryFd < 0 || host::syncFile(directoryFd) == 0; }

Presence findName(const char* name) {
    host::FileId id;
    const int error = host::lookAt(name, false, id);
    if (error == 0) return Presence::kPresent;
    return error == ENOENT ? Presence::kMissing : Presence::kUnknown;
}

bool nameExists(const char* name) { return findName(name) != Presence::kMissing; }

bool isSymbolicLink(const char* name) {
    host::FileId id;
    return host::lookAt(name, false, id) == 0 && id.symbolicLink;
}

bool sameFile(const char* a, const char* b) {
    host::FileId first;
    host::FileId second;
    return host::lookAt(a, true, first) == 0 && host::lookAt(b, true, second) == 0 && host::sameFile(first, second);
}

namespace {

// The error of the last step that failed: EBUSY when another program's
// hold refused it.
int lastError = 0;

// Notes a failed step's error.
int noted(int error) {
    if (error != 0) lastError = error;
    return error;
}

LinkResult linkResult(int error) {
    switch (error) {
        case 0: return LinkResult::kLinked;
        case EPERM:  // FAT file systems, or hard links to others' files refused
        case EOPNOTSUPP:
        case ENOSYS:
        case EMLINK: return LinkResult::kNoLinks;
        default: return LinkResult::kFailed;
    }
}

}  // namespace

bool deleteFile(const char* name) { return noted(host::deleteFile(name)) == 0; }

bool refusedAsHeld() { return lastError == EBUSY; }

int lastFailure() { return lastError; }

const char* failureText(int error) { return std::strerror(error); }

LinkResult linkFile(const char* from, const char* to) { return linkResult(noted(host::linkFile(from, to))); }

LinkResult linkInput(const RecordInput& input, const char* name, const char* to) {
    const int error = host::linkOpenFile(input.fd, to);
    // No /proc, or a file system that links no open file (FAT through FUSE):
    // the name, checked afterwards.
    if (error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == ENOSYS) return linkFile(name, to);
    return linkResult(noted(error));
}

SwapResult swapNames(const char* a, const char* b) {
    const int error = noted(host::exchangeNames(a, b));
    if (error == 0) return SwapResult::kSwapped;
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ? SwapResult::kCannot
                                                                                         : SwapResult::kFailed;
}

bool namesMaySwap() { return host::canExchangeNames(); }

bool renameFile(const char* from, const char* to) { return noted(host::renameFile(from, to)) == 0; }

FreeRename renameToFreeName(const char* from, const char* to) {
    const int error = noted(host::renameNoReplace(from, to));
    if (error == 0) return FreeRename::kRenamed;
    return error == EEXIST ? FreeRename::kTaken : FreeRename::kFailed;
}
