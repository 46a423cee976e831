// The host side of the layer: files, the terminal, signals and process end
// on a POSIX system. Failures come back as the system's error code (an
// errno value, 0 for success); the layer turns them into error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- files ------------------------------------------------------------------

/// Opens an existing regular file for reading, without waiting on a FIFO or
/// a device; anything that is not a regular file (a directory, a FIFO, a
/// device) is refused as a directory is (EISDIR).
int hostOpenForRead(const std::string& name, int& fd);
/// What tells one file from another, and its permission bits.
struct HostFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;     ///< the permission bits (07777)
    bool regular = false;  ///< a regular file, not a device or a FIFO
};
/// The open file's device, inode, permission bits and kind.
int hostIdentify(int fd, HostFileId& id);
/// Opens a file for writing without emptying it, creating it when missing
/// with the permission bits `mode` less the umask; an existing file keeps
/// its own.
int hostOpenForWrite(const std::string& name, unsigned mode, int& fd);
/// Empties a regular file opened for writing; anything else (a device)
/// takes writes as it is and is left alone.
int hostEmpty(int fd);
/// Makes the file's bytes reach the disk. A file that cannot be synced at
/// all (a device, a file system without it) counts as synced.
int hostSync(int fd);
/// The file's size, by moving to its end and back to its start.
int hostMeasure(int fd, std::uint64_t& size);
/// Reads up to `count` bytes, fewer only at the end of the file.
int hostRead(int fd, char* data, std::size_t count, std::size_t& got);
/// Writes all `count` bytes unless the system refuses or stores nothing;
/// `written` tells how many it stored. Interrupted writes go on.
int hostWrite(int fd, const char* data, std::size_t count, std::size_t& written);
/// Cuts an output file at its current position (failures ignored).
void hostCutHere(int fd);
/// Closes the file; failures are ignored.
void hostClose(int fd);

// ---- console ------------------------------------------------------------------

/// The console as the host finds it.
struct HostConsole {
    bool atTerminal = false;  ///< console bytes go to a terminal
    bool placed = false;      ///< the terminal told where its cursor stands:
                              ///< text is placed there with escape sequences
    int width = 80;
    int height = 25;
    int row = 1;
    int column = 1;
};

/// How long the layer waits for the terminal to tell where its cursor
/// stands; a terminal silent that long gets a plain stream.
constexpr int kCursorAnswerWaitMs = 3000;

/// Takes over the controlling terminal (its modes saved, echo off) and asks
/// it where the cursor stands, waiting at most `kCursorAnswerWaitMs`. Keys
/// typed before the answer are put back for the shell; a break during the
/// wait (Ctrl+C, or the byte 03h) ends it at once and is kept for
/// `checkBreak`. With TERM unset
/// or "dumb" the terminal is not asked and gets a plain stream. Without a
/// terminal the console is standard error (or nothing, when that is
/// closed). A program in the background leaves the modes alone and writes
/// a plain stream from column 1.
HostConsole hostConsoleStart();

/// What happened to the console since the last look.
struct HostConsoleChange {
    enum Kind {
        kNone,
        kResized,   ///< a new size; `console.placed` when the cursor was asked anew
        kTakenAnew  ///< continued after a stop, in the fore- or background
    };
    Kind kind = kNone;
    HostConsole console;
};

/// Looks for a resize or a continue since the last call. After one in the
/// foreground the cursor is asked anew; in the background the console is a
/// plain stream from column 1 (echo is put off again at once by the
/// continue itself, not here).
HostConsoleChange hostConsoleChanged();

/// Writes console bytes; failures are ignored, interrupted writes go on. In
/// the background nothing is written to a terminal set to stop background
/// output (stty tostop): the program never stops for it.
void hostConsoleWrite(std::string_view bytes);
/// Before the end, in the foreground: takes the answers that came after
/// the wait out of the terminal's input, the keys around them put back as
/// typed keys. Gives how many typed keys the system refused to put back
/// during the run.
int hostConsoleSettleInput();
/// Puts the shell's modes back and lets go of the terminal; safe to call
/// again. From the background only while the terminal still has the
/// layer's modes: a shell that took it back keeps its own.
void hostConsoleEnd();

// ---- break key, signals, end -----------------------------------------------------

/// Installs the break handler (Ctrl+C), the handlers that restore the
/// terminal before SIGTERM, SIGHUP or SIGQUIT end the program or SIGTSTP
/// (Ctrl+Z) stops it (from the background too, when a parent that stopped
/// or died first let the shell take the terminal back), and those that
/// follow a continue (SIGCONT) and a resize (SIGWINCH); after a break, the
/// shell gets its modes back as soon as the program is in the background.
/// A break, stop or ending signal ignored at start stays
/// ignored; SIGPIPE is ignored while the program runs, and SIGTTOU and
/// SIGTTIN are held back, so no terminal operation ever stops the program.
void hostInstallHandlers();
/// Puts the handlers of before `hostInstallHandlers` back.
void hostRestoreHandlers();
/// Forgets a break key pressed so far.
void hostClearBreak();
/// True when the break key was pressed since the last call; clears it.
bool hostTakeBreak();
/// Discards the keys typed ahead on the terminal (in the foreground only:
/// in the background they are the shell's).
void hostDiscardTypeAhead();
/// Ends the process with exit status 0.
[[noreturn]] void hostExit();
