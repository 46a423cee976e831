// callord's run: the state its steps share, the names of its files, its
// exit codes, and the console and output-file helpers every step uses.
#pragma once

#include "callord/host.h"
#include "callord/record.h"

#include <cstdint>
#include <string_view>

inline constexpr const char* kDataFile = "OPERNAM.DAT";
inline constexpr const char* kOldFile = "OPERNAM.OLD";
inline constexpr const char* kBadFile = "OP.BAD";
/// The new record file until it is complete and on disk.
inline constexpr const char* kNewFile = "OPERNAM.NEW";

/// The halt of an open or a create that failed.
inline constexpr const char* kCantOpen = "Can't open %s, halting program\n";

/// True where the keeper types the commands that a halt line names in a
/// Command Prompt or in PowerShell (Windows): there each del takes one file,
/// and a ren replaces no file, so a name is deleted before another takes
/// it. False where they are typed in sh.
#ifdef _WIN32
inline constexpr bool kWindowsCommands = true;
#else
inline constexpr bool kWindowsCommands = false;
#endif

/// Exit codes: a halt, a complete run (the three files closed) and a run
/// whose output was not all written.
inline constexpr int kHaltStatus = 0;
inline constexpr int kCompleteStatus = 3;
inline constexpr int kFailedStatus = 255;

/// The records read, sorted, where a run that halted after another program
/// changed its input keeps them. No run deletes it.
inline constexpr const char* kKeptFile = "OPERNAM.SRT";

/// A progress line is written for every this many records.
inline constexpr unsigned kProgressStep = 100;

/// Formats a message and writes it to a console stream as DOS text.
void tell(Stream stream, const char* text, ...);

/// One output file and whether a write to it has failed yet.
struct OutputFile {
    explicit OutputFile(const char* fileName) : name(fileName) {}

    const char* name;  ///< the name a failure report gives
    BufferedOutput file;
    bool failed = false;
};

/// The first failure of an output file is reported; the run goes on.
inline void noteFailure(OutputFile& out, bool ok) {
    if (ok || out.failed) return;
    out.failed = true;
    tell(Stream::kErr, "write to %s failed\n", out.name);
}

/// After a failed write nothing more goes to the file: it ends where it was whole.
inline void writeOut(OutputFile& out, std::string_view bytes) {
    if (!out.failed) noteFailure(out, writeBytes(out.file, bytes));
}

/// Hands the file's last bytes to the system and makes them reach the disk.
void finishOut(OutputFile& out);

/// The state of one run, handed to each step. The program keeps it, with
/// the files' buffers, in static storage until it ends, so that nothing
/// after the reading needs memory it may not get.
struct Run {
    /// The record table; entries 0 to kept - 1 hold the kept records.
    RecordBlock** table = nullptr;
    /// The records kept so far, which is also the slot of the next one.
    std::uint16_t kept = 0;
    /// The records listed in OP.BAD.
    std::int32_t rejected = 0;
    RecordInput input;
    /// OPERNAM.OLD held at least one whole record when the input was opened.
    bool oldHoldsRecord = false;
    OutputFile bad{kBadFile};
    /// Named OPERNAM.NEW until it takes the name OPERNAM.DAT.
    OutputFile sorted{kDataFile};
    /// Takes each record read after the table is full; it is never kept,
    /// so its key stays 0.
    RecordBlock spare{};
};
