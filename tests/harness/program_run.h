// Whole-program test harness: a scratch directory of real files, a built
// program run in it with no terminal, and the bytes it left behind.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace harness {

/// A fresh directory under the system's temporary folder, removed with
/// everything in it when the object goes.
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
    /// The names of the entries in the directory, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

struct RunResult {
    int status = -1;         ///< exit status, or 128 + signal number
    std::string out;         ///< bytes written to standard output
    std::string err;         ///< bytes written to standard error
};

struct RunOptions {
    /// Local date and time for the program, "YYYY-MM-DD hh:mm:ss", set
    /// through libfaketime; empty for the real clock.
    std::string fakeTime;
    /// Libraries loaded into the program first (LD_PRELOAD), before
    /// libfaketime when `fakeTime` is set.
    std::vector<std::string> preload;
    std::vector<std::string> args;  ///< command-line arguments
    std::vector<std::string> env;   ///< extra "NAME=value" entries
    std::string stdinBytes;         ///< fed to standard input
};

/// The built program of that name (build/bin/<name>).
std::string programPath(const std::string& name);

/// The source tree's folder of that relative name (tests/..., examples/...).
std::string sourcePath(const std::string& relative);

/// Runs the program in `dir` in a new session, so it has no controlling
/// terminal, and waits for it.
RunResult runProgram(const std::string& program, const std::string& dir,
                     const RunOptions& options = {});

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
#define SKIP_WITHOUT_FAKETIME()                                                                 \
    do {                                                                                        \
        if (!harness::haveFakeTime())                                                           \
            GTEST_SKIP() << "libfaketime is not installed (Debian package libfaketime)";        \
    } while (false)

/// `text` as one word for sh, in single quotes.
std::string shellQuoted(const std::string& text);

/// What the shell command writes to standard output; empty if it cannot start.
std::string commandOutput(const std::string& command);

/// Copies every regular file of folder `from` into folder `to`.
void copyFiles(const std::string& from, const std::string& to);

/// Every regular file of a folder, by name.
std::map<std::string, std::string> readFiles(const std::string& dir);

/// The case folders under a fixture root: every sub-folder holding `in/`.
std::vector<std::string> listCases(const std::string& root);

/// Runs one fixture case: copies `case/in/` to a scratch folder, runs the
/// program there (with `case/date` as the fake local time, when present),
/// and checks with gtest that the folder then holds exactly the files of
/// `case/out/`, and that standard output, standard error and the exit
/// status equal `case/stdout`, `case/stderr` and `case/status` (absent:
/// empty, empty, 0).
void checkCase(const std::string& program, const std::string& caseDir);

}  // namespace harness
