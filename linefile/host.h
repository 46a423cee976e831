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
/// Creates or empties a file for writing, mode 0666 less the umask.
int hostCreate(const std::string& name, int& fd);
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

/// What the console found at start.
struct HostConsole {
    bool terminal = false;  ///< a terminal that told where its cursor stands
    int width = 80;
    int height = 25;
    int row = 1;
    int column = 1;
};

/// Takes over the controlling terminal (its modes saved, echo off) and asks
/// it where the cursor stands, waiting briefly; without a terminal the
/// console is standard error (or nothing, when that is closed). A program
/// in the background leaves the modes alone and writes to the terminal
/// from column 1.
HostConsole hostConsoleStart();
/// Writes console bytes; failures are ignored, interrupted writes go on.
void hostConsoleWrite(std::string_view bytes);
/// Puts the terminal's modes back and lets go of it; safe to call again.
void hostConsoleEnd();

// ---- break key, signals, end -----------------------------------------------------

/// Installs the break handler (Ctrl+C) and the handlers that restore the
/// terminal before SIGTERM, SIGHUP or SIGQUIT end the program. A signal
/// ignored at start stays ignored; SIGPIPE is ignored while the program runs.
void hostInstallHandlers();
/// Puts the handlers of before `hostInstallHandlers` back.
void hostRestoreHandlers();
/// Forgets a break key pressed so far.
void hostClearBreak();
/// True when the break key was pressed since the last call; clears it.
bool hostTakeBreak();
/// Discards the keys typed ahead on the terminal.
void hostDiscardTypeAhead();
/// Ends the process with exit status 0.
[[noreturn]] void hostExit();
