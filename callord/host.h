// callord's contact with the host: the clock, signals, the run's lock, the
// files and the two streams. Nothing here allocates memory, and every text
// handed in is written as the bytes it is.
#pragma once

#include "callord/record.h"
#include "host/host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// Bytes handed to the system at once, for reading and for writing.
inline constexpr std::size_t kPieceSize = 64 * 1024;

/// The calendar year of the machine's local date.
int currentYear();

/// Holds back SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ while the record
/// files change: one that arrives waits until releaseStopSignals, so the
/// change is finished or undone first. A signal ignored at start stays so.
void holdStopSignals();

/// Lets the held signals act again; one that arrived meanwhile ends the
/// program here, as it asks, after the console text held back is written.
void releaseStopSignals();

/// What taking the run's lock gave.
enum class LockResult {
    kLocked,       ///< this run holds it until the program ends
    kBusy,         ///< another run holds it
    kNoLocks,      ///< the directory cannot be locked (no lock is held); it can be synced
    kNoDirectory,  ///< the directory cannot be opened (no read permission, say): no lock, no sync
};

/// Opens the current directory and takes an advisory lock on it for the
/// rest of the run (it leaves no file behind), without waiting for it.
/// Linux has no way to open a directory with search permission alone that
/// flock and fsync accept (they refuse an O_PATH descriptor), so a
/// directory without read permission gives kNoDirectory; `openError` is
/// then the open's error code (EACCES there), else 0.
LockResult lockDirectory(int& openError);

/// A failure's error code in words for a console line, the system's own
/// text ("Too many open files").
const char* failureText(int error);

/// Hands the current directory's entries (the last renames) to the disk;
/// false when that failed. A file system that cannot sync a directory
/// (EINVAL, ENOTSUP, EROFS and the like) counts as synced.
bool syncDirectory();

/// What looking for a name gave.
enum class Presence {
    kMissing,  ///< nothing has the name
    kPresent,  ///< something has it (a file, a directory, a link)
    kUnknown,  ///< the look failed (a disk fault, no search permission)
};

/// Looks for a name without following a symbolic link.
Presence findName(const char* name);

/// True when anything at all has that name, or the look failed.
bool nameExists(const char* name);

/// True when the name is a symbolic link.
bool isSymbolicLink(const char* name);

/// True when both names stand for one file (after links), by device and inode.
bool sameFile(const char* a, const char* b);

/// The record file being read, through a buffer of one piece.
struct RecordInput {
    int fd = -1;
    std::size_t next = 0;  ///< the first byte of the piece not yet used
    std::size_t end = 0;   ///< the bytes in the piece
    std::array<unsigned char, kPieceSize> piece;
    host::FileId opened;  ///< the file as it was when opened
    bool leased = false;  ///< a read lease tells of another program's writes
};

/// What opening the record file gave.
enum class InputOpen {
    kOpened,
    kHeldForWriting,  ///< another program holds it open for writing (Windows)
    kFailed,          ///< it cannot be opened, or is no regular file
};

/// Opens a regular file for reading its bytes as they are, without waiting
/// on a FIFO or a device, and notes its size, time and protection. Where
/// the system can (Windows), no other program may write it while it is
/// open.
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
    bool exists = false;       ///< the name stands for something (after links)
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

/// A file being written, through a buffer of one piece.
struct BufferedOutput {
    int fd = -1;
    std::size_t used = 0;
    std::array<char, kPieceSize> piece;
};

/// Opens a file for writing and empties it; false when it cannot, when the
/// name is a symbolic link, or when the file has a second name (a hard
/// link: `input` itself under another name, perhaps OPERNAM.OLD, or another
/// file), which is then left untouched. Never waits on a FIFO without a
/// reader. A missing file is created with no permission that `input` lacks
/// but the owner's write (less the umask, or as the folder's default ACL
/// gives them), without an ACL, and given the input's group and, where the
/// run may (as root), its owner; an existing one keeps its own.
bool openListFile(BufferedOutput& out, const char* name, const RecordInput& input);

/// Creates a file that must not exist yet and gives it the protection of
/// `input` before any byte is written: its mode bits, group, owner (where
/// the run may) and access ACL, or no ACL where the input has none (not
/// the one of the folder's default ACL). A file system that cannot hold them (FAT)
/// keeps what it has. False, with nothing left under the name, when the
/// file cannot be created or protected, or something already has the name.
bool createNewFile(BufferedOutput& out, const char* name, const RecordInput& input);

/// Adds `bytes`, handing each full piece to the system; false when a piece
/// could not be written whole (that piece is then dropped).
bool writeBytes(BufferedOutput& out, std::string_view bytes);

/// Hands the buffered bytes to the system; false when that failed.
bool flushBytes(BufferedOutput& out);

/// Makes the file's bytes reach the disk; false when that failed. A file
/// that cannot be synced at all (a device) counts as synced.
bool syncFile(const BufferedOutput& out);

/// Closes the file; false when the close reported a failure.
bool closeFile(BufferedOutput& out);
bool closeFile(RecordInput& input);

/// Deletes a file (not a directory); false when it could not.
bool deleteFile(const char* name);

/// True when the last delete, link or rename that failed was refused
/// because another program holds the file (Windows, after 2 s of tries).
bool refusedAsHeld();

/// The error code of the last delete, link or rename that failed (ENOENT
/// when nothing had the name), for the line that names it.
int lastFailure();

/// What making a second name for a file gave.
enum class LinkResult {
    kLinked,   ///< `to` now names the same file as `from`
    kNoLinks,  ///< the file system has no hard links for it; nothing changed
    kFailed,   ///< another failure (`to` exists, a disk fault); nothing changed
};

/// Gives the file `from` the second name `to`.
LinkResult linkFile(const char* from, const char* to);

/// Gives the open input itself the second name `to`, whatever `name`
/// stands for by now; where the system cannot name an open file, links
/// `name`, which the caller then checks.
LinkResult linkInput(const RecordInput& input, const char* name, const char* to);

/// What swapping two names gave.
enum class SwapResult {
    kSwapped,  ///< each name stands for what the other did
    kCannot,   ///< the system or file system has no such step; nothing changed
    kFailed,   ///< another failure; nothing changed
};

/// Swaps the names `a` and `b` in one step.
SwapResult swapNames(const char* a, const char* b);

/// False where the system swaps no names (Windows): a second name of the
/// input would then only have to go again before the replace.
bool namesMaySwap();

/// What giving a file a name nothing may have gave.
enum class FreeRename { kRenamed, kTaken, kFailed };

/// Gives the file `from` the name `to` unless something has it (kTaken:
/// nothing changed).
FreeRename renameToFreeName(const char* from, const char* to);

/// Gives the file `from` the name `to` in one step, replacing a file of
/// that name; false when it could not.
bool renameFile(const char* from, const char* to);

/// The two console streams.
enum class Stream { kOut = 1, kErr = 2 };

/// Writes `bytes` to standard output or standard error; a failure is
/// ignored. At a terminal each text is written at once, so a progress line
/// ending in a lone CR shows as it happens. Standard output that is no
/// terminal collects its texts and writes them in larger pieces: when its
/// room is full, before anything goes to standard error, and when the
/// program ends (at exit, or before held signals are let go), so that the
/// two streams keep their order.
void writeStream(Stream stream, std::string_view bytes);
