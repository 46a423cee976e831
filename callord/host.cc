// callord's rules for its files, streams and signals, on the host library.
#include "callord/host.h"

#include "host/host.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The current directory, open for the lock and for syncing its entries.
int directoryFd = -1;

// The extended attribute that holds a file's access ACL, and the input's,
// taken whole when it is opened, in room for the largest one the system
// stores: its size, 0 when it has none, -1 when it could not be read.
std::array<unsigned char, 64 * 1024> aclBytes;
long aclSize = 0;
// In the attribute: a 4-byte version, then 8-byte entries of a 2-byte tag,
// 2-byte permissions and a 4-byte id, little-endian; the owning group's tag.
// (Windows hands a security descriptor instead, which inputGroupBits reads
// to no effect: there a new file's mode is ignored, and only write bits
// count.)
constexpr long kAclHeader = 4;
constexpr long kAclEntry = 8;
constexpr unsigned kAclOwningGroup = 0x04;

// Permission bits: the group's, the others', the owner's write.
constexpr unsigned kGroupBits = 070;
constexpr unsigned kOtherBits = 07;
constexpr unsigned kOwnerWrite = 0200;

void readAcl(int fd) { aclSize = host::readAccessAcl(fd, aclBytes.data(), aclBytes.size()); }

// What the input's group may do. With an ACL the mode's group bits are its
// mask, which other entries share: the owning group's own entry counts too.
unsigned inputGroupBits(const RecordInput& input) {
    unsigned bits = input.opened.mode & kGroupBits;
    for (long at = kAclHeader; at + kAclEntry <= aclSize; at += kAclEntry) {
        const unsigned tag = aclBytes[at] | aclBytes[at + 1] << 8;
        if (tag == kAclOwningGroup) bits &= static_cast<unsigned>((aclBytes[at + 2] & 07) << 3);
    }
    return bits;
}

// A file system that cannot hold modes, owners or ACLs (FAT), or an owner
// the run may not give: the file keeps what it has.
bool cannotHold(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

// Writes all of `count` bytes; false when the system refuses or stores nothing.
bool writeAll(int fd, const char* data, std::size_t count) {
    std::size_t written = 0;
    return host::writeAll(fd, data, count, written) == 0 && written == count;
}

// Closes `fd` and marks it closed; false when the close reported a failure.
bool closeDescriptor(int& fd) {
    const int held = fd;
    fd = -1;
    return held < 0 || host::closeFile(held) == 0;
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
    heldText.atTerminal = host::isTerminal(static_cast<int>(Stream::kOut));
    if (!heldText.atTerminal) std::atexit(writeHeld);
}

}  // namespace

int currentYear() {
    host::LocalDate today;
    return host::localToday(today) ? today.year : 0;
}

void holdStopSignals() { host::holdEndingSignals(); }

void releaseStopSignals() {
    // A signal that waited ends the program here.
    writeHeld();
    host::releaseEndingSignals();
}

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

InputOpen openRecordFile(RecordInput& input, const char* name) {
    const int error = host::openRegularForReadAlone(name, input.fd, input.opened);
    if (error == EBUSY) return InputOpen::kHeldForWriting;
    if (error != 0) return InputOpen::kFailed;
    readAcl(input.fd);
    return InputOpen::kOpened;
}

bool leaseInput(RecordInput& input) {
    const int error = host::takeReadLease(input.fd);
    input.leased = error == 0;
    return error != EAGAIN;
}

bool inputUnchanged(const RecordInput& input) {
    host::FileId now;
    const host::FileId& then = input.opened;
    return host::identify(input.fd, now) == 0 && now.size == then.size && now.modifiedSeconds == then.modifiedSeconds &&
           now.modifiedNanoseconds == then.modifiedNanoseconds && (!input.leased || host::readLeaseHeld(input.fd));
}

bool inputSizeUnchanged(const RecordInput& input) {
    host::FileId now;
    return host::identify(input.fd, now) == 0 && now.size == input.opened.size &&
           (!input.leased || host::readLeaseHeld(input.fd));
}

bool inputShrunk(const RecordInput& input) {
    host::FileId now;
    return host::identify(input.fd, now) == 0 && now.size < input.opened.size;
}

bool namesInput(const char* name, const RecordInput& input) {
    host::FileId id;
    if (host::lookAt(name, true, id) != 0) return false;
    if (id.known && input.opened.known) return host::sameFile(id, input.opened);
    // A volume whose file ids tell nothing (some network shares): the file
    // of that name is the input when its size and time are the input's.
    const host::FileId& opened = input.opened;
    return id.regular && id.size == opened.size && id.modifiedSeconds == opened.modifiedSeconds &&
           id.modifiedNanoseconds == opened.modifiedNanoseconds;
}

bool inputEmpty(const RecordInput& input) { return input.opened.size == 0; }

OtherFile lookAtOther(const char* name, const RecordInput& input) {
    OtherFile other;
    host::FileId id;
    if (const int error = host::lookAt(name, true, id); error != 0) {
        // A name that cannot be followed (a dangling link, a fault) still stands.
        other.exists = error != ENOENT || isSymbolicLink(name);
        return other;
    }
    other.exists = true;
    other.isInput = host::sameFile(id, input.opened);
    other.holdsData = id.regular && id.size > 0;
    other.holdsRecord = id.regular && id.size >= kRecordSize;
    return other;
}

namespace {

// A record that runs past the piece, read on from the next pieces. Apart
// from readRecord so that the call to the system leaves its common path as
// short as it was.
[[gnu::noinline]] ReadResult readAcrossPieces(RecordInput& input, OperatorRecord& record) {
    std::size_t got = 0;
    while (got < kRecordSize) {
        if (input.next == input.end) {
            std::size_t n = 0;
            if (host::readSome(input.fd, reinterpret_cast<char*>(input.piece.data()), input.piece.size(), n) != 0)
                return ReadResult::kError;
            if (n == 0) return ReadResult::kEnd;
            input.next = 0;
            input.end = n;
        }
        const std::size_t take = std::min(kRecordSize - got, input.end - input.next);
        std::memcpy(record.bytes.data() + got, input.piece.data() + input.next, take);
        input.next += take;
        got += take;
    }
    return ReadResult::kRecord;
}

}  // namespace

ReadResult readRecord(RecordInput& input, OperatorRecord& record) {
    // Most records lie whole in the piece.
    if (input.end - input.next >= kRecordSize) {
        std::memcpy(record.bytes.data(), input.piece.data() + input.next, kRecordSize);
        input.next += kRecordSize;
        return ReadResult::kRecord;
    }
    return readAcrossPieces(input, record);
}

namespace {

// The permissions a file made from `input` is created with: none that the
// input lacks, but the owner's write, so that it can be written.
unsigned creationMode(const RecordInput& input, unsigned allowed) {
    return (((input.opened.mode & ~kGroupBits) | inputGroupBits(input)) & allowed) | kOwnerWrite;
}

// Gives `fd` the input's owner (where the run may) and group. A group the
// run cannot give (it is no member) leaves the file's own group no more
// than others have: `mode` is cut to that. False on any other failure.
bool takeOwners(int fd, const RecordInput& input, unsigned& mode) {
    const host::FileId& like = input.opened;
    int error = host::giveOwners(fd, like.owner, like.group);
    if (error == 0) return true;
    if (!cannotHold(error)) return false;
    error = host::giveOwners(fd, host::kKeepOwner, like.group);
    if (error == 0) return true;
    if (!cannotHold(error)) return false;
    if (error == EPERM) mode = (mode & ~kGroupBits) | (mode & kGroupBits & ((mode & kOtherBits) << 3));
    return true;
}

bool takeMode(int fd, unsigned mode) {
    const int error = host::giveMode(fd, mode);
    return error == 0 || cannotHold(error);
}

// Copies the input's access ACL whole when `copy`; otherwise, or when the
// input has none, the new file keeps none: one it took from the folder's
// default ACL goes. A file system without ACLs has nothing to change.
bool takeAcl(int fd, bool copy) {
    if (copy && aclSize < 0) return false;
    const int error = copy && aclSize > 0 ? host::writeAccessAcl(fd, aclBytes.data(), static_cast<std::size_t>(aclSize))
                                          : host::removeAccessAcl(fd);
    return error == 0 || cannotHold(error);
}

}  // namespace

bool openListFile(BufferedOutput& out, const char* name, const RecordInput& input) {
    // Not emptied at the open: it may be the input under another name. A
    // symbolic link is never opened.
    using host::Create;
    int error = host::openToWrite(name, Create::kOnlyNew, creationMode(input, 0666), true, out.fd);
    const bool created = error == 0;
    if (error == EEXIST) error = host::openToWrite(name, Create::kNever, 0, true, out.fd);
    if (error != 0) return false;
    host::FileId info;
    const bool checked = host::identify(out.fd, info) == 0;
    // A file with a second name may be another's file the list would overwrite.
    const bool shared = checked && (host::sameFile(info, input.opened) || (info.regular && info.links > 1));
    unsigned mode = info.mode;
    // A new list carries no ACL: one from the folder's default would open it
    // to accounts the input is closed to.
    const bool owned = !created || (takeOwners(out.fd, input, mode) && takeAcl(out.fd, false) &&
                                    (mode == info.mode || takeMode(out.fd, mode)));
    // Only then emptied; a device (/dev/full) takes writes as it is.
    const bool emptied = checked && !shared && owned && (!info.regular || host::emptyFile(out.fd) == 0);
    if (emptied && host::allowWaiting(out.fd) == 0) return true;
    closeDescriptor(out.fd);
    return false;
}

bool createNewFile(BufferedOutput& out, const char* name, const RecordInput& input) {
    if (host::openToWrite(name, host::Create::kOnlyNewForAcl, creationMode(input, 0777), false, out.fd) != 0)
        return false;
    // The owner first: a change of owner clears the set-ID bits. The mode
    // last, over the ACL, since the ACL's mask sets the group's bits. A mode
    // cut for a group the run cannot give takes no ACL.
    const unsigned inputMode = input.opened.mode;
    unsigned mode = inputMode;
    if (takeOwners(out.fd, input, mode) && takeAcl(out.fd, mode == inputMode) && takeMode(out.fd, mode)) return true;
    closeDescriptor(out.fd);
    host::deleteFile(name);
    return false;
}

bool writeBytes(BufferedOutput& out, std::string_view bytes) {
    // Most pieces fit in the room left.
    if (bytes.size() < out.piece.size() - out.used) {
        std::memcpy(out.piece.data() + out.used, bytes.data(), bytes.size());
        out.used += bytes.size();
        return true;
    }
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

bool syncFile(const BufferedOutput& out) { return host::syncFile(out.fd) == 0; }

bool closeFile(BufferedOutput& out) { return closeDescriptor(out.fd); }

bool closeFile(RecordInput& input) { return closeDescriptor(input.fd); }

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

void writeStream(Stream stream, std::string_view bytes) {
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
