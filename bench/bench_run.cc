// bench_run: times callord, weedout and dedupe, each side by side with its
// floor (a program making the same system calls without the program's own
// logic) and with the tools a keeper could use instead, on the inputs of
// make_inputs and on their first quarter, half and three quarters and one
// line; prints a table of medians, paired ratios, peak memory, (with strace)
// the system-call pattern and (with valgrind) the instructions callord runs,
// and writes the table and the times by input size as CSV, with a plot of
// those (gnuplot).
//
//   bench_run BIN PACKAGEBIN INPUTS WORK AWKFILE RESULTS [ROUNDS]
//
// BIN holds the three programs, PACKAGEBIN a callord built as the package
// builds it, INPUTS the generated files, WORK is a scratch folder (emptied),
// AWKFILE the awk program doing weedout's pass, RESULTS the folder for the
// CSV files and the plot. Every run gets a fresh copy of its input, on
// disk before the run, and its own files are made to reach the disk after
// it (neither is timed); it runs in a new session without a terminal, with
// its standard output and error to /dev/null (cat's output to a file). Exit
// status 1 when a goal or a check is missed; a goal is only ever a ratio to
// work the program must do (its floor, a synced copy) or a figure of its
// own, never one to a peer that does less.
#include "bench/bench_inputs.h"

#include <fcntl.h>
#include <glob.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockSize = 128;
constexpr double kMiB = 1024.0 * 1024.0;

const char* const kStdOutFile = "NEWOPER.DED";
const char* const kAscOutFile = "NEWOPER.ASC";
const char* const kDitchFile = "DITCH.SUM";
const char* const kOldFile = "OPERNAM.OLD";
const char* const kBadFile = "OP.BAD";
const char* const kUniqOutFile = "NEWOPER.UNQ";
const char* const kSortOutFile = "OPERNAM.SRT";
const char* const kCatOutFile = "OPERNAM.CPY";
const char* const kSyncedCopyFile = "OPERNAM.SYN";

// The most callord may take of its floor's time, and of a synced copy's.
constexpr double kMostOverFloor = 1.10;
constexpr double kMostOfSyncedCopy = 1.6;

// The most instructions the package's callord may run on the largest
// input, counted by callgrind, which a loaded machine does not change.
constexpr double kMostInstructions = 10e6;

// ---- host: running a program ----------------------------------------------

struct Command {
    std::string name;                 ///< short label, also its work folder
    std::vector<std::string> argv;    ///< argv[0] is looked up in PATH
    std::vector<std::string> env;     ///< extra NAME=value entries
    std::vector<std::string> inputs;  ///< files copied fresh before each run
    std::string stdoutFile;           ///< in the work folder; empty: /dev/null
    int expectedStatus = 0;
};

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// A child's peak resident size counts the pages it had from this process
// before its exec, so the bench keeps its own size small at each start and
// records the largest, to show the peaks are the programs' own.
long launcherPeakKiB = 0;

// The anonymous resident size: the pages a forked child is charged with.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    return 0;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_run: %s\n", what.c_str());
    std::exit(2);
}

// Empties `dir` and copies the command's inputs into it.
// The copies and the folder are made to reach the disk before the run, so
// that a run's own syncs wait for its own writes alone, not for the copy's
// or the removal's.
void syncPath(const fs::path& p, int flags) {
    int fd = open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) die("can't sync " + p.string());
    close(fd);
}

void freshFolder(const fs::path& dir, const fs::path& inputs, const Command& c) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& name : c.inputs) {
        fs::copy_file(inputs / name, dir / name);
        syncPath(dir / name, O_RDONLY);
    }
    syncPath(dir, O_RDONLY | O_DIRECTORY);
    syncPath(dir.parent_path(), O_RDONLY | O_DIRECTORY);
}

// Runs argv in `dir` in a new session, stdin from /dev/null, stdout to
// `stdoutPath` (or /dev/null), stderr to /dev/null; times it from fork to
// reap and takes the child's own peak resident size.
Run runIn(const fs::path& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& stdoutPath) {
    // The inherited environment, less the names that `env` sets anew.
    auto setAnew = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
        if (!setAnew(*e)) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = argv;
    for (auto& a : argStrings) args.push_back(a.data());
    args.push_back(nullptr);

    malloc_trim(0);
    launcherPeakKiB = std::max(launcherPeakKiB, residentKiB());
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) die("fork failed");
    if (pid == 0) {
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = stdoutPath.empty() ? open("/dev/null", O_WRONLY)
                                     : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) die("wait4 failed");
    auto end = std::chrono::steady_clock::now();
    Run r;
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

bool inPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / tool).c_str(), X_OK) == 0) return true;
    return false;
}

std::string fakeTimeLibrary() {
    glob_t found{};
    std::string lib;
    if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0) lib = found.gl_pathv[0];
    globfree(&found);
    return lib;
}

// ---- what the outputs must show -------------------------------------------

std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(bytes.substr(from, at - from));
    return lines;
}

// The writes weedout and dedupe make for an output file: one per non-empty
// piece of a line and one for its line end. The pieces of a ditch-report
// line follow from its kind.
long expectedWrites(const std::string& file, const std::string& bytes) {
    long writes = 0;
    for (const auto& line : crlfLines(bytes)) {
        long pieces = line.empty() ? 0 : 1;
        if (file == kDitchFile) {
            if (line.find(" LAST CONNECT - ") != std::string::npos) pieces = 6;
            else if (line.rfind("RECORDS LAST UPDATED BEFORE ", 0) == 0) pieces = 5;
            else if (line.rfind("NUMBER OF RECORDS ", 0) == 0) pieces = 2;
        }
        writes += pieces + 1;
    }
    return writes;
}

// A kept record's date key, from its normalised DD-Mon-YYYY text.
long recordKey(const std::string& record) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::size_t m = months.find(record.substr(43, 3));
    int month = m == std::string::npos ? 1 : static_cast<int>(m / 3) + 1;
    return (std::atol(record.substr(47, 4).c_str()) - 1900) * 10000 + month * 100 +
           std::atol(record.substr(40, 2).c_str());
}

struct Checks {
    std::vector<std::string> lines;
    bool ok = true;
    void add(bool pass, const std::string& text) {
        lines.push_back(std::string(pass ? "ok      " : "MISSED  ") + text);
        ok = ok && pass;
    }
};

std::string count(std::size_t n) { return std::to_string(n); }

void checkOutputs(const fs::path& work, const fs::path& inputs, Checks& checks) {
    std::string ded = slurp(work / "dedupe" / kStdOutFile);
    checks.add(!ded.empty() && ded == slurp(work / "uniq" / kUniqOutFile),
               "dedupe's NEWOPER.DED is uniq -w 15's output (" + count(crlfLines(ded).size()) + " lines)");

    for (const char* file : {kAscOutFile, kDitchFile}) {
        std::string mine = slurp(work / "weedout" / file);
        checks.add(
            !mine.empty() && mine == slurp(work / "awk" / file),
            std::string("weedout's ") + file + " is the awk program's (" + count(crlfLines(mine).size()) + " lines)");
    }

    fs::path dir = work / "callord";
    std::string sorted = slurp(dir / bench::kDatFile);
    bool newestFirst = sorted.size() == bench::kMostKept * bench::kRecordSize;
    for (std::size_t at = bench::kRecordSize; newestFirst && at < sorted.size(); at += bench::kRecordSize)
        newestFirst = recordKey(sorted.substr(at - bench::kRecordSize, bench::kRecordSize)) >=
                      recordKey(sorted.substr(at, bench::kRecordSize));
    std::size_t badLines = crlfLines(slurp(dir / kBadFile)).size();
    checks.add(
        newestFirst && badLines == bench::kDatBadCalls + bench::kDatPastLimit && slurp(dir / kOldFile) == slurp(inputs / bench::kDatFile),
        "callord: " + count(sorted.size() / bench::kRecordSize) + " records newest first, " + count(badLines) +
            " in OP.BAD, OPERNAM.OLD intact");
    checks.add(slurp(work / "dd" / kSyncedCopyFile) == slurp(inputs / bench::kDatFile),
               "dd's copy is the record file, byte for byte");
}

// ---- system calls -----------------------------------------------------------

struct Calls {
    long blockReads = 0;   ///< reads of the input file asking for 128 bytes
    long oddReads = 0;     ///< reads of the input file asking for another size
    long pieceWrites = 0;  ///< non-empty writes to the output files
    long other = 0;        ///< every other system call
    std::map<std::string, long> otherByName;  ///< the other calls, by name
};

// Sorts an strace log into the calls of the line-file pattern and the rest.
Calls sortCalls(const std::string& log, const std::string& input, const std::vector<std::string>& outputs) {
    Calls calls;
    std::map<long, std::string> fdName;
    bool inPass = false, passEnded = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t paren = line.find('(');
        std::size_t equals = line.rfind(" = ");
        if (paren == std::string::npos || equals == std::string::npos) continue;
        std::string call = line.substr(0, paren);
        long result = std::atol(line.c_str() + equals + 3);
        long fd = std::atol(line.c_str() + paren + 1);
        if (call == "openat" || call == "open") {
            std::size_t q = line.find('"');
            std::size_t qEnd = line.find('"', q + 1);
            if (result >= 0 && q != std::string::npos) fdName[result] = line.substr(q + 1, qEnd - q - 1);
        }
        std::size_t close = line.rfind(')', equals);
        std::size_t comma = line.rfind(", ", close);
        long asked = comma == std::string::npos ? 0 : std::atol(line.c_str() + comma + 2);
        const std::string name = fdName.count(fd) ? fdName[fd] : std::string();
        if (call == "close") fdName.erase(fd);
        // The pass runs from the input's first use to its close; the start
        // before it (the loader, the date library's set-up) and the end
        // after it (the date library's clean-up, which a run now and then
        // leaves out) are not the pass's.
        if (passEnded) break;
        inPass = inPass || name == input;
        if (!inPass) continue;
        if (call == "close" && name == input) passEnded = true;
        if (call == "read" && name == input) {
            ++(asked == static_cast<long>(kBlockSize) ? calls.blockReads : calls.oddReads);
        } else if (call == "write" && asked > 0 && !name.empty() &&
                   std::find(outputs.begin(), outputs.end(), name) != outputs.end()) {
            ++calls.pieceWrites;
        } else {
            ++calls.other;
            ++calls.otherByName[call];
        }
    }
    return calls;
}

// The first `lines` CR LF lines of a file.
std::string firstLines(const std::string& bytes, int lines) {
    std::size_t at = 0;
    for (int n = 0; n < lines && at != std::string::npos; ++n) at = bytes.find("\r\n", at) + 2;
    return bytes.substr(0, at);
}

// Traces the program on its full input and on its first three lines: the
// reads must be one per 128-byte block, the writes one per piece, and the
// rest must not grow with the input.
void checkCalls(const Command& program, const std::vector<std::string>& outputs, const fs::path& inputs,
                const fs::path& work, Checks& checks) {
    const std::string& input = program.inputs.front();
    Calls sizes[2];
    long expectedReads = 0, expectedPieces = 0;
    for (int small = 0; small < 2; ++small) {
        fs::path dir = work / ("strace-" + program.name);
        freshFolder(dir, inputs, program);
        if (small) {
            std::string head = firstLines(slurp(inputs / input), 3);
            std::ofstream(dir / input, std::ios::binary | std::ios::trunc) << head;
        }
        const std::string log = (work / "strace.log").string();
        std::vector<std::string> argv{"strace", "-qq", "-s", "0", "-e", "signal=none", "-o", log};
        for (const auto& e : program.env) argv.insert(argv.end(), {"-E", e});
        argv.push_back("--");
        argv.insert(argv.end(), program.argv.begin(), program.argv.end());
        runIn(dir, argv, {}, "");
        sizes[small] = sortCalls(slurp(log), input, outputs);
        if (!small) {
            // Every whole block, then the one read that meets the end: short or empty.
            expectedReads = static_cast<long>(fs::file_size(dir / input) / kBlockSize) + 1;
            for (const auto& out : outputs) expectedPieces += expectedWrites(out, slurp(dir / out));
        }
    }
    const Calls& big = sizes[0];
    checks.add(big.blockReads == expectedReads && big.oddReads == 0,
               program.name + ": " + std::to_string(big.blockReads) + " reads of 128 bytes for " +
                   std::to_string(expectedReads) + " blocks" +
                   (big.oddReads ? ", " + std::to_string(big.oddReads) + " of another size" : ""));
    checks.add(big.pieceWrites == expectedPieces, program.name + ": " + std::to_string(big.pieceWrites) +
                                                      " writes for " + std::to_string(expectedPieces) +
                                                      " pieces and line ends");
    std::string apart;  // the calls one run made more often than the other
    for (const auto& [name, n] : big.otherByName) {
        const long small = sizes[1].otherByName.count(name) ? sizes[1].otherByName.at(name) : 0;
        if (n != small) apart += " " + name + " " + std::to_string(n) + "/" + std::to_string(small);
    }
    for (const auto& [name, n] : sizes[1].otherByName)
        if (!big.otherByName.count(name)) apart += " " + name + " 0/" + std::to_string(n);
    checks.add(big.other == sizes[1].other, program.name + ": " + std::to_string(big.other) +
                                                " other system calls, as many (" + std::to_string(sizes[1].other) +
                                                ") on 3 lines" + (apart.empty() ? "" : ":" + apart));
}

// ---- callord and its floor, call by call ------------------------------------

// The log of a run of `c` under strace, on a fresh copy of its inputs.
std::string traced(const Command& c, const fs::path& inputs, const fs::path& work) {
    fs::path dir = work / ("strace-" + c.name);
    freshFolder(dir, inputs, c);
    const std::string log = (work / "strace.log").string();
    std::vector<std::string> argv{"strace", "-qq", "-s", "0", "-e", "signal=none", "-o", log};
    for (const auto& e : c.env) argv.insert(argv.end(), {"-E", e});
    argv.push_back("--");
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    runIn(dir, argv, {}, "");
    return slurp(log);
}

// A run's file work: its system calls from the lock of the directory on,
// each without addresses, buffers or result but with the error a failed
// one gave, less the memory calls and the console's writes.
std::vector<std::string> fileCalls(const std::string& log) {
    static const std::vector<std::string> memory{"mmap", "munmap", "brk", "mprotect", "madvise", "mremap"};
    static const std::regex address("0x[0-9a-f]+"), structure("\\{[^}]*\\}");
    std::vector<std::string> calls;
    bool started = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        started = started || line.rfind("openat(AT_FDCWD, \".\", ", 0) == 0;
        const std::size_t paren = line.find('(');
        if (!started || paren == std::string::npos) continue;
        const std::string call = line.substr(0, paren);
        const std::string fd = line.substr(paren + 1, 2);
        if (std::find(memory.begin(), memory.end(), call) != memory.end()) continue;
        if (call == "write" && (fd == "1," || fd == "2,")) continue;
        const std::size_t equals = line.rfind(" = ");
        std::string text = line.substr(0, equals);
        if (equals != std::string::npos && line.compare(equals + 3, 3, "-1 ") == 0)
            text += " = -1 " + line.substr(equals + 6, line.find(' ', equals + 6) - equals - 6);
        text = std::regex_replace(std::regex_replace(text, address, "0x"), structure, "{}");
        calls.push_back(text);
    }
    return calls;
}

// callord and its floor must make the same file calls in the same order.
void checkFloorCalls(const Command& program, const Command& floor, const fs::path& inputs, const fs::path& work,
                     Checks& checks) {
    const std::vector<std::string> mine = fileCalls(traced(program, inputs, work));
    const std::vector<std::string> floors = fileCalls(traced(floor, inputs, work));
    std::size_t same = 0;
    while (same < mine.size() && same < floors.size() && mine[same] == floors[same]) ++same;
    std::string text = program.name + " and its floor: " + count(mine.size()) + " file calls";
    if (mine.size() != floors.size() || same != mine.size()) {
        text += " against " + count(floors.size()) + ", first apart at call " + count(same + 1) + ": " +
                (same < mine.size() ? mine[same] : std::string("(none)")) + " | " +
                (same < floors.size() ? floors[same] : std::string("(none)"));
    } else {
        text += ", the same one for one";
    }
    checks.add(!mine.empty() && mine == floors, text);
}

// ---- instructions -----------------------------------------------------------

// The instructions a program runs on its input, from the first of the
// dynamic loader to its exit, as callgrind counts them; 0 when it failed.
double countInstructions(const Command& program, const fs::path& inputs, const fs::path& work) {
    fs::path dir = work / ("callgrind-" + program.name);
    freshFolder(dir, inputs, program);
    const std::string out = (work / "callgrind.out").string();
    std::vector<std::string> argv{"valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out};
    argv.insert(argv.end(), program.argv.begin(), program.argv.end());
    if (runIn(dir, argv, program.env, "").status != program.expectedStatus) return 0;
    std::istringstream lines(slurp(out));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("summary: ", 0) == 0) return std::atof(line.c_str() + 9);
    return 0;
}

// ---- the table --------------------------------------------------------------

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Makes every file a run left in `dir` reach the disk, untimed: a peer
// that syncs nothing leaves no writing behind for the next run to wait on.
void settleFolder(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) syncPath(entry.path(), O_RDONLY);
    syncPath(dir, O_RDONLY | O_DIRECTORY);
}

// Runs a command once on a fresh copy of its inputs, in its own folder.
Run runFresh(const Command& c, const fs::path& inputs, const fs::path& work) {
    fs::path dir = work / c.name;
    freshFolder(dir, inputs, c);
    Run r = runIn(dir, c.argv, c.env, c.stdoutFile.empty() ? "" : (dir / c.stdoutFile).string());
    settleFolder(dir);
    if (r.status != c.expectedStatus)
        die(c.name + " ended with status " + std::to_string(r.status) + ", not " + std::to_string(c.expectedStatus));
    return r;
}

// The pattern-only run that matches a program's system calls on this input:
// into files of the same names, as many writes of as many bytes as it made.
struct PatternRun {
    Command command;
    long writes = 0;
    std::uintmax_t bytes = 0;
};

PatternRun patternOf(const Command& program, const std::vector<std::string>& outputs, const fs::path& tools,
                     const fs::path& work) {
    PatternRun run;
    const std::string& input = program.inputs.front();
    // In the program's environment: weedout's date library is loaded into
    // its floor too.
    run.command =
        Command{program.name + "-floor", {(tools / "pattern_floor").string(), input}, program.env, {input}, "", 0};
    for (const auto& out : outputs) {
        std::string made = slurp(work / program.name / out);
        long writes = expectedWrites(out, made);
        run.command.argv.insert(run.command.argv.end(), {out, std::to_string(writes), std::to_string(made.size())});
        run.writes += writes;
        run.bytes += made.size();
    }
    return run;
}

// callord's file work alone, with OP.BAD and the new file as long as the
// ones callord wrote on this input.
Command callordFloorOf(const Command& callord, const fs::path& tools, const fs::path& work) {
    const fs::path dir = work / callord.name;
    const auto kept = fs::file_size(dir / bench::kDatFile) / bench::kRecordSize;
    return Command{callord.name + "-floor",
                   {(tools / "callord_floor").string(), std::to_string(fs::file_size(dir / kBadFile)),
                    std::to_string(kept)},
                   {},
                   callord.inputs,
                   "",
                   callord.expectedStatus};
}

// ---- inputs of every size ---------------------------------------------------

// The first `count` lines of `bytes`, each ended by `end`.
std::string firstOf(const std::string& bytes, std::size_t count, const std::string& end) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < bytes.size(); ++n) {
        std::size_t found = bytes.find(end, at);
        at = found == std::string::npos ? bytes.size() : found + end.size();
    }
    return bytes.substr(0, at);
}

// The inputs cut to their first `share` of lines and records (at least
// one), in a folder of their own; the whole inputs for a share of 1.
fs::path partOfInputs(const fs::path& inputs, double share) {
    if (share >= 1) return inputs;
    const fs::path part = inputs / ("part-" + fixed(share, 2));
    fs::create_directories(part);
    auto cut = [&](const char* file, int whole, auto take) {
        const auto n = static_cast<std::size_t>(std::max(1.0, whole * share));
        std::ofstream(part / file, std::ios::binary | std::ios::trunc) << take(slurp(inputs / file), n);
    };
    auto lines = [](const std::string& end) {
        return [end](const std::string& bytes, std::size_t n) { return firstOf(bytes, n, end); };
    };
    auto records = [](const std::string& bytes, std::size_t n) { return bytes.substr(0, n * bench::kRecordSize); };
    const int records_ = bench::kMostKept + bench::kDatBadCalls + bench::kDatPastLimit;
    cut(bench::kStdFile, bench::kStdLines, lines("\r\n"));
    cut(bench::kAscFile, bench::kAscLines + 1, lines("\r\n"));
    cut(bench::kDatFile, records_, records);
    cut(bench::kDatTextFile, records_, lines("\n"));
    return part;
}

// ---- timing in pairs --------------------------------------------------------

// A program with the commands it is timed against, its floor first: each
// ratio is taken between runs side by side.
struct Group {
    Command program;
    std::vector<Command> others;
    int roundsFactor = 1;  ///< rounds of program and floor for each round asked
    int rounds(int asked) const { return asked * roundsFactor; }
};

struct Timed {
    std::map<std::string, std::vector<double>> seconds;  ///< by command name
    std::map<std::string, std::vector<double>> ratios;   ///< program / other, by other's name, round by round
    std::map<std::string, long> peakKiB;
};

Timed timeGroups(const std::vector<Group>& groups, const fs::path& inputs, const fs::path& work, int rounds) {
    Timed timed;
    int most = 0;
    for (const Group& g : groups) most = std::max(most, g.rounds(rounds));
    for (int round = 0; round < most; ++round) {
        for (const Group& g : groups) {
            // The goals' pairs, program and floor, are taken more often
            // than the peers, so that their median ratio holds on a busy
            // machine, whose noise is larger than the goals' margins.
            if (round >= g.rounds(rounds)) continue;
            // Program and floor first, in turns which of them leads, so that
            // neither alone follows another group's runs; then the peers.
            std::vector<const Command*> order{&g.program, &g.others.front()};
            if (round % 2) std::swap(order[0], order[1]);
            for (const Command& c : g.others)
                if (round < rounds && &c != &g.others.front()) order.push_back(&c);
            std::map<std::string, double> now;
            for (const Command* c : order) {
                Run r = runFresh(*c, inputs, work);
                now[c->name] = r.seconds;
                timed.seconds[c->name].push_back(r.seconds);
                timed.peakKiB[c->name] = std::max(timed.peakKiB[c->name], r.peakKiB);
            }
            const std::string& floor = g.others.front().name;
            for (const Command& c : g.others) {
                if (!now.count(c.name)) continue;
                timed.ratios[c.name].push_back(now[g.program.name] / now[c.name]);
                if (c.name != floor) timed.ratios[floor + "/" + c.name].push_back(now[floor] / now[c.name]);
            }
        }
    }
    return timed;
}

// ---- the plot ---------------------------------------------------------------

// Draws each program's time and its floor's against the input size, from
// the CSV of sizes, into an SVG; false when gnuplot failed.
bool drawPlot(const fs::path& csv, const fs::path& svg, const std::vector<std::string>& programs) {
    const fs::path script = fs::path(svg).replace_extension(".gp");
    std::ofstream gp(script, std::ios::trunc);
    gp << "set terminal svg size 960,360 dynamic font 'sans,11'\n"
       << "set output '" << svg.string() << "'\n"
       << "set datafile separator ','\n"
       << "set key top left\nset grid\nset xrange [0:*]\nset yrange [0:*]\n"
       << "set xlabel 'input (MB)'\nset ylabel 'median wall time (ms)'\n"
       << "set multiplot layout 1," << programs.size() << "\n";
    for (const auto& p : programs) {
        gp << "set title '" << p << "'\n"
           << "plot '" << csv.string() << "' using ($3/1e6):(strcol(1) eq '" << p
           << "' ? $5 : NaN) with linespoints title 'program', '' using ($3/1e6):(strcol(1) eq '" << p
           << "' ? $6 : NaN) with linespoints title 'its floor'\n";
    }
    gp << "unset multiplot\n";
    gp.close();
    return runIn(fs::current_path(), {"gnuplot", script.string()}, {}, "").status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || argc > 8) {
        std::fprintf(stderr, "usage: bench_run BIN PACKAGEBIN INPUTS WORK AWKFILE RESULTS [ROUNDS]\n");
        return 2;
    }
    const fs::path bin = fs::absolute(argv[1]);
    const fs::path packageBin = fs::absolute(argv[2]);
    const fs::path inputs = fs::absolute(argv[3]);
    const fs::path work = fs::absolute(argv[4]);
    const fs::path awkFile = fs::absolute(argv[5]);
    const fs::path results = fs::absolute(argv[6]);
    const int rounds = argc == 8 ? std::max(1, std::atoi(argv[7])) : 15;
    const fs::path tools = fs::canonical("/proc/self/exe").parent_path();

    const std::string awk = inPath("mawk") ? "mawk" : "awk";
    const std::string fakeTime = fakeTimeLibrary();
    if (fakeTime.empty()) die("libfaketime is not installed (Debian package libfaketime)");
    // weedout and its peer both run at the fixed date, under the same preload.
    const std::vector<std::string> atRunDate{"LD_PRELOAD=" + fakeTime, std::string("FAKETIME=@") + bench::kRunDate,
                                             "FAKETIME_DONT_FAKE_MONOTONIC=1", "LC_ALL=C"};
    // The peers compare bytes, as the programs do, in every environment.
    const std::vector<std::string> cLocale{"LC_ALL=C"};

    const Command dedupe{"dedupe", {(bin / "dedupe").string()}, {}, {bench::kStdFile}, "", 0};
    const Command uniq{"uniq", {"uniq", "-w", "15", bench::kStdFile, kUniqOutFile}, cLocale, {bench::kStdFile}, "", 0};
    const Command weedout{"weedout", {(bin / "weedout").string()}, atRunDate, {bench::kAscFile}, "", 0};
    const std::vector<std::string> awkArgv{
        awk,
        "-v",
        std::string("cutoff=") + bench::kCutoffKey,
        "-v",
        std::string("cutname=") + bench::kCutoffMonthName,
        "-v",
        std::string("cutyear=") + bench::kCutoffYearText,
        "-v",
        std::string("new=") + kAscOutFile,
        "-v",
        std::string("ditch=") + kDitchFile,
        "-f",
        awkFile.string(),
        bench::kAscFile,
    };
    const Command weedAwk{"awk", awkArgv, atRunDate, {bench::kAscFile}, "", 0};
    const Command callord{"callord", {(bin / "callord").string()}, {}, {bench::kDatFile}, "", 3};
    const Command packaged{"callord-package", {(packageBin / "callord").string()}, {}, {bench::kDatFile}, "", 3};
    const std::string sortText = std::string("sort -t - -k3,3nr -k2,2Mr -k1,1nr -o ") + kSortOutFile + " " +
                                 bench::kDatTextFile;
    const std::vector<std::string> sortArgv{
        "sort", "-t", "-", "-k3,3nr", "-k2,2Mr", "-k1,1nr", "-o", kSortOutFile, bench::kDatTextFile,
    };
    const Command sort{"sort", sortArgv, cLocale, {bench::kDatTextFile}, "", 0};
    const Command sortSynced{"sort+sync",
                             {"sh", "-c", sortText + " && exec sync " + kSortOutFile},
                             cLocale,
                             {bench::kDatTextFile},
                             "",
                             0};
    const Command cat{"cat", {"cat", bench::kDatFile}, cLocale, {bench::kDatFile}, kCatOutFile, 0};
    // The same bytes copied in pieces of callord's size and made to reach the disk.
    const std::vector<std::string> ddArgv{"dd", std::string("if=") + bench::kDatFile,
                                          std::string("of=") + kSyncedCopyFile, "bs=64K", "conv=fsync",
                                          "status=none"};
    const Command syncedCopy{"dd", ddArgv, cLocale, {bench::kDatFile}, "", 0};
    const std::vector<std::string> dedupeOutputs{kStdOutFile}, weedoutOutputs{kAscOutFile, kDitchFile};

    // Each size: one untimed run of each command warms the caches and gives
    // the outputs its floor copies; then the rounds, fewer below the whole.
    const std::vector<double> shares{0, 0.25, 0.5, 0.75, 1};
    fs::create_directories(results);
    const fs::path sizesCsv = results / "bench-sizes.csv";
    // The rows of each program together, smallest input first: a line in the plot.
    std::map<std::string, std::string> sizeRows;
    Checks checks;
    Timed whole;
    std::vector<Group> groups;
    PatternRun dedupePattern, weedoutPattern;
    for (double share : shares) {
        const fs::path in = partOfInputs(inputs, share);
        fs::remove_all(work);
        for (const Command& c : {dedupe, uniq, weedout, weedAwk, callord, sort, sortSynced, cat, syncedCopy})
            runFresh(c, in, work);
        if (share == 1) checkOutputs(work, in, checks);
        dedupePattern = patternOf(dedupe, dedupeOutputs, tools, work);
        weedoutPattern = patternOf(weedout, weedoutOutputs, tools, work);
        const Command callordFloor = callordFloorOf(callord, tools, work);
        const int factor = share == 1 ? 6 : 1;
        groups = {{dedupe, {dedupePattern.command, uniq}, factor},
                  {weedout, {weedoutPattern.command, weedAwk}, factor},
                  {callord, {callordFloor, syncedCopy, sort, sortSynced, cat}, factor}};
        const Timed timed = timeGroups(groups, in, work, share == 1 ? rounds : std::max(3, rounds / 3));
        for (const Group& g : groups) {
            const std::string& input = g.program.inputs.front();
            const std::string& floor = g.others.front().name;
            const std::string units = input == bench::kDatFile
                                          ? count(fs::file_size(in / input) / bench::kRecordSize)
                                          : count(crlfLines(slurp(in / input)).size());
            sizeRows[g.program.name] += g.program.name + ',' + fixed(share, 2) + ',' +
                                        std::to_string(fs::file_size(in / input)) + ',' + units + ',' +
                                        fixed(median(timed.seconds.at(g.program.name)) * 1000, 2) + ',' +
                                        fixed(median(timed.seconds.at(floor)) * 1000, 2) + '\n';
        }
        if (share == 1) whole = timed;
        if (share == 1 && inPath("strace")) checkFloorCalls(callord, callordFloor, in, work, checks);
    }
    std::ofstream sizes(sizesCsv, std::ios::trunc);
    sizes << "program,share,input_bytes,units,program_ms,floor_ms\n";
    for (const char* program : {"dedupe", "weedout", "callord"}) sizes << sizeRows[program];
    sizes.close();

    const bool haveValgrind = inPath("valgrind");
    const double instructions = haveValgrind ? countInstructions(callord, inputs, work) : 0;
    const bool havePackaged = fs::exists(packageBin / "callord");
    const double packagedInstructions = haveValgrind && havePackaged ? countInstructions(packaged, inputs, work) : 0;

    if (inPath("strace")) {
        checkCalls(dedupe, dedupeOutputs, inputs, work, checks);
        checkCalls(weedout, weedoutOutputs, inputs, work, checks);
    } else {
        checks.lines.push_back("skipped system-call counts: no strace (Debian package strace)");
    }

    auto ms = [&](const std::string& name) { return median(whole.seconds[name]) * 1000; };
    auto size = [&](const char* file) { return static_cast<std::uintmax_t>(fs::file_size(inputs / file)); };
    std::printf("Inputs, from a fixed seed:\n");
    std::printf("  %s %8ju bytes, %d lines\n", bench::kStdFile, size(bench::kStdFile), bench::kStdLines);
    std::printf("  %s %8ju bytes, a header and %d lines, run on %.10s\n", bench::kAscFile, size(bench::kAscFile),
                bench::kAscLines, bench::kRunDate);
    std::printf("  %s %8ju bytes, %ju records, as text in %s for sort\n", bench::kDatFile, size(bench::kDatFile),
                size(bench::kDatFile) / bench::kRecordSize, bench::kDatTextFile);
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    loadavg >> load;
    std::printf(
        "Median wall time of %d runs of each program and its floor side by side, and\n"
        "of %d of each peer with them; every run on a fresh copy of its input that is\n"
        "on disk before it, and its own files on disk before the next. A ratio is\n"
        "the median of the ratios of those pairs. %u processors, load average %s.\n\n",
        groups.front().rounds(rounds), rounds, std::thread::hardware_concurrency(), load.c_str());
    std::printf("%-8s %10s  %-30s %10s %7s  %s\n", "program", "median", "against", "median", "ratio", "goal");
    // A goal is a ratio to work the program cannot do without; the peers,
    // which do less (no syncs, no unbuffered writes), are shown as they are.
    struct Pair {
        std::string program, other, label;
        double most;  // 0: for information
    };
    const std::vector<Pair> pairs{
        {"dedupe", dedupePattern.command.name,
         "its floor: " + count(dedupePattern.writes) + " writes, " + fixed(dedupePattern.bytes / 1e6, 1) + " MB",
         1.08},
        {"dedupe", "uniq", "uniq -w 15", 0},
        {"weedout", weedoutPattern.command.name,
         "its floor: " + count(weedoutPattern.writes) + " writes, " + fixed(weedoutPattern.bytes / 1e6, 1) + " MB",
         1.08},
        {"weedout", "awk", awk + " -f weed.awk", 0},
        {"callord", "callord-floor", "its floor: its file work alone", kMostOverFloor},
        {"callord", "dd", "dd bs=64K conv=fsync, a copy", kMostOfSyncedCopy},
        {"callord", "sort", "sort of the text export", 0},
        {"callord", "sort+sync", "sort, then sync of its output", 0},
        {"callord", "cat", "cat of the record file", 0},
    };
    const fs::path tableCsv = results / "bench.csv";
    std::ofstream table(tableCsv, std::ios::trunc);
    table << "program,measure,value,unit,against,against_value,ratio,goal,met\n";
    bool goalsMet = true;
    // callord syncs four times where dd syncs once: where its floor alone
    // is further above dd than the goal leaves room for, the goal is the
    // floor's own ratio with the room callord has above its floor.
    const double floorOverCopy = median(whole.ratios["callord-floor/dd"]);
    for (auto p : pairs) {
        const double ratio = median(whole.ratios[p.other]);
        if (p.other == "dd") p.most = std::max(p.most, kMostOverFloor * floorOverCopy);
        const bool met = p.most == 0 || ratio <= p.most;
        goalsMet = goalsMet && met;
        std::printf("%-8s %7s ms  %-30s %7s ms %6sx", p.program.c_str(), fixed(ms(p.program), 1).c_str(),
                    p.label.c_str(), fixed(ms(p.other), 1).c_str(), fixed(ratio, 2).c_str());
        if (p.most == 0) std::printf("  (for information)\n");
        else std::printf("  <= %-4s %s\n", fixed(p.most, 2).c_str(), met ? "ok" : "MISSED");
        if (p.other == "dd")
            std::printf("%-8s %-54s%6sx  (the goal: %s, or %s of this)\n", "", "  its floor against dd", fixed(floorOverCopy, 2).c_str(),
                        fixed(kMostOfSyncedCopy, 2).c_str(), fixed(kMostOverFloor, 2).c_str());
        table << p.program << ",median wall time," << fixed(ms(p.program), 2) << ",ms,\"" << p.label << "\","
              << fixed(ms(p.other), 2) << ',' << fixed(ratio, 3) << ','
              << (p.most == 0 ? "" : "ratio <= " + fixed(p.most, 2)) << ',' << (p.most == 0 ? "" : met ? "yes" : "no")
              << '\n';
    }

    if (haveValgrind) {
        std::printf("\n%-8s %6s million instructions (callgrind), this tree's build\n", "callord",
                    fixed(instructions / 1e6, 2).c_str());
        table << "callord,instructions of this tree's build," << fixed(instructions, 0) << ",instructions,,,,,\n";
        if (havePackaged) {
            const double most = kMostInstructions;
            const bool met = packagedInstructions > 0 && packagedInstructions <= most;
            goalsMet = goalsMet && met;
            std::printf("%-8s %6s million instructions (callgrind), the package's build   <= %s million %s\n",
                        "callord", fixed(packagedInstructions / 1e6, 2).c_str(), fixed(most / 1e6, 0).c_str(),
                        met ? "ok" : "MISSED");
            table << "callord,instructions of the package's build," << fixed(packagedInstructions, 0)
                  << ",instructions,,,,<= " << fixed(most, 0) << ',' << (met ? "yes" : "no") << '\n';
        } else {
            checks.lines.push_back("skipped the package build's instructions: no " + (packageBin / "callord").string());
        }
    } else {
        checks.lines.push_back("skipped the instruction counts: no valgrind (Debian package valgrind)");
    }

    std::printf("\n%-8s %12s   %s\n", "program", "peak memory", "goal");
    for (const auto& [name, most] :
         std::vector<std::pair<std::string, double>>{{"dedupe", 8}, {"weedout", 8}, {"callord", 16}}) {
        double mib = static_cast<double>(whole.peakKiB[name]) * 1024 / kMiB;
        bool met = mib < most;
        goalsMet = goalsMet && met;
        std::printf("%-8s %8s MiB  <  %2s MiB %s\n", name.c_str(), fixed(mib, 1).c_str(), fixed(most, 0).c_str(),
                    met ? "ok" : "MISSED");
        table << name << ",peak memory," << fixed(mib, 2) << ",MiB,,,,< " << fixed(most, 0) << ',' << (met ? "yes" : "no")
              << '\n';
    }
    table.close();
    long leastPeak = std::min({whole.peakKiB["dedupe"], whole.peakKiB["weedout"], whole.peakKiB["callord"]});
    checks.add(launcherPeakKiB < leastPeak, "the bench held " + fixed(static_cast<double>(launcherPeakKiB) / 1024, 1) +
                                                " MiB at each start, below every peak shown");

    const fs::path svg = results / "bench-sizes.svg";
    std::printf("\nThe table in %s; time against input size in %s", tableCsv.c_str(), sizesCsv.c_str());
    if (inPath("gnuplot") && drawPlot(sizesCsv, svg, {"dedupe", "weedout", "callord"}))
        std::printf(", drawn in %s\n", svg.c_str());
    else
        std::printf(" (no plot: gnuplot, Debian package gnuplot-nox, is missing or failed)\n");
    std::printf("\nChecks:\n");
    for (const auto& line : checks.lines) std::printf("  %s\n", line.c_str());
    bool allMet = goalsMet && checks.ok;
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals MISSED.");
    return allMet ? 0 : 1;
}
