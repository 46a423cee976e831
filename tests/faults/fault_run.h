// Runs a built program with the fault-injection library preloaded: the Nth
// data-file operation of a kind fails with a chosen errno (or the process is
// killed there), and every data-file operation of the run is traced.
#pragma once

#include "tests/harness/program_run.h"

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace faults {

/// One data-file operation of a run, as the library saw it.
struct Operation {
    std::string kind;  ///< open read write seek truncate sync lock close rename link delete stat
    std::string file;  ///< the data file's name
    long bytes = 0;    ///< the count asked to read or write, else 0
};

/// How a hit write falls short instead of failing.
enum class Cut {
    kNone,      ///< it fails with the errno
    kOnce,      ///< it stores the first half of its bytes, later ones work
    kDiskFull,  ///< it stores the first half, every later one fails
};

/// The operation to hit; an empty kind hits nothing (a traced clean run).
struct Fault {
    std::string kind;   ///< a kind of Operation, or "any"
    long n = 0;         ///< the 1-based number among operations of that kind
    int error = EIO;    ///< the errno the hit operation fails with
    bool kill = false;  ///< SIGKILL just before the operation instead
    bool stop = false;  ///< SIGSTOP just before the operation, which then runs
    Cut cut = Cut::kNone;
    bool noLinks = false;  ///< every hard link fails, as on a FAT file system
    /// Just before the operation, which then runs, these bytes are appended
    /// to the data file `appendTo` (another program writing it).
    std::string appendTo{};
    std::string appendBytes{};
    /// How the bytes go in.
    enum class Writer {
        kAppend,   ///< appended in place
        kSave,     ///< as most programs save: a copy with them, renamed over the file
        kRewrite,  ///< in place, the file emptied first (the bytes alone are left)
    } writer = Writer::kAppend;
};

using Files = std::map<std::string, std::string>;  ///< file contents by name

struct FaultRun {
    harness::RunResult result;
    std::vector<Operation> trace;  ///< every data-file operation, in order
    Files files;                   ///< every regular file the run left
};

/// The operations traced into the file at `path`, one "kind file bytes" line each.
std::vector<Operation> readTrace(const std::string& path);

/// False in sanitizer builds, where the library is not built: a sanitizer
/// runtime must come first among the preloaded libraries.
bool shimAvailable();

/// The environment entries that preload the library into a program started
/// by the test itself and make it hit `fault` (without appended bytes).
std::vector<std::string> faultEnvironment(const Fault& fault);

/// Runs `program` in `dir` with the library and `fault`; `fakeTime`, when
/// not empty, sets the local date through libfaketime as well.
FaultRun runWithFault(const std::string& program, const std::string& dir, const Fault& fault,
                      const std::string& fakeTime = "");

/// Starts `program` in `dir` with the library and `fault`, untraced and
/// with its output discarded; harness::waitProgram waits for it.
pid_t startWithFault(const std::string& program, const std::string& dir, const Fault& fault);

/// What a keeper does the next day after an interrupted callord: runs it
/// again in `dir`; when that run halts over what the run left behind (the
/// new file, or OPERNAM.OLD as a second name of the input; checked with
/// gtest: nothing changed, one line of advice), runs the shell commands the
/// advice names and then callord again. Gives the last run's result;
/// `halted` tells whether the new file was left.
harness::RunResult rerunAsKeeper(const harness::ScratchDir& dir, bool& halted);

/// Writes each of `files` into `dir` under its name.
void writeFiles(const harness::ScratchDir& dir, const Files& files);

/// Runs `program` with the library and `fault` in a fresh scratch folder
/// holding `start`, and keeps the files the run left there.
FaultRun runOnFiles(const std::string& program, const Files& start, const Fault& fault,
                    const std::string& fakeTime = "");

/// "operation <i + 1>: <kind> <file>", naming operation `i` of a trace.
std::string describe(std::size_t i, const Operation& op);

/// How many of the first `count` operations of `trace` are of `kind` on `file`.
std::size_t countBefore(const std::vector<Operation>& trace, std::size_t count, const std::string& kind,
                        const std::string& file);

/// The bytes asked of the writes to `file` among the first `count` operations.
std::size_t bytesWritten(const std::vector<Operation>& trace, std::size_t count, const std::string& file);

/// The error number of the report "CR LF Error <n>  at pgm-ctr: <line> "
/// that ends a console text, with `at` set to where the report begins and
/// `line` to the source line it names; -1 when the text does not end with
/// such a report.
int reportedError(const std::string& console, std::size_t& at, int& line);

}  // namespace faults
