// The Windows callord under wine, built with the Win32 fault layer
// (fault_layer.cc): a full disk, a failed flush, a failed replace, the lock
// held by another run, and the process ended (TerminateProcess) before each
// file operation of its run, followed by the next day's run of the shipped
// program. The messages, exit codes and files are those of the Linux
// program; the records are never lost.
#include "tests/faults/callord_walk.h"
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using faults::expectRecordsWhole;
using faults::Files;
using faults::kBad;
using faults::kCallordOpening;
using faults::kDat;
using faults::kNew;
using faults::kOld;
using faults::kStaleBad;
using faults::kStaleOld;
using faults::Operation;
using faults::originalRecords;
using faults::readTrace;
using faults::startingFiles;

const std::string kBadListHalt =
    "OP.BAD is not whole, halting program: OPERNAM.DAT and OPERNAM.OLD are untouched; make room, then run again\r\n";

// The exit code of a run the layer ended.
constexpr int kEnded = 137;
// Win32 errors the layer gives.
constexpr unsigned long kIoError = 1117;  // ERROR_IO_DEVICE
constexpr unsigned long kDiskFull = 112;  // ERROR_DISK_FULL

// A program with the fault layer, which runs through the tree's wine
// script (the harness takes only the shipped programs through wine).
std::string faultProgram(const std::string& name = "callord") {
    return std::string(OPERNAM_WINDOWS_FAULT_PROGRAMS) + "/" + name + ".exe";
}

harness::RunOptions faultOptions(std::vector<std::string> env, const std::string& name = "callord") {
    harness::RunOptions options;
    options.args = {faultProgram(name)};
    options.env = std::move(env);
    return options;
}

// The Linux program of this tree.
std::string linuxProgram(const std::string& name) { return std::string(OPERNAM_LINUX_PROGRAMS) + "/" + name; }
std::string linuxCallord() { return linuxProgram("callord"); }

struct Fault {
    std::string kind;  // a kind of operation, or "any"; empty: a traced clean run
    long n = 0;
    unsigned long error = kIoError;
    bool end = false;  // TerminateProcess before the operation
    bool noLinks = false;
    std::string pause{};  // a file the run makes and waits on before the operation
};

std::vector<std::string> faultEnvironment(const Fault& fault, const std::string& log) {
    std::vector<std::string> env;
    if (!fault.kind.empty()) {
        env = {"FAULT_OP=" + fault.kind, "FAULT_N=" + std::to_string(fault.n),
               "FAULT_ERROR=" + std::to_string(fault.error)};
    }
    if (fault.end) env.push_back("FAULT_END=1");
    if (fault.noLinks) env.push_back("FAULT_NO_LINK=1");
    if (!fault.pause.empty()) env.push_back("FAULT_PAUSE=Z:" + fault.pause);
    if (!log.empty()) env.push_back("FAULT_LOG=Z:" + log);
    return env;
}

struct FaultRun {
    harness::RunResult result;
    std::vector<Operation> trace;
    Files files;
};

FaultRun runWithFault(const harness::ScratchDir& dir, const Fault& fault, const std::string& name = "callord",
                      const std::string& fakeTime = "") {
    const std::string log = dir.path() + ".trace";
    std::remove(log.c_str());
    FaultRun run;
    harness::RunOptions options = faultOptions(faultEnvironment(fault, log), name);
    options.fakeTime = fakeTime;
    run.result = harness::runProgram(OPERNAM_WINE_RUN, dir.path(), options);
    run.trace = readTrace(log);
    std::remove(log.c_str());
    run.files = harness::readFiles(dir.path());
    return run;
}

FaultRun runOnFiles(const Files& start, const Fault& fault) {
    harness::ScratchDir dir;
    faults::writeFiles(dir, start);
    return runWithFault(dir, fault);
}

// The 1-based numbers, among the operations of their kind, of each
// operation of `kind` on `file`, in order.
std::vector<long> numbersOf(const std::vector<Operation>& trace, const std::string& kind, const std::string& file) {
    std::vector<long> numbers;
    long n = 0;
    for (const Operation& op : trace) {
        if (op.kind != kind) continue;
        ++n;
        if (op.file == file) numbers.push_back(n);
    }
    return numbers;
}

// Walks with hard links (false) and without (true, as on a FAT volume).
class WindowsCallordFaults : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        clean_ = run(Fault{});
        ASSERT_EQ(clean_.result.status, 3) << clean_.result.err;
        ASSERT_FALSE(clean_.trace.empty());
        // The layer itself changes nothing: the shipped program does the same.
        harness::ScratchDir plain;
        faults::writeFiles(plain, startingFiles());
        const harness::RunResult r = harness::runProgram(harness::programPath("callord"), plain.path());
        ASSERT_EQ(r.status, clean_.result.status);
        ASSERT_EQ(r.out, clean_.result.out);
        ASSERT_EQ(r.err, clean_.result.err);
        ASSERT_EQ(harness::readFiles(plain.path()), clean_.files);
    }

    Fault withMode(Fault fault) const {
        fault.noLinks = GetParam();
        return fault;
    }

    FaultRun run(const Fault& fault) const { return runOnFiles(startingFiles(), withMode(fault)); }

    // The 1-based number of the first operation of that kind on that file
    // among the operations of that kind, for FAULT_N.
    long numberOf(const std::string& kind, const std::string& file) const {
        const std::vector<long> numbers = numbersOf(clean_.trace, kind, file);
        if (!numbers.empty()) return numbers.front();
        ADD_FAILURE() << "no " << kind << " " << file << " in the clean run";
        return 0;
    }

    std::size_t indexOf(const std::string& kind, const std::string& file) const {
        return faults::indexOf(clean_.trace, kind, file);
    }
    Files newFileFailed() const { return faults::newFileFailed(clean_.files); }

    // Starts the run on the starting files in `dir`, to make the file
    // `paused` and wait on it before the operation of `fault`.
    pid_t startPaused(const harness::ScratchDir& dir, Fault fault, const std::string& paused) const {
        faults::writeFiles(dir, startingFiles());
        fault.pause = paused;
        return harness::startProgram(OPERNAM_WINE_RUN, dir.path(), faultOptions(faultEnvironment(withMode(fault), "")));
    }

    FaultRun clean_;
};

TEST_P(WindowsCallordFaults, CompleteRunFlushesTheNewFileBeforeItTakesTheName) {
    const std::size_t renamed = indexOf("rename", kNew);
    EXPECT_LT(indexOf("sync", kBad), indexOf("delete", kOld));
    EXPECT_LT(indexOf("write", kNew), indexOf("sync", kNew));
    EXPECT_LT(indexOf("sync", kNew), indexOf("close", kNew));
    EXPECT_LT(indexOf("close", kNew), renamed);
    // The input, held open all along so that no other program writes it,
    // is renamed just before the new file, with no second name made first
    // (a second name would have to go again before the rename): between the
    // two renames, nothing but looks at the name.
    for (std::size_t i = indexOf("rename", kDat) + 1; i < renamed; ++i) {
        EXPECT_TRUE(clean_.trace[i].kind == "open" || clean_.trace[i].kind == "close")
            << faults::describe(i, clean_.trace[i]);
    }
    EXPECT_TRUE(numbersOf(clean_.trace, "link", kDat).empty());
    // The input is closed only after the new file has its name.
    std::size_t inputClosed = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i)
        if (clean_.trace[i].kind == "close" && (clean_.trace[i].file == kDat || clean_.trace[i].file == kOld))
            inputClosed = i;
    EXPECT_LT(renamed, inputClosed);
    EXPECT_EQ(clean_.files.count(kNew), 0u);
}

TEST_P(WindowsCallordFaults, FailedWriteFlushOrReplaceGivesTheLinuxMessageAndFiles) {
    const std::string& bad = clean_.files.at(kBad);
    const struct {
        const char* what;
        Fault fault;
        int status;
        std::string err;
        Files files;
    } cases[] = {
        {"the disk full in the new file",
         {"write", numberOf("write", kNew), kDiskFull},
         255,
         "write to OPERNAM.DAT failed\r\n",
         newFileFailed()},
        {"the disk full in the bad-call list",
         {"write", numberOf("write", kBad), kDiskFull},
         255,
         "write to OP.BAD failed\r\n" + kBadListHalt,
         {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, bad.substr(0, bad.size() / 2)}}},
        {"a failed write of the new file",
         {"write", numberOf("write", kNew)},
         255,
         "write to OPERNAM.DAT failed\r\n",
         newFileFailed()},
        {"a failed flush of the new file",
         {"sync", numberOf("sync", kNew)},
         255,
         "write to OPERNAM.DAT failed\r\n",
         newFileFailed()},
        {"a failed flush of the bad-call list",
         {"sync", numberOf("sync", kBad)},
         255,
         "write to OP.BAD failed\r\n" + kBadListHalt,
         {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, bad}}},
        {"a failed replace",
         {"rename", numberOf("rename", kNew)},
         255,
         "rename of OPERNAM.NEW to OPERNAM.DAT failed (Input/output error), halting program: OPERNAM.DAT is "
         "untouched\r\n",
         newFileFailed()},
        {"a failed delete of the old back-up",
         {"delete", numberOf("delete", kOld)},
         0,
         "delete of OPERNAM.OLD failed (Input/output error)\r\n"
         "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n",
         {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, bad}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FaultRun r = run(c.fault);
        EXPECT_EQ(r.result.status, c.status);
        EXPECT_EQ(r.result.err, c.err);
        EXPECT_TRUE(faults::startsWith(clean_.result.out, r.result.out)) << r.result.out;
        EXPECT_EQ(r.files, c.files);
        expectRecordsWhole(r.files);
    }
}

// Waits until `file` exists; false after thirty seconds.
bool waitFor(const std::string& file) {
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_P(WindowsCallordFaults, SecondRunWhileTheFirstWritesHaltsAndTouchesNothing) {
    harness::ScratchDir dir;
    const std::string paused = dir.path() + ".paused";
    const pid_t first = startPaused(dir, {"write", numberOf("write", kNew)}, paused);
    ASSERT_TRUE(waitFor(paused)) << "the first run did not reach the write of the new file";
    const Files during = harness::readFiles(dir.path());
    const std::vector<std::string> namesDuring = dir.names();

    const harness::RunResult second = harness::runProgram(harness::programPath("callord"), dir.path());
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, kCallordOpening);
    EXPECT_EQ(second.err, "another CALLORD is running in this directory, halting program\r\n");
    EXPECT_EQ(harness::readFiles(dir.path()), during);
    EXPECT_EQ(dir.names(), namesDuring);

    std::filesystem::remove(paused);
    EXPECT_EQ(harness::waitProgram(first), 3);
    EXPECT_EQ(harness::readFiles(dir.path()), clean_.files);
    // The lock leaves no file behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{kBad, kDat, kOld}));
}

// True when the process ends within that many seconds (it is then still
// to be waited for).
bool endsWithin(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Ctrl+C (wine turns SIGINT into it) while the run waits before each
// operation: before the old back-up is deleted the system's own handler
// ends the run at once with the input untouched (with status 0 under wine
// 8, whose handler is not Windows' here); from then on it finishes the
// replace first and ends as Windows ends a program on Ctrl+C.
TEST_P(WindowsCallordFaults, CtrlCBeforeAnyOperationLeavesTheInputOrTheCompleteRun) {
    constexpr int kEndedByCtrlC = 0xC000013A & 0xFF;  // STATUS_CONTROL_C_EXIT, as wine hands it to Linux
    // Held from the first look at the names after OP.BAD is closed.
    const std::size_t held = indexOf("close", kBad) + 1;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        SCOPED_TRACE("Ctrl+C before " + faults::describe(i, clean_.trace[i]));
        harness::ScratchDir dir;
        const std::string paused = dir.path() + ".paused";
        const pid_t pid = startPaused(dir, {"any", static_cast<long>(i + 1)}, paused);
        ASSERT_TRUE(waitFor(paused)) << "the run did not wait there; it ended with "
                                     << (endsWithin(pid, 1) ? harness::waitProgram(pid) : -1);
        kill(pid, SIGINT);
        // Before the hold the system's handler ends the paused run; after,
        // the program's handler notes the event just after the layer's,
        // and the run goes on.
        ASSERT_TRUE(waitFor(paused + ".event"));
        if (i >= held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (i >= held || !endsWithin(pid, 10)) std::filesystem::remove(paused);
        const int status = harness::waitProgram(pid);
        std::filesystem::remove(paused);
        std::filesystem::remove(paused + ".event");
        Files files = harness::readFiles(dir.path());
        if (i < held) {
            EXPECT_TRUE(status == 0 || status == kEndedByCtrlC) << status;
            EXPECT_TRUE(files[kBad] == kStaleBad || faults::startsWith(clean_.files.at(kBad), files[kBad]));
            files.erase(kBad);
            EXPECT_EQ(files, (Files{{kDat, originalRecords()}, {kOld, kStaleOld}}));
        } else {
            EXPECT_EQ(status, kEndedByCtrlC);
            EXPECT_EQ(files, clean_.files);
        }
        EXPECT_FALSE(dir.exists(kNew));
    }
}

TEST_P(WindowsCallordFaults, EndedBeforeAnyOperationThenRunAgainLosesNoRecord) {
    const std::string& cleanDat = clean_.files.at(kDat);
    std::set<std::string> advice;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        SCOPED_TRACE("ended before " + faults::describe(i, clean_.trace[i]));
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        Fault end{"any", static_cast<long>(i + 1)};
        end.end = true;
        const FaultRun first = runWithFault(dir, withMode(end));
        EXPECT_EQ(first.result.status, kEnded);
        const Files& files = first.files;
        expectRecordsWhole(files);
        // OPERNAM.DAT is the input or the whole new file; it is missing only
        // between the two renames, with the input as OPERNAM.OLD.
        if (files.count(kDat)) {
            EXPECT_TRUE(files.at(kDat) == originalRecords() || files.at(kDat) == cleanDat);
        } else {
            EXPECT_TRUE(files.count(kNew) && files.at(kNew) == cleanDat && files.count(kOld));
        }

        // The next run on what was left, by the shipped program and by the
        // Linux one, each on a copy (hard links kept): the same lines (their
        // commands each system's), status and files.
        harness::ScratchDir onWindows, onLinux;
        for (const auto* copy : {&onWindows, &onLinux})
            ASSERT_EQ(
                std::system(
                    ("cp -a " + harness::shellQuoted(dir.path()) + "/. " + harness::shellQuoted(copy->path())).c_str()),
                0);
        const harness::RunResult w = harness::runProgram(harness::programPath("callord"), onWindows.path());
        const harness::RunResult l = harness::runProgram(linuxCallord(), onLinux.path());
        EXPECT_EQ(w.status, l.status);
        EXPECT_EQ(w.out, l.out);
        EXPECT_EQ(w.err, harness::callordLines(l.err));
        EXPECT_EQ(harness::readFiles(onWindows.path()), harness::readFiles(onLinux.path()));
        if (w.status != 3) advice.insert(w.err);

        // The next day's run of the shipped program, and what its advice says.
        bool halted = false;
        const harness::RunResult next = faults::rerunAsKeeper(dir, halted);
        EXPECT_EQ(next.status, 3) << next.err;
        EXPECT_EQ(dir.read(kDat), cleanDat);
        const bool firstCompleted = files.count(kDat) && files.at(kDat) == cleanDat;
        EXPECT_EQ(dir.read(kOld), firstCompleted ? cleanDat : originalRecords());
        EXPECT_FALSE(dir.exists(kNew));
    }
    std::cout << "callord.exe: ended at " << clean_.trace.size() << " points; the next run's halts:\n";
    for (const auto& line : advice) std::cout << "  " << line;
}

// A volume whose file ids tell nothing (an index of 0 and no 128-bit id,
// as some network shares give) or tell files apart only in their 128-bit
// form (as ReFS may): no two files are taken for one, so no run halts or
// refuses on it, and each gives what the shipped program gives on a volume
// with usable ids. A folder that refuses the access to an access list
// still lets OP.BAD be made, which gets none.
TEST(WindowsFileIds, NoHaltOrRefusalRestsOnAFileIdThatTellsNothing) {
    struct Case {
        const char* program;
        Files start;
        std::string env;
    };
    const Files example = harness::readFiles(harness::sourcePath("examples/station"));
    const Files station = {{"OPERNAM.ASC", example.at("OPERNAM.ASC")}, {"NEWOPER.STD", example.at("NEWOPER.STD")}};
    const std::string date = "2026-12-22 10:00:00";
    const std::vector<Case> cases = {
        {"callord", startingFiles(), "FAULT_FILE_ID=zero"},
        {"callord", startingFiles(), "FAULT_FILE_ID=same-index"},
        {"weedout", station, "FAULT_FILE_ID=zero"},
        {"weedout", station, "FAULT_FILE_ID=same-index"},
        {"dedupe", station, "FAULT_FILE_ID=zero"},
        {"callord", {{kDat, originalRecords()}}, "FAULT_DENY_DAC=OP.BAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " with " + c.env);
        harness::ScratchDir plain, faulty;
        faults::writeFiles(plain, c.start);
        faults::writeFiles(faulty, c.start);
        harness::RunOptions shipped;
        shipped.fakeTime = date;
        const harness::RunResult expected = harness::runProgram(harness::programPath(c.program), plain.path(), shipped);
        harness::RunOptions options = faultOptions({c.env}, c.program);
        options.fakeTime = date;
        const harness::RunResult r = harness::runProgram(OPERNAM_WINE_RUN, faulty.path(), options);
        EXPECT_EQ(r.status, expected.status) << r.err;
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.err, expected.err);
        EXPECT_EQ(harness::readFiles(faulty.path()), harness::readFiles(plain.path()));
    }
}

// Another program, started before callord, holding `file` open with
// `access` and `share` (share_holder.exe), until release() or for `ms`.
class Holder {
public:
    Holder(const harness::ScratchDir& dir, const std::string& file, const std::string& access,
           const std::string& share, const std::string& ms = "")
        : ready_(dir.path() + ".held") {
        harness::RunOptions options;
        options.args = {faultProgram("share_holder"), file, access, share, "Z:" + ready_};
        if (!ms.empty()) options.args.push_back(ms);
        pid_ = harness::startProgram(OPERNAM_WINE_RUN, dir.path(), options);
        EXPECT_TRUE(waitFor(ready_)) << "the holder did not start";
    }
    ~Holder() { release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Lets the file go and waits for the holder: 0, or 2 when its own open failed.
    int release() {
        if (pid_ < 0) return status_;
        std::filesystem::remove(ready_);
        status_ = harness::waitProgram(pid_);
        pid_ = -1;
        return status_;
    }

private:
    std::string ready_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// Another program holding the input (a logger, a viewer, a back-up, a
// virus scanner) in each share mode. One that may write it, or does not
// let it be renamed, halts the run before any change, with the line that
// says so; one that reads and shares all lets the run complete, and
// callord's hold keeps any writer out until the new file has the name.
TEST(WindowsHolders, HolderOfTheInputInEachShareModeHaltsBeforeAnyChangeOrLetsTheRunComplete) {
    const std::string writing = "another program has OPERNAM.DAT open for writing: close it, then run again\r\n";
    const struct {
        const char* what;
        const char* access;
        const char* share;
        bool halts;
    } cases[] = {
        {"a logger writing, sharing all", "rw", "rwd", true},
        {"a logger writing, sharing read and write", "w", "rw", true},
        {"a viewer sharing read and write, not delete", "r", "rw", true},
        {"a viewer sharing nothing", "r", "-", true},
        {"a scanner reading, sharing all", "r", "rwd", false},
        {"a back-up reading, sharing read and delete", "r", "rd", false},
    };
    harness::ScratchDir cleanDir;
    faults::writeFiles(cleanDir, startingFiles());
    ASSERT_EQ(harness::runProgram(harness::programPath("callord"), cleanDir.path()).status, 3);
    const Files cleanFiles = harness::readFiles(cleanDir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        Holder holder(dir, kDat, c.access, c.share);
        const harness::RunResult r = harness::runProgram(harness::programPath("callord"), dir.path());
        EXPECT_EQ(holder.release(), 0) << "the holder could not open the file";
        if (c.halts) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, kCallordOpening);
            EXPECT_EQ(r.err, writing);
            EXPECT_EQ(harness::readFiles(dir.path()), startingFiles());
        } else {
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_EQ(harness::readFiles(dir.path()), cleanFiles);
        }
    }
}

// While callord holds the input, a writer's open of it is refused, and
// another program's save over it too: the run is never written under.
TEST(WindowsHolders, WhileTheRunHoldsTheInputNoOtherProgramWritesIt) {
    harness::ScratchDir dir;
    const std::string paused = dir.path() + ".paused";
    faults::writeFiles(dir, startingFiles());
    Fault fault{"write", 1};
    fault.pause = paused;
    // Paused at the first write of OP.BAD, the input open.
    const pid_t run = harness::startProgram(OPERNAM_WINE_RUN, dir.path(), faultOptions(faultEnvironment(fault, "")));
    ASSERT_TRUE(waitFor(paused));
    for (const char* access : {"w", "rw"}) {
        SCOPED_TRACE(access);
        Holder writer(dir, kDat, access, "rwd", "1");
        EXPECT_EQ(writer.release(), 2) << "a writer opened the input during the run";
    }
    std::filesystem::remove(paused);
    EXPECT_EQ(harness::waitProgram(run), 3);
    EXPECT_EQ(dir.read(kOld), originalRecords());
}

// A back-up or a scanner holding OPERNAM.OLD for a moment, letting no one
// delete it: the delete is tried again and the run completes. One that
// holds it longer than the run waits: the line names the refused step,
// and nothing is replaced.
TEST(WindowsHolders, SharingRefusalIsTriedAgainThenNamesTheStep) {
    harness::ScratchDir cleanDir;
    faults::writeFiles(cleanDir, startingFiles());
    ASSERT_EQ(harness::runProgram(harness::programPath("callord"), cleanDir.path()).status, 3);
    {
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        Holder holder(dir, kOld, "r", "r", "800");
        const auto start = std::chrono::steady_clock::now();
        const harness::RunResult r = harness::runProgram(harness::programPath("callord"), dir.path());
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(harness::readFiles(dir.path()), harness::readFiles(cleanDir.path()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    {
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        Holder holder(dir, kOld, "r", "r");
        const harness::RunResult r = harness::runProgram(harness::programPath("callord"), dir.path());
        EXPECT_EQ(holder.release(), 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  "the delete of OPERNAM.OLD was refused: another program holds it; close it, then run again\r\n"
                  "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n");
        Files files = harness::readFiles(dir.path());
        files.erase(kBad);
        EXPECT_EQ(files, (Files{{kDat, originalRecords()}, {kOld, kStaleOld}}));
    }
}

// Each program of the keeper's sequence with the same file operation
// failing on Windows and on Linux (the Linux fault library): the same
// status, console and files. Each operation that reads, writes, flushes,
// truncates, renames, links or deletes a data file is failed in turn with
// an I/O error, and each write with the disk filling up.
struct Sequence {
    const char* program;
    std::vector<const char*> files;  // of the example station
    const char* date;
};

void PrintTo(const Sequence& sequence, std::ostream* os) { *os << sequence.program; }

class SameFaultAsLinux : public ::testing::TestWithParam<Sequence> {};

TEST_P(SameFaultAsLinux, GivesTheLinuxStatusConsoleAndFiles) {
    const Sequence& sequence = GetParam();
    if (!faults::shimAvailable()) GTEST_SKIP() << "the Linux fault library is not built in sanitizer builds";
    Files start;
    for (const char* name : sequence.files) {
        std::ifstream in(harness::sourcePath(std::string("examples/station/") + name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        start[name] = bytes.str();
    }
    auto onLinux = [&](const faults::Fault& fault) {
        return faults::runOnFiles(linuxProgram(sequence.program), start, fault, sequence.date);
    };
    auto onWindows = [&](const Fault& fault) {
        harness::ScratchDir dir;
        faults::writeFiles(dir, start);
        return runWithFault(dir, fault, sequence.program, sequence.date);
    };
    const faults::FaultRun linuxClean = onLinux(faults::Fault{});
    const FaultRun windowsClean = onWindows(Fault{});
    ASSERT_EQ(windowsClean.result.status, linuxClean.result.status) << windowsClean.result.err;
    ASSERT_EQ(windowsClean.files, linuxClean.files);

    std::set<std::pair<std::string, std::string>> operations;
    const std::set<std::string> kinds = {"read", "write", "sync", "truncate", "rename", "link", "delete"};
    for (const Operation& op : linuxClean.trace)
        if (op.file != "." && kinds.count(op.kind)) operations.insert({op.kind, op.file});
    int compared = 0;
    for (const auto& [kind, file] : operations) {
        const std::vector<long> linuxNumbers = numbersOf(linuxClean.trace, kind, file);
        const std::vector<long> windowsNumbers = numbersOf(windowsClean.trace, kind, file);
        // Windows may empty a file as it opens it, and read in other pieces;
        // callord's replace differs (Linux links the input and swaps the new
        // file in, Windows renames the input it holds open): only the steps
        // both make count.
        const bool lastStep = std::string(sequence.program) == "callord" &&
                              (file == kNew || file == kOld || file == kDat) &&
                              (kind == "rename" || kind == "delete" || kind == "link");
        if (lastStep && windowsNumbers.size() != linuxNumbers.size()) continue;
        if (kind != "read" && kind != "truncate") {
            EXPECT_EQ(windowsNumbers.size(), linuxNumbers.size()) << "the " << kind << "s of " << file;
        }
        // Of many operations (a file read or written line by line), the
        // first three, the middle one and the last two.
        const std::size_t count = std::min(linuxNumbers.size(), windowsNumbers.size());
        std::set<std::size_t> picked;
        for (std::size_t i = 0; i < count; ++i)
            if (count <= 6 || i < 3 || i == count / 2 || i + 2 >= count) picked.insert(i);
        for (std::size_t i : picked) {
            for (bool diskFull : {false, true}) {
                if (diskFull && kind != "write") continue;
                SCOPED_TRACE(kind + " " + std::to_string(i + 1) + " of " + file + (diskFull ? ", disk full" : ""));
                faults::Fault linuxFault{kind, linuxNumbers[i], diskFull ? ENOSPC : EIO};
                if (diskFull) linuxFault.cut = faults::Cut::kDiskFull;
                const faults::FaultRun l = onLinux(linuxFault);
                const FaultRun w = onWindows(Fault{kind, windowsNumbers[i], diskFull ? kDiskFull : kIoError});
                EXPECT_EQ(w.result.status, l.result.status);
                EXPECT_EQ(w.result.out, l.result.out);
                EXPECT_EQ(w.result.err, harness::callordLines(l.result.err));
                EXPECT_EQ(w.files, l.files);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
    std::cout << sequence.program << ".exe: " << compared << " faults, each as on Linux\n";
}

INSTANTIATE_TEST_SUITE_P(Programs, SameFaultAsLinux,
                         ::testing::Values(Sequence{"callord", {"OPERNAM.DAT"}, "2026-12-22 10:00:00"},
                                           Sequence{"weedout", {"OPERNAM.ASC"}, "2026-12-22 10:00:00"},
                                           Sequence{"dedupe", {"NEWOPER.STD"}, "2026-12-22 10:00:00"}),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                             return std::string(info.param.program);
                         });

INSTANTIATE_TEST_SUITE_P(Volumes, WindowsCallordFaults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithoutHardLinks") : std::string("WithHardLinks");
                         });

}  // namespace
