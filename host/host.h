// The system calls shared by callord and the line-file layer: what each
// does, and what it gives on failure. The callers decide what a failure
// means; nothing here writes a message. Failures are errno values on every
// system (Windows' own codes are turned into them); where Windows has no
// such thing, the line says what its call does there.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// The error code of a full disk quota: EDQUOT, or a number of its own
/// where the system has no such code (Windows).
#ifdef EDQUOT
inline constexpr int kQuotaFull = EDQUOT;
#else
inline constexpr int kQuotaFull = 1295;
#endif

/// The error code of a Windows device name (CON, NUL, COM1...) given where
/// a file is to be read: a number of its own, no errno value.
inline constexpr int kDeviceName = 0x10001;

// ---- the command line -------------------------------------------------------

/// The program's arguments after its name. (Windows: read from the UTF-16
/// command line and given in UTF-8, the text every name here is taken in,
/// each argument with * or ? expanded by the C run-time library into the
/// names it matches, one that matches none kept as it is.)
std::vector<std::string> programArguments(int argc, char** argv);

/// A name as standard output (fd 1) or standard error (2) shows it: as it
/// is. (Windows: at a console, in the console's code page, a "?" for each
/// character it lacks.)
std::string shownName(int fd, const std::string& name);

// ---- files ------------------------------------------------------------------

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
/// no file opened later takes a standard stream's number; a failure leaves
/// that one closed. (Windows: files never take those numbers.)
void keepStandardStreams();

/// Opens `name` as open(2) does, again after an interrupted open; gives the
/// descriptor, or -1 with errno set.
int openRetrying(const char* name, int flags, unsigned mode = 0);

/// Makes the C library's standard streams pass every byte as it is, with no
/// line ends translated (nothing to do where they always do).
void binaryStandardStreams();

/// What tells one file from another, its permission bits, owners, size and
/// time.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inodeHigh = 0;  ///< the upper half of a 128-bit file id (Windows); 0 elsewhere
    bool known = true;            ///< false when the system gives no usable identity (Windows: a
                                  ///< file index of 0, as some network shares give; no disk file)
    unsigned mode = 0;          ///< the permission bits (07777)
    bool regular = false;       ///< a regular file, not a device or a FIFO
    bool symbolicLink = false;  ///< a symbolic link (only from lookAt without following)
    bool deviceFile = false;    ///< a character or block device (/dev/null)
    std::uint64_t size = 0;     ///< the size in bytes
    unsigned links = 1;         ///< the names (hard links) the file has
    unsigned owner = 0;
    unsigned group = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

/// True when both stand for one file: the same device and inode. False
/// when either has no usable identity: nothing can tell, and no halt or
/// refusal may rest on a guess.
inline bool sameFile(const FileId& a, const FileId& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.inodeHigh == b.inodeHigh;
}

/// Opens an existing regular file for reading without waiting on a FIFO or
/// a device, and notes in `id` what it is; gives 0, open's error code, or
/// EISDIR (with `fd` -1) for anything that is not a regular file. A name
/// that is a symbolic link is followed only when every link on the way is
/// the running account's or belongs to the owner of the file it leads to
/// (what Linux asks of links in sticky folders); else EACCES. (Windows:
/// links are followed.)
int openRegularForRead(const char* name, int& fd, FileId& id);

/// The same without noting what the file is.
inline int openRegularForRead(const char* name, int& fd) {
    FileId id;
    return openRegularForRead(name, fd, id);
}

/// The same, and for as long as it stays open no other program may write
/// the file: EBUSY when one has it open for writing already, or holds it
/// without letting it be renamed or deleted. (POSIX: openRegularForRead;
/// takeReadLease tells of writers there.)
int openRegularForReadAlone(const char* name, int& fd, FileId& id);

/// Takes a read lease on a file opened for reading: the first time another
/// process opens it for writing or truncates it, the lease is let go at
/// once (the writer waits for nothing) and readLeaseHeld turns false.
/// Gives 0, EAGAIN when another process has the file open for writing, or
/// the system's error code where no lease can be had (EACCES for another
/// owner's file, EINVAL on a file system without leases). (Windows:
/// EOPNOTSUPP, none to take.)
int takeReadLease(int fd);

/// True while the lease of takeReadLease is held: no writer came.
bool readLeaseHeld(int fd);

/// Opens any file for reading, a FIFO or a device too (its reads may wait);
/// gives 0, or the system's error code with `fd` -1 (EISDIR for a
/// directory, where the system opens none; on Windows kDeviceName for a
/// device name, which is not opened).
int openForReading(const char* name, int& fd);

/// The open file's device, inode, permission bits and kind; gives 0 or the
/// system's error code.
int identify(int fd, FileId& id);

/// What `name` stands for, after symbolic links when `followLinks`; gives 0,
/// or the system's error code (ENOENT when nothing has the name).
int lookAt(const char* name, bool followLinks, FileId& id);

/// Opens a directory for locking and syncing its entries; gives 0, or open's
/// error code with `fd` -1.
int openDirectory(const char* name, int& fd);

/// Takes an advisory lock on the open file for as long as it is open,
/// without waiting; gives 0, EWOULDBLOCK when another holds it, or the
/// system's error code. (Windows: a mutex named after the file, for every
/// session of the machine.)
int lockWithoutWaiting(int fd);

/// When opening for writing creates the file.
enum class Create {
    kNever,          ///< the file must exist
    kIfMissing,      ///< made when missing (also the target of a dangling link)
    kOnlyNew,        ///< made, and nothing may have the name yet (EEXIST)
    kOnlyNewForAcl,  ///< the same, for a file that will be given an ACL (giveKeptAccessAcl)
};

/// Opens a file for writing without emptying it, never through a symbolic
/// link (ELOOP for a name that is one; Windows: a symbolic link or junction);
/// a file it makes gets the permission bits `mode` less the umask (or as a
/// default ACL of the folder gives them; Windows: its folder's protection),
/// an existing one keeps its own.
/// `withoutWaiting` keeps a FIFO without a reader or a device from holding
/// the open (allowWaiting undoes it). Gives 0, or open's error code with
/// `fd` -1.
int openToWrite(const char* name, Create create, unsigned mode, bool withoutWaiting, int& fd);

/// Lets reads and writes of a file opened without waiting wait again; gives
/// 0 or the system's error code.
int allowWaiting(int fd);

/// Value for giveOwners that keeps the owner as it is.
inline constexpr unsigned kKeepOwner = static_cast<unsigned>(-1);

/// Gives the open file an owner and a group; gives 0 or the system's error
/// code (EPERM for an owner or group the run may not give). (Windows: 0,
/// nothing to give.)
int giveOwners(int fd, unsigned owner, unsigned group);

/// Gives the open file the permission bits `mode`; gives 0 or the system's
/// error code. (Windows: only whether it is read-only, without any write
/// bit.)
int giveMode(int fd, unsigned mode);

/// Reads the open file's access ACL whole and keeps it, in place of the one
/// kept before, for giveKeptAccessAcl; its bytes stay the system's own
/// (Windows: the security descriptor with its DACL). Gives 0, also when it
/// has none or the file system holds none (nothing kept then), or the
/// system's error code when it could not be read (nothing kept).
int keepAccessAcl(int fd);

/// True when keepAccessAcl kept an ACL.
bool accessAclKept();

/// What the owning group of the file whose ACL was kept may do, given its
/// permission bits `mode`: the mode's group bits (070), which with an ACL
/// are its mask, cut by the owning group's own entry. (Windows: the mode's
/// bits, which mean nothing there.)
unsigned keptGroupBits(unsigned mode);

/// Gives the open file the access ACL kept by keepAccessAcl; gives 0 (also
/// with none kept) or the system's error code.
int giveKeptAccessAcl(int fd);

/// Takes away the open file's access ACL (one a new file took from its
/// folder's default ACL), leaving its permission bits; gives 0, also when
/// it had none or the file system holds none, or the system's error code.
/// (Windows: 0, nothing taken: a new file keeps what its folder hands down.)
int removeAccessAcl(int fd);

/// True when the descriptor is a terminal.
bool isTerminal(int fd);

/// Empties a regular file opened for writing (anything else, a device, takes
/// writes as it is and is left alone); gives 0 or the system's error code.
int emptyFile(int fd);

/// Makes the file's bytes reach the disk; gives 0, or the system's error
/// code. A file that cannot be synced at all (a device, a directory on a
/// file system without it, any directory on Windows) counts as synced.
int syncFile(int fd);

/// The file's size, by moving to its end and back to its start; gives 0 or
/// the system's error code.
int measureFile(int fd, std::uint64_t& size);

/// Reads up to `count` bytes in one read, on after an interrupted one (fewer
/// may come before the end: a pipe, a terminal; `got` 0 is the end); gives 0
/// or the system's error code, `got` 0 then.
int readSome(int fd, char* data, std::size_t count, std::size_t& got);

/// Writes all `count` bytes, on after interrupted or partial writes; gives 0,
/// or the system's error code. `written` tells how many were stored: short
/// with 0 given when the system stores nothing.
int writeAll(int fd, const char* data, std::size_t count, std::size_t& written);

/// Closes the file; gives 0 or the system's error code.
int closeFile(int fd);

/// Deletes a file (not a directory), on Windows a read-only one too, as on
/// POSIX; gives 0 or the system's error code. (Windows, here and for links
/// and renames: a refusal because another program holds the file is tried
/// again for about 2 s, and then gives EBUSY.)
int deleteFile(const char* name);

/// Gives the file `from` the second name `to`; gives 0 or the system's
/// error code.
int linkFile(const char* from, const char* to);

/// Gives the open file itself (whatever name stands for it now) the second
/// name `to`; gives 0, or the system's error code (ENOENT where the system
/// cannot name an open file, EOPNOTSUPP on Windows).
int linkOpenFile(int fd, const char* to);

/// True where exchangeNames may work (a file system may still refuse it);
/// false where the system has no such step (Windows).
bool canExchangeNames();

/// Swaps the names `a` and `b` in one step; gives 0, or the system's error
/// code (EINVAL, ENOSYS or EOPNOTSUPP where the file system cannot: Windows,
/// FAT through FUSE).
int exchangeNames(const char* a, const char* b);

/// Gives the file `from` the name `to`, which nothing may have: gives 0,
/// EEXIST when something has it, or the system's error code. Where the
/// file system cannot refuse in the same step (FAT through FUSE), the
/// name is looked at just before a plain rename.
int renameNoReplace(const char* from, const char* to);

/// Gives the file `from` the name `to` in one step, replacing a file of
/// that name; gives 0 or the system's error code. (Windows, which replaces
/// no open file: a file this program holds open under `to` is closed first,
/// and its own close then gives 0.)
int renameFile(const char* from, const char* to);

// ---- clock --------------------------------------------------------------------

/// A day of the local calendar.
struct LocalDate {
    int year = 1900;  ///< the full year (2026)
    int month = 1;    ///< 1 to 12
    int day = 1;      ///< 1 to 31
};

/// Today's local date; false, with `date` left as it was, when the system
/// cannot tell it.
bool localToday(LocalDate& date);

/// Milliseconds of a clock that only goes forward, for timing waits.
long long monotonicMilliseconds();

/// Waits `ms` milliseconds, less when a handled signal comes.
void pauseMilliseconds(long long ms);

// ---- terminal -----------------------------------------------------------------
// The controlling terminal the console writes to. The layer's modes hide
// typed keys and leave the terminal's queues alone at a break; the answer
// modes hand each byte over at once, for reading a reply without waiting.
// A system without modes or background takes the modes as a no-op and is
// always in the foreground.

/// True when standard error is open (a closed one must stay unused: its
/// number may soon belong to a data file).
bool standardErrorOpen();

/// Opens the controlling terminal for the console (Windows: the console
/// window, CONOUT$ and CONIN$); false when there is none or it is no
/// terminal.
bool openTerminal();

/// Puts the saved modes back (as putTerminalModesBack) and closes the
/// terminal; safe to call again.
void closeTerminal();

/// True while the terminal is open.
bool terminalOpen();

/// True when the program owns the open terminal (not in the background);
/// false with no terminal open.
bool terminalInForeground();

/// Saves the terminal's modes (unless it still has the layer's own from
/// before a stop: the saved ones stay) and sets the layer's; nothing
/// changes when they cannot be read. Safe in a signal handler.
void takeTerminalModes();

/// True while the terminal has the layer's modes, to be put back.
bool terminalModesTaken();

/// Puts the saved modes back. From the background only while the terminal
/// still has the layer's modes: a shell that set its own keeps them. Safe
/// in a signal handler.
void putTerminalModesBack();

/// Sets the answer modes (`answering`) or the layer's running modes again;
/// failures are ignored. After a break gave the shell its modes back, the
/// answer modes are set only in the foreground, over the shell's modes,
/// and ending them puts the shell's back (terminalModesTaken tells whether
/// they were set); a break meanwhile leaves the shell's.
void useAnswerModes(bool answering);

/// The terminal's size in columns and lines; false when it cannot tell.
bool terminalSize(int& width, int& height);

/// Where the cursor stands, 1-based, when the system knows it without
/// asking the terminal; false when it does not (always on POSIX: the
/// terminal has to be asked; Windows' console tells it).
bool terminalCursor(int& row, int& column);

/// How many bytes wait to be read from the terminal; -1 when it cannot tell.
int terminalBytesWaiting();

/// Waits at most `ms` milliseconds for a byte from the terminal, with the
/// terminal signals held (holdTerminalSignals); false when none came. A
/// break or an ending signal arriving cuts the wait short: one that comes
/// after the caller tested the break flag (breakPending) is not missed.
bool awaitTerminalByte(long long ms);

/// Reads one byte from the terminal without waiting (in the answer modes);
/// false when none is there or the read failed.
bool readTerminalByte(char& byte);

/// Puts a key into the terminal's input as if typed again; false when the
/// system refuses.
bool pushTerminalKey(char key);

/// Discards the keys typed ahead on the terminal; failures are ignored.
void discardTypeAhead();

/// True when the terminal stops a program in the background that writes to
/// it (stty tostop); false when it cannot tell.
bool backgroundOutputStops();

/// Keeps the bytes (at most 32; longer ones keep none) that the terminal
/// gets just before a stop (Ctrl+Z) hands it to the shell, in place of
/// those kept before; with the terminal signals held (holdTerminalSignals).
/// (Windows: a console program never stops.)
void keepForAStop(std::string_view bytes);

/// Writes the bytes kept for a stop, once, in the foreground. Safe in a
/// signal handler.
void writeBeforeStop();

/// Writes console bytes to the terminal, on after interrupted or partial
/// writes; false when not all were written.
bool writeTerminal(std::string_view bytes);

// ---- signals ------------------------------------------------------------------

/// Holds back the signals that end a program (SIGINT, SIGTERM, SIGHUP,
/// SIGQUIT, SIGXFSZ; Windows: Ctrl+C, Ctrl+Break, the console window
/// closed): one that arrives waits until releaseEndingSignals.
void holdEndingSignals();

/// Lets them act again; one that arrived meanwhile acts here.
void releaseEndingSignals();

/// Makes a write to a closed pipe fail with EPIPE instead of ending the
/// program, for the rest of the run.
void ignoreBrokenPipe();

/// Makes a write past the file-size limit (ulimit -f) fail with EFBIG
/// instead of ending the program, for the rest of the run. (Windows: no
/// such limit.)
void ignoreFileSizeLimit();

/// Installs the console's handlers: the break key (Ctrl+C) sets the break
/// flag and puts the terminal's modes back at once, for the rest of the
/// run; a stop (Ctrl+Z) writes the bytes kept for it and, like the ending
/// signals, puts the modes back first; a continue takes them over again in
/// the foreground (not after a break) and is noted, as is a resize. A
/// break, stop or ending signal ignored at start stays ignored; no terminal
/// operation ever stops the program in the background. Safe to call again.
void installConsoleHandlers();

/// Puts the handlers of before installConsoleHandlers back.
void restoreConsoleHandlers();

/// True when the break key was pressed since the last call; clears it.
bool takeBreak();

/// True when the break key was pressed and not yet taken.
bool breakPending();

/// Notes a break as the break key does (the byte 03h read in raw modes).
void noteBreak();

/// True when the program was continued after a stop since the last call;
/// clears it.
bool takeContinued();

/// True when the terminal was resized since the last call; clears it.
bool takeResized();

/// Holds back the signals whose handlers use the terminal's modes, while
/// the program's own flow uses them; calls nest.
void holdTerminalSignals();

/// Lets them act again once the outermost hold ends.
void releaseTerminalSignals();

/// `bytes` of zero-filled memory, its pages all made present in one step
/// rather than a page fault each when first touched, held until the
/// program ends; nullptr when there is no memory (an address-space limit).
void* allocateZeroedPages(std::size_t bytes);

}  // namespace host
