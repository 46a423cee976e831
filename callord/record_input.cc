// The record file callord reads.
#include "callord/record_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

InputOpen openRecordFile(RecordInput& input, const char* name) {
    const int error = host::openRegularForReadAlone(name, input.fd, input.opened);
    if (error == EBUSY) return InputOpen::kHeldForWriting;
    if (error != 0) return InputOpen::kFailed;
    // Its ACL, kept for the new file; one that cannot be read is copied to none.
    input.aclUnread = host::keepAccessAcl(input.fd) != 0;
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
    if (host::lookAt(name, true, id) != 0) return other;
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

bool closeFile(RecordInput& input) { return closeDescriptor(input.fd); }
