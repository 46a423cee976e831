// callord with each data-file operation of its run failing in turn, with
// the process killed before each one and run again, and with a signal to
// stop arriving before each one: the message, the exit code and every file
// afterwards. OPERNAM.DAT is never a partial file, the records are always
// whole in OPERNAM.DAT or OPERNAM.OLD, and the runs after a kill bring
// them back. Each walk is made on a file system with hard links and on one
// without (every link refused, as on FAT).
#include "tests/faults/callord_walk.h"
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

// The fault library's runs and the files of callord's walks.
using namespace faults;

std::string program() { return harness::programPath("callord"); }

const std::string kBadListHalt =
    "OP.BAD is not whole, halting program: OPERNAM.DAT and OPERNAM.OLD are untouched; make room, then run again\r\n";
const std::string kNoNewFile =
    "nothing was replaced: OPERNAM.NEW could not be created and OPERNAM.DAT is untouched; make room, then run "
    "again\r\n";

struct Expected {
    int status;
    std::string err;
    Files files;
    bool stdoutWhole;  // the clean run's standard output, else a prefix of it
};

// Walks on a file system with hard links (false) and without (true).
class CallordFaults : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!faults::shimAvailable()) GTEST_SKIP() << "the fault library is not built in sanitizer builds";
        clean_ = run(Fault{});
        ASSERT_EQ(clean_.result.status, 3) << clean_.result.err;
        ASSERT_FALSE(clean_.trace.empty());

        // The library itself changes nothing.
        harness::ScratchDir plain;
        faults::writeFiles(plain, startingFiles());
        const harness::RunResult r = harness::runProgram(program(), plain.path());
        ASSERT_EQ(r.out, clean_.result.out);
        ASSERT_EQ(harness::readFiles(plain.path()), clean_.files);
    }

    Fault withMode(Fault fault) const {
        fault.noLinks = GetParam();
        return fault;
    }

    FaultRun run(const Fault& fault) const { return faults::runOnFiles(program(), startingFiles(), withMode(fault)); }

    std::size_t indexOf(const std::string& kind, const std::string& file) const {
        return faults::indexOf(clean_.trace, kind, file);
    }
    Files newFileFailed() const { return faults::newFileFailed(clean_.files); }

    Expected expectedAfterFault(std::size_t i) const;

    FaultRun clean_;
};

// What a run must leave when operation `i` of the clean trace fails.
Expected CallordFaults::expectedAfterFault(std::size_t i) const {
    const Files& cleanFiles = clean_.files;
    const Operation& op = clean_.trace[i];
    const std::string file = op.file;
    Expected e{0, "", cleanFiles, false};
    const Expected complete{3, "", cleanFiles, true};
    if (file == "." && op.kind == "open") {
        e.err = "can't open this directory to lock and sync it (Input/output error), halting program\r\n";
        e.files = startingFiles();
    } else if (file == "." && op.kind == "lock") {
        e = complete;  // no lock: the run goes on
    } else if (file == "." && i < indexOf("rename", kNew)) {
        // OPERNAM.OLD's name may not be on disk: the input keeps its name alone.
        e = {255, "sync of this directory failed, halting program: OPERNAM.DAT is untouched\r\n", newFileFailed(),
             true};
    } else if (file == ".") {
        e = {255, "sync of this directory failed: the new names may not be on disk\r\n", cleanFiles, true};
    } else if (op.kind == "stat" && file == kNew) {
        e.err = "can't look for OPERNAM.NEW, halting program\r\n";
        e.files = startingFiles();
    } else if (op.kind == "open" && file == kDat) {
        e.err = "Can't open OPERNAM.DAT, halting program\r\n";
        e.files = startingFiles();
    } else if ((op.kind == "open" || op.kind == "truncate") && file == kBad) {
        e.err = "Can't open OP.BAD, halting program\r\n";
        e.files = startingFiles();
    } else if (op.kind == "read") {
        e.err = "Can't read OPERNAM.DAT, halting program\r\n";
        e.files = startingFiles();
        e.files[kBad] = cleanFiles.at(kBad).substr(0, faults::bytesWritten(clean_.trace, i, kBad));
    } else if ((op.kind == "write" || op.kind == "sync" || op.kind == "close") && file == kBad) {
        // Nothing after the failed piece is written: the list ends where it
        // was whole, and the record files are untouched.
        e = {255, "write to OP.BAD failed\r\n" + kBadListHalt, startingFiles(), false};
        e.files[kBad] = cleanFiles.at(kBad);
        if (op.kind == "write") e.files[file].erase(faults::bytesWritten(clean_.trace, i, file));
    } else if (op.kind == "delete" && file == kNew) {
        // After the swap: OPERNAM.NEW is a second name of the input, OPERNAM.OLD.
        e = {255, "delete of OPERNAM.NEW failed: it is a second name of OPERNAM.OLD; rm OPERNAM.NEW\r\n", cleanFiles,
             true};
        e.files[kNew] = originalRecords();
    } else if (op.kind == "delete") {
        // OPERNAM.OLD still stands, so the input cannot take its name.
        e.err = "delete of OPERNAM.OLD failed (Input/output error)\r\n"
                "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n";
        e.files = {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, cleanFiles.at(kBad)}};
    } else if (op.kind == "link" || (op.kind == "stat" && file == kOld)) {
        e.err = "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n";
        e.files = {{kDat, originalRecords()}, {kBad, cleanFiles.at(kBad)}};
    } else if (op.kind == "open" && file == kNew) {
        // The second name undone: the input is OPERNAM.DAT alone, untouched.
        e.err = "Can't open OPERNAM.DAT, halting program\r\n" + kNoNewFile;
        e.files = newFileFailed();
    } else if (op.kind == "rename") {
        // Either rename of the replace: the new file never takes the name.
        const std::string from = file == kNew ? "OPERNAM.NEW to OPERNAM.DAT" : "OPERNAM.DAT to OPERNAM.OLD";
        e = {255, "rename of " + from + " failed (Input/output error), halting program: OPERNAM.DAT is untouched\r\n",
             newFileFailed(), true};
    } else if (file == kNew) {
        // A write, sync or close of the new file: it never takes the name.
        e = {255, "write to OPERNAM.DAT failed\r\n", newFileFailed(), true};
    } else if (op.kind == "close" && file == kDat) {
        // The input, by then under the name OPERNAM.OLD.
        e = {255, "close of OPERNAM.OLD failed\r\n", cleanFiles, true};
    } else {
        ADD_FAILURE() << "callord made an operation not expected of it: " << op.kind << " " << file;
    }
    return e;
}

TEST_P(CallordFaults, CompleteRunSyncsEachFileBeforeItsNameChanges) {
    const std::vector<Operation>& t = clean_.trace;
    const std::size_t newRenamed = indexOf("rename", kNew);
    EXPECT_LT(indexOf("sync", kBad), indexOf("delete", kOld));
    EXPECT_LT(indexOf("write", kNew), indexOf("sync", kNew));
    EXPECT_LT(indexOf("sync", kNew), indexOf("close", kNew));
    EXPECT_LT(indexOf("close", kNew), newRenamed);
    // The directory is synced after the rename, and with hard links also
    // before it, so that OPERNAM.OLD is on disk before the name changes.
    std::vector<std::size_t> directorySyncs;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == "sync" && t[i].file == ".") directorySyncs.push_back(i);
    ASSERT_EQ(directorySyncs.size(), GetParam() ? 1u : 2u);
    EXPECT_LT(newRenamed, directorySyncs.back());
    if (!GetParam()) {
        EXPECT_LT(indexOf("link", kDat), directorySyncs.front());
        EXPECT_LT(directorySyncs.front(), newRenamed);
    }
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const Operation& op) { return op.kind == "sync"; }),
              GetParam() ? 3 : 4);
    // Without hard links the input is renamed just before the new file.
    if (GetParam()) {
        EXPECT_EQ(indexOf("rename", kDat) + 1, newRenamed);
    }
    EXPECT_EQ(clean_.files.count(kNew), 0u);
}

TEST_P(CallordFaults, EachOperationFailingGivesItsMessageExitCodeAndFiles) {
    int injected = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        const Operation& op = clean_.trace[i];
        std::vector<int> errors{EIO};
        if (op.kind == "write") errors.push_back(ENOSPC);
        // An interrupted read or write is made again: the run is the clean one.
        if (op.kind == "read" || op.kind == "write") errors.push_back(EINTR);
        for (int error : errors) {
            SCOPED_TRACE(faults::describe(i, op) + ", errno " + std::to_string(error));
            const FaultRun r = run(Fault{"any", static_cast<long>(i + 1), error});
            ++injected;
            const Expected e = error == EINTR ? Expected{3, "", clean_.files, true} : expectedAfterFault(i);
            EXPECT_EQ(r.result.status, e.status);
            EXPECT_EQ(r.result.err, e.err);
            if (e.stdoutWhole) {
                EXPECT_EQ(r.result.out, clean_.result.out);
            } else {
                EXPECT_TRUE(faults::startsWith(clean_.result.out, r.result.out)) << r.result.out;
            }
            EXPECT_EQ(r.files, e.files);
            expectRecordsWhole(r.files);
        }
    }
    std::cout << "callord: " << injected << " faults injected over " << clean_.trace.size() << " operations\n";
}

TEST_P(CallordFaults, KilledBeforeAnyOperationThenRunAgainLosesNoRecord) {
    const std::string& cleanDat = clean_.files.at(kDat);
    int leftovers = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        SCOPED_TRACE("killed before " + faults::describe(i, clean_.trace[i]));
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        Fault kill{"any", static_cast<long>(i + 1)};
        kill.kill = true;
        const FaultRun first = faults::runWithFault(program(), dir.path(), withMode(kill));
        EXPECT_EQ(first.result.status, 128 + SIGKILL);
        const Files files = harness::readFiles(dir.path());
        expectRecordsWhole(files);
        // OPERNAM.DAT is the input or the whole new file; it is missing only
        // between the two renames of a file system without hard links.
        if (files.count(kDat)) {
            EXPECT_TRUE(files.at(kDat) == originalRecords() || files.at(kDat) == cleanDat);
        } else {
            EXPECT_TRUE(GetParam() && files.count(kNew) && files.at(kNew) == cleanDat);
        }

        // The next day's run, and what its advice says: as if nothing had happened.
        bool halted = false;
        const harness::RunResult next = faults::rerunAsKeeper(dir, halted);
        leftovers += halted;
        EXPECT_EQ(next.status, 3) << next.err;
        EXPECT_EQ(dir.read(kDat), cleanDat);
        const bool firstCompleted = files.count(kDat) && files.at(kDat) == cleanDat;
        EXPECT_EQ(dir.read(kOld), firstCompleted ? cleanDat : originalRecords());
        EXPECT_FALSE(dir.exists(kNew));
    }
    std::cout << "callord: killed at " << clean_.trace.size() << " points, " << leftovers << " leaving the new file\n";
}

TEST_P(CallordFaults, SignalToStopBeforeAnyOperationLeavesTheInputOrTheCompleteRun) {
    // Signals wait from the removal of the old back-up on; before it, the
    // run ends at once with the input untouched.
    const std::size_t held = indexOf("delete", kOld);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " before " + faults::describe(i, clean_.trace[i]));
            harness::ScratchDir dir;
            faults::writeFiles(dir, startingFiles());
            Fault stop{"any", static_cast<long>(i + 1)};
            stop.stop = true;
            const pid_t pid = faults::startWithFault(program(), dir.path(), withMode(stop));
            ASSERT_EQ(harness::waitProgram(pid, true), harness::kStopped);
            kill(pid, signal);
            kill(pid, SIGCONT);
            EXPECT_EQ(harness::waitProgram(pid), 128 + signal);
            Files files = harness::readFiles(dir.path());
            if (i < held) {
                // OP.BAD: the old list, or the new one up to where it stopped.
                EXPECT_TRUE(files[kBad] == kStaleBad || faults::startsWith(clean_.files.at(kBad), files[kBad]));
                files.erase(kBad);
                EXPECT_EQ(files, (Files{{kDat, originalRecords()}, {kOld, kStaleOld}}));
            } else {
                EXPECT_EQ(files, clean_.files);
            }
            EXPECT_FALSE(dir.exists(kNew));
        }
    }
}

TEST_P(CallordFaults, SecondRunWhileTheFirstWritesHaltsAndTouchesNothing) {
    harness::ScratchDir dir;
    faults::writeFiles(dir, startingFiles());
    Fault stop{"any", static_cast<long>(indexOf("write", kNew) + 1)};
    stop.stop = true;
    const pid_t first = faults::startWithFault(program(), dir.path(), withMode(stop));
    ASSERT_EQ(harness::waitProgram(first, true), harness::kStopped);
    const Files during = harness::readFiles(dir.path());
    const std::vector<std::string> namesDuring = dir.names();

    const harness::RunResult second = harness::runProgram(program(), dir.path());
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, kCallordOpening);
    EXPECT_EQ(second.err, "another CALLORD is running in this directory, halting program\r\n");
    EXPECT_EQ(harness::readFiles(dir.path()), during);
    EXPECT_EQ(dir.names(), namesDuring);

    kill(first, SIGCONT);
    EXPECT_EQ(harness::waitProgram(first), 3);
    EXPECT_EQ(harness::readFiles(dir.path()), clean_.files);
}

// Another program writes OPERNAM.DAT before each operation of the run from
// the first read on: one appends a record in place, one saves the file
// with the record added under another name and renames it over, one
// empties it and writes the record alone (a program that failed while it
// rewrote its file). No record the run read is ever lost: each stays in
// OPERNAM.DAT, in an OPERNAM.OLD that is no second name of it, or in
// OPERNAM.SRT, which the halt names and the next run leaves alone (of the
// records that fail the screen, which the new file never holds, an emptied
// input leaves the lines of OP.BAD). A halt leaves OPERNAM.DAT as the other
// program made it; a complete run has its record in OPERNAM.DAT.
TEST_P(CallordFaults, AnotherProgramWritingTheInputAtAnyStepLosesNoRecord) {
    const std::string input = originalRecords().substr(0, 6 * kRecordSize);
    const std::string added = harness::taggedRecord("QE5FG", "20-Dec-2026", 7);
    const Files start{{kDat, input}, {kOld, kStaleOld}, {kBad, kStaleBad}};
    const FaultRun clean = faults::runOnFiles(program(), start, withMode(Fault{}));
    ASSERT_EQ(clean.result.status, 3);
    const std::string changed = "OPERNAM.DAT changed while it was read, halting program: run again\r\n";
    const std::string saved = "another program saved OPERNAM.DAT during the run, halting program: run again\r\n";
    const std::string kept =
        "the records read are kept, sorted, in OPERNAM.SRT: compare it with OPERNAM.DAT (opdump), then run again\r\n";
    const std::set<std::string> keptRecords = harness::recordSet(clean.files.at(kDat));
    std::map<std::string, int> outcomes;
    const std::size_t firstRead = faults::indexOf(clean.trace, "read", kDat);
    // Without hard links no name stands for the input between its rename to
    // OPERNAM.OLD and the new file's rename: an append or a rewrite there
    // finds no file, a save makes one of the record alone, which stays.
    const std::size_t nameless = GetParam() ? faults::indexOf(clean.trace, "rename", kNew) : clean.trace.size();
    using Writer = Fault::Writer;
    for (Writer writer : {Writer::kAppend, Writer::kSave, Writer::kRewrite}) {
        const char* how = writer == Writer::kAppend ? "appended" : writer == Writer::kSave ? "saved" : "rewritten";
        for (std::size_t i = firstRead; i < clean.trace.size(); ++i) {
            SCOPED_TRACE(std::string(how) + " before " + faults::describe(i, clean.trace[i]));
            harness::ScratchDir dir;
            faults::writeFiles(dir, start);
            Fault write{"any", static_cast<long>(i + 1)};
            write.appendTo = kDat;
            write.appendBytes = added;
            write.writer = writer;
            const FaultRun r = faults::runWithFault(program(), dir.path(), withMode(write));
            Files files = harness::readFiles(dir.path());
            ASSERT_FALSE(files.count(kNew)) << r.result.err;
            ASSERT_FALSE(files.count("LOGGER.TMP"));
            const bool oldIsDat = dir.exists(kOld) && faults::sameFile(dir.file(kDat), dir.file(kOld));
            EXPECT_FALSE(oldIsDat);
            std::set<std::string> found = harness::recordSet(files[kDat]);
            for (const char* name : {kOld, kKept})
                if (files.count(name)) found.merge(harness::recordSet(files[name]));
            // What the other program's file is: the input with the record
            // added, the record alone, or nothing where no file had the name.
            const bool written = i != nameless || writer == Writer::kSave;
            const std::string others = !written                                      ? ""
                                       : i == nameless || writer == Writer::kRewrite ? added
                                                                                     : input + added;
            // The records the run read: all of the input, unless it was
            // emptied before the run read it.
            std::set<std::string> read = writer == Writer::kRewrite && i == firstRead ? std::set<std::string>{}
                                         : writer == Writer::kRewrite                 ? keptRecords
                                                                                      : harness::recordSet(input);
            if (written) read.insert(added);
            // Told apart by their tags (a kept record's date separators change).
            std::set<std::string> foundTags;
            for (const std::string& record : found) foundTags.insert(record.substr(0, 2));
            for (const std::string& record : read) EXPECT_TRUE(foundTags.count(record.substr(0, 2))) << "a record lost";
            EXPECT_EQ(files[kBad], clean.files.at(kBad).substr(0, files[kBad].size()));
            if (r.result.status == 3) {
                EXPECT_EQ(r.result.err, "");
                EXPECT_TRUE(harness::recordSet(files[kDat]).count(added) || !written)
                    << "a complete run without the other's record";
            } else {
                EXPECT_EQ(r.result.status, 0);
                EXPECT_EQ(files[kDat], others) << "a halt changed the other program's file";
                const bool keptSorted = files.count(kKept) != 0;
                EXPECT_TRUE(r.result.err == changed + (keptSorted ? kept : "") ||
                            r.result.err == saved + (keptSorted ? kept : ""))
                    << r.result.err;
                if (keptSorted) {
                    EXPECT_EQ(files[kKept], read.empty() || read.size() == 1 ? others : clean.files.at(kDat));
                }
            }
            ++outcomes[std::to_string(r.result.status) + (files.count(kKept) ? " kept" : "")];

            // The next run sorts what is there and leaves the kept file alone.
            const harness::RunResult next = harness::runProgram(program(), dir.path());
            EXPECT_EQ(next.status, 3) << next.err;
            const Files after = harness::readFiles(dir.path());
            if (files.count(kKept)) {
                EXPECT_EQ(after.at(kKept), files.at(kKept));
            }
            EXPECT_TRUE(harness::recordSet(after.at(kDat)).count(added) || !written);
        }
    }
    // Every way out was seen: a complete run, a halt before the new file, a
    // halt that kept it.
    EXPECT_TRUE(outcomes.count("3") && outcomes.count("0") && outcomes.count("0 kept"));
    for (const auto& [outcome, n] : outcomes)
        std::cout << "callord beside a writer: status " << outcome << ": " << n << "\n";
}

// Another program opens the input for writing while the run waits before
// each step of its replace (its open starts breaking callord's lease):
// the run halts without replacing the input, and the writer's open never
// waits for callord to end.
TEST_P(CallordFaults, WriterOpeningTheInputDuringTheRunHaltsItAndIsNotKeptWaiting) {
    const std::string changed = "OPERNAM.DAT changed while it was read, halting program: run again\r\n";
    const std::string kept =
        "the records read are kept, sorted, in OPERNAM.SRT: compare it with OPERNAM.DAT (opdump), then run again\r\n";
    const struct {
        const char* what;
        std::size_t before;
        Files files;
        std::string err;
    } cases[] = {
        {"before OP.BAD is synced",
         indexOf("sync", kBad),
         {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, clean_.files.at(kBad)}},
         changed},
        {"while the new file is written",
         indexOf("write", kNew),
         {{kDat, originalRecords()}, {kBad, clean_.files.at(kBad)}, {kKept, clean_.files.at(kDat)}},
         changed + kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        Fault stop{"any", static_cast<long>(c.before + 1)};
        stop.stop = true;
        // Its standard error kept beside the folder.
        const std::string err = dir.path() + ".err";
        harness::RunOptions options;
        options.args = {"-c", "exec \"$0\" 2>\"$1\"", program(), err};
        options.env = faults::faultEnvironment(withMode(stop));
        const pid_t pid = harness::startProgram("/bin/sh", dir.path(), options);
        ASSERT_EQ(harness::waitProgram(pid, true), harness::kStopped);
        // The lease's break starts; callord, stopped, cannot let it go yet.
        const int refused = open(dir.file(kDat).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
        EXPECT_EQ(refused, -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        kill(pid, SIGCONT);
        // Once it goes on, the writer's open goes through at once (the lease
        // would hold it 45 s).
        const auto start = std::chrono::steady_clock::now();
        const int writer = open(dir.file(kDat).c_str(), O_WRONLY | O_APPEND);
        EXPECT_GE(writer, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(harness::waitProgram(pid), 0);
        close(writer);
        EXPECT_EQ(harness::readFiles(dir.path()), c.files);
        std::ifstream errText(err, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errText), {}), c.err);
        std::remove(err.c_str());
    }
}

TEST_P(CallordFaults, NewFileHasTheInputsModeBeforeItsFirstRecord) {
    for (unsigned mode : {0600u, 0640u, 0444u}) {
        harness::ScratchDir dir;
        faults::writeFiles(dir, startingFiles());
        ASSERT_EQ(chmod(dir.file(kDat).c_str(), mode), 0);
        Fault stop{"any", static_cast<long>(indexOf("write", kNew) + 1)};
        stop.stop = true;
        const pid_t pid = faults::startWithFault(program(), dir.path(), withMode(stop));
        ASSERT_EQ(harness::waitProgram(pid, true), harness::kStopped);
        struct stat info {};
        EXPECT_EQ(stat(dir.file(kNew).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_size, 0);
        kill(pid, SIGCONT);
        EXPECT_EQ(harness::waitProgram(pid), 3);
    }
}

// callord hands its output to the system in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

// An OP.BAD of several pieces whose write fails: nothing after it is
// written (no hole), its failure is said once, and the run halts before
// the record files change.
TEST_P(CallordFaults, FailedWriteToTheBadCallListEndsItAndHaltsBeforeTheReplace) {
    std::string input;
    for (unsigned i = 0; i < 6000; ++i) input += harness::taggedRecord("qa1bc", "01-Jan-1995", i);
    for (unsigned i = 0; i < 5; ++i) input += harness::taggedRecord("QA1BC", "01-Jan-1995", i);
    const FaultRun clean = faults::runOnFiles(program(), {{kDat, input}}, withMode(Fault{}));
    ASSERT_EQ(clean.result.status, 3);
    const std::string& list = clean.files.at(kBad);
    ASSERT_GT(list.size(), 3 * kPiece);
    Fault second{"write", 2, EIO};
    // The disk fills up in the first piece: half of it is stored, the rest
    // and every later write fail, the new file's too.
    Fault full{"write", 1, ENOSPC};
    full.cut = faults::Cut::kDiskFull;
    const struct {
        const char* what;
        Fault fault;
        std::string err;
        Files files;
    } cases[] = {
        {"the second piece fails",
         second,
         "write to OP.BAD failed\r\n" + kBadListHalt,
         {{kDat, input}, {kBad, list.substr(0, kPiece)}}},
        {"the disk fills up",
         full,
         "write to OP.BAD failed\r\n" + kBadListHalt,
         {{kDat, input}, {kBad, list.substr(0, kPiece / 2)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FaultRun r = faults::runOnFiles(program(), {{kDat, input}}, withMode(c.fault));
        EXPECT_EQ(r.result.status, 255);
        EXPECT_EQ(r.result.err, c.err);
        EXPECT_TRUE(r.files == c.files);
    }
}

TEST_P(CallordFaults, FailedWriteAndCloseOfOneFileAreReportedOnce) {
    // OP.BAD on a full device, and its close (the second) failing as well.
    harness::ScratchDir dir;
    Files files = startingFiles();
    files.erase(kBad);
    faults::writeFiles(dir, files);
    MAKE_DEVICE_OR_SKIP(dir, kBad, "/dev/full");
    const FaultRun r = faults::runWithFault(program(), dir.path(), withMode(Fault{"close", 2}));
    ASSERT_EQ(r.trace.back().kind + " " + r.trace.back().file, "close OP.BAD");
    EXPECT_EQ(r.result.status, 255);
    EXPECT_EQ(r.result.err, "write to OP.BAD failed\r\n" + kBadListHalt);
    EXPECT_EQ(r.result.out, kCallordOpening);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CallordFaults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithoutHardLinks" : "WithHardLinks";
                         });

}  // namespace
