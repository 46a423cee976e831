// Whole-program test harness: a scratch directory of real files, a built
// program run in it with no terminal, and the bytes it left behind.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace harness {

/// A fresh directory under the system's temporary folder, with a blank in
/// its name, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    /// Makes `name` a node of the device `device` ("/dev/full"): the device
    /// under a name of the folder's own, not a link to it. False where the
    /// account may make no device nodes (not root).
    bool makeDevice(const std::string& name, const std::string& device) const;
    /// The names of the entries in the directory, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

struct RunResult {
    int status = -1;  ///< exit status, or 128 + signal number
    std::string out;  ///< bytes written to standard output
    std::string err;  ///< bytes written to standard error
};

struct RunOptions {
    /// Local date and time for the program, "YYYY-MM-DD hh:mm:ss", set
    /// through libfaketime; empty for the real clock.
    std::string fakeTime;
    /// Libraries loaded into the program first (LD_PRELOAD), before
    /// libfaketime when `fakeTime` is set.
    std::vector<std::string> preload;
    std::vector<std::string> args;  ///< command-line arguments
    std::vector<std::string> env;   ///< "NAME=value" entries, in place of the inherited ones
    std::string stdinBytes;         ///< fed to standard input
};

/// The built program of that name (build/bin/<name>; the Windows program
/// <name>.exe in a tree that tests those under wine).
std::string programPath(const std::string& name);

/// The tree's program `name` as a shell starts it, each word quoted: its
/// path, after the emulator's words under an emulator.
std::string programCommand(const std::string& name);

/// The source tree's folder of that relative name (tests/..., examples/...).
std::string sourcePath(const std::string& relative);

/// Runs the program in `dir` in a new session, so it has no controlling
/// terminal, and waits for it.
RunResult runProgram(const std::string& program, const std::string& dir, const RunOptions& options = {});

/// Starts the program in `dir` in a new session with its standard streams
/// on /dev/null (`stdinBytes` is not used), every stop signal at its
/// default action and none blocked, and does not wait for it.
pid_t startProgram(const std::string& program, const std::string& dir, const RunOptions& options = {});

/// What waitProgram gives for a program that stopped (SIGSTOP).
inline constexpr int kStopped = -1;

/// Waits for a program that startProgram started: its exit status, or 128
/// + the signal that ended it; with `untilStopped`, kStopped when it stops
/// first.
int waitProgram(pid_t pid, bool untilStopped = false);

/// True when libfaketime is installed (tests that need it skip otherwise).
bool haveFakeTime();

/// Skips the calling test when libfaketime is missing. It returns from the
/// function it stands in, so it belongs in the test body itself, not in a
/// helper the body calls.
#define SKIP_WITHOUT_FAKETIME()                                                                                    \
    do {                                                                                                           \
        if (!harness::haveFakeTime()) GTEST_SKIP() << "libfaketime is not installed (Debian package libfaketime)"; \
    } while (false)

/// True when tmux is installed (the tests at a real terminal skip otherwise).
bool haveTmux();

/// Skips the calling test when tmux is missing, or under an emulator; a
/// macro for the same reason as SKIP_WITHOUT_FAKETIME.
#define SKIP_WITHOUT_TMUX()                                                                      \
    do {                                                                                         \
        if (!harness::haveTmux()) GTEST_SKIP() << "tmux is not installed (Debian package tmux)"; \
        SKIP_UNDER_EMULATOR("the shell in tmux cannot start the target's programs");             \
    } while (false)

/// True when the tests run under an emulator (a cross build under
/// qemu-user, or the Windows programs under wine): runProgram and
/// startProgram then start the tree's programs through it, but a program
/// started any other way (by a shell, in tmux) cannot run.
bool underEmulator();

/// Skips the calling test under an emulator, saying why it cannot run
/// there; a macro for the same reason as SKIP_WITHOUT_FAKETIME.
#define SKIP_UNDER_EMULATOR(why)                                                    \
    do {                                                                            \
        if (harness::underEmulator()) GTEST_SKIP() << "under an emulator: " << why; \
    } while (false)

/// True when the tree's programs are the Windows ones, run under wine.
bool underWine();

/// Skips the calling test when the programs run under wine, saying what a
/// Windows program cannot show there; a macro for the same reason as
/// SKIP_WITHOUT_FAKETIME.
#define SKIP_UNDER_WINE(why)                                                               \
    do {                                                                                   \
        if (harness::underWine()) GTEST_SKIP() << "a Windows program under wine: " << why; \
    } while (false)

/// Skips the calling test unless `name` in the ScratchDir `dir` could be
/// made a node of `device`; a macro for the same reason as
/// SKIP_WITHOUT_FAKETIME.
#define MAKE_DEVICE_OR_SKIP(dir, name, device)                                                              \
    do {                                                                                                    \
        if (!(dir).makeDevice(name, device))                                                                \
            GTEST_SKIP() << "a device node (" << (device) << " as " << (name) << ") needs root to be made"; \
    } while (false)

/// `text` as one word for sh, in single quotes.
std::string shellQuoted(const std::string& text);

/// `text`, callord's console, with each line that names commands as the
/// programs under test say it: as the Linux programs do, or for the Windows
/// programs with the commands a Command Prompt and PowerShell take alike
/// (one del a file, ren for mv, a del before a ren or copy onto a name that
/// stands, copy for cp).
std::string callordLines(const std::string& text);

/// Types the commands that the callord line `line` names (after its last
/// ": ", up to ", then run again" or "; then run again") in `dir`, as the
/// keeper does: in sh, or for the Windows programs one at a time, split at
/// each ", then ", in wine's Command Prompt (cmd /c). True when each one
/// succeeded.
bool typeCommands(const std::string& dir, const std::string& line);

/// What the shell command writes to standard output; empty if it cannot start.
std::string commandOutput(const std::string& command);

/// Copies every regular file of folder `from` into folder `to`.
void copyFiles(const std::string& from, const std::string& to);

/// Every regular file of a folder, by name.
std::map<std::string, std::string> readFiles(const std::string& dir);

/// The numbers of the lines of the source file `file` (a path in the tree,
/// "dedupe/main.cc") that hold the text `call`, in order.
std::vector<int> sourceLines(const std::string& file, const std::string& call);

/// The number of the `occurrence`th line of `file` that holds `call`: the
/// location that an error report raised by that call names. A gtest
/// failure and 0 when there is no such line.
int sourceLine(const std::string& file, const std::string& call, int occurrence = 1);

/// The console bytes of the run-time error report "Error <error>  at
/// pgm-ctr: <line> ", which always starts a console line of its own.
std::string errorReport(int error, int line);

/// The report of `error` raised by the `occurrence`th call `call` of `file`.
std::string errorReportAt(int error, const std::string& file, const std::string& call, int occurrence = 1);

/// A whole-program fixture case: tests/<program>/cases/<name>/.
struct FixtureCase {
    std::string program;
    std::string name;
};

/// Every fixture case of the program: each folder of
/// tests/<program>/cases/ that holds `in/` or `out/`, by name.
std::vector<FixtureCase> fixtureCases(const std::string& program);

/// Runs one fixture case. A case folder holds
///   in/      the files the run starts with, under their real names;
///   out/     the files whose bytes differ after the run, and the console:
///            `stdout`, `stderr` and `status` (absent: empty, empty, 0);
///   date     the local date and time of the run, when it needs one.
/// It copies `in/` to a scratch folder, runs the program there, and checks
/// with gtest the console, the exit status and every file: those of `out/`
/// hold their bytes, the other inputs are unchanged, and no other file is
/// there. In `stderr`, "{{line of CALL}}" stands for the number of the first
/// line of <program>/main.cc that holds CALL, as an error report names it.
void checkCase(const FixtureCase& fixture);

}  // namespace harness
