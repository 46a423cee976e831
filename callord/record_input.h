// The record file callord reads: its open, what it was then and whether
// another program has written it since, the names that stand for it, and
// its records read through a buffer of one piece.
#pragma once

#include "callord/buffered_output.h"
#include "callord/record.h"
#include "host/host.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// The record file being read, through a buffer of one piece.
struct RecordInput {
    int fd = -1;
    std::size_t next = 0;  ///< the first byte of the piece not yet used
    std::size_t end = 0;   ///< the bytes in the piece
    std::array<unsigned char, kPieceSize> piece;
    host::FileId opened;     ///< the file as it was when opened
    bool leased = false;     ///< a read lease tells of another program's writes
    bool aclUnread = false;  ///< its access ACL could not be read, so none can be copied
};

/// What opening the record file gave.
enum class InputOpen {
    kOpened,
    kHeldForWriting,  ///< another program holds it open for writing (Windows)
    kFailed,          ///< it cannot be opened, or is no regular file
};

/// Opens a regular file for reading its bytes as they are, without waiting
/// on a FIFO or a device, and notes its size, time and protection (the
/// host keeps its access ACL for the new file). Where the system can
/// (Windows), no other program may write it while it is open.
InputOpen openRecordFile(RecordInput& input, const char* name);

/// Takes a read lease on the input where the system gives one (Linux), so
/// that another program's open for writing is seen; false when another
/// program has it open for writing now. Without a lease (another owner's
/// file, a network or FUSE file system) the size and time alone tell.
bool leaseInput(RecordInput& input);

/// True when the input still has the size and modification time it had
/// when it was opened, and no other program opened it for writing while
/// it was leased (false too when that cannot be told).
bool inputUnchanged(const RecordInput& input);

/// The same by the size alone: after a rename on FAT the time it reports
/// may move (its own is kept in steps of 2 s).
bool inputSizeUnchanged(const RecordInput& input);

/// True when the input is smaller now than when it was opened (another
/// program emptied or cut it).
bool inputShrunk(const RecordInput& input);

/// True when `name` stands for the input itself (after symbolic links).
bool namesInput(const char* name, const RecordInput& input);

/// True when the input held no byte when it was opened.
bool inputEmpty(const RecordInput& input);

/// The bytes the input held when it was opened.
inline std::uint64_t inputSize(const RecordInput& input) { return input.opened.size; }

/// What another name in the directory stands for, beside the input.
struct OtherFile {
    bool isInput = false;      ///< it is the input itself (same device and inode)
    bool holdsData = false;    ///< it is a regular file of at least one byte
    bool holdsRecord = false;  ///< it is a regular file of at least one whole record
};

/// Looks at what `name` stands for, following symbolic links.
OtherFile lookAtOther(const char* name, const RecordInput& input);

/// What one read of a whole record gave.
enum class ReadResult { kRecord, kEnd, kError };

/// Reads the next 196 bytes into `record`: kRecord, kEnd when fewer than
/// 196 bytes were left (a partial record is not used), kError when the
/// read failed.
ReadResult readRecord(RecordInput& input, OperatorRecord& record);

/// Closes the input; false when the close reported a failure.
bool closeFile(RecordInput& input);
