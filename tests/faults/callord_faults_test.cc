// callord with each data-file operation of its run failing in turn, and
// with the process killed before each one: the message, the exit code and
// every file afterwards; the records always whole in OPERNAM.DAT or
// OPERNAM.OLD.
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>
#include <string>

namespace {

using faults::Fault;
using faults::FaultRun;
using faults::Files;
using faults::Operation;

const char* const kDat = "OPERNAM.DAT";
const char* const kOld = "OPERNAM.OLD";
const char* const kBad = "OP.BAD";
const char* const kStaleOld = "back-up of an earlier run\r\n";
const char* const kStaleBad = "bad calls of an earlier run\r\n";

std::string program() { return harness::programPath("callord"); }

// Four records kept (out of date order, one with "/" separators), two
// rejected, and a partial record at the end.
std::string originalRecords() {
    using faults::makeRecord;
    return makeRecord("QA1BC", "15-Mar-1992", 1) + makeRecord("qa1bc", "01-Jan-1995", 2) +
           makeRecord("QB2CD/P", "02/Feb/2024", 3) + makeRecord("QC3DE", "31-Dec-1999", 4) +
           makeRecord("QA12BC", "05-May-2005", 5) + makeRecord("QD4EF-9", "10-Oct-1989", 6) +
           std::string(100, 'x');
}

Files startingFiles() {
    return {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, kStaleBad}};
}

FaultRun run(const Fault& fault) { return faults::runOnFiles(program(), startingFiles(), fault); }

// The records are never lost: the input stands whole under one of its names.
void expectRecordsWhole(const Files& files) {
    auto is = [&](const char* name) { return files.count(name) && files.at(name) == originalRecords(); };
    EXPECT_TRUE(is(kDat) || is(kOld)) << "the original records are in neither file";
}

struct Expected {
    int status;
    std::string err;
    Files files;
    bool stdoutWhole;  // the clean run's standard output, else a prefix of it
};

// What a run must leave when operation `i` of the clean trace fails.
Expected expectedAfterFault(const FaultRun& clean, std::size_t i) {
    const Files& cleanFiles = clean.files;
    const Operation& op = clean.trace[i];
    const std::string file = op.file;
    Expected e{0, "", cleanFiles, false};
    if (op.kind == "open" && file == kDat && faults::countBefore(clean.trace, i, op.kind, file) == 0) {
        e.err = "Can't open OPERNAM.DAT, halting program\r\n";
        e.files = startingFiles();
    } else if (op.kind == "open" && file == kBad) {
        e.err = "Can't open OP.BAD, halting program\r\n";
        e.files = startingFiles();
    } else if (op.kind == "read") {
        e.err = "Can't read OPERNAM.DAT, halting program\r\n";
        e.files = startingFiles();
        e.files[kBad] = cleanFiles.at(kBad).substr(0, faults::bytesWritten(clean.trace, i, kBad));
    } else if (op.kind == "delete") {
        e = {3, clean.result.err, cleanFiles, true};  // ignored: the rename replaces the old back-up
    } else if (op.kind == "rename") {
        e.err = "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n";
        e.files = {{kDat, originalRecords()}, {kBad, cleanFiles.at(kBad)}};
    } else if (op.kind == "open" && file == kDat) {
        e.err = "Can't open OPERNAM.DAT, halting program\r\n";
        e.files = {{kOld, originalRecords()}, {kBad, cleanFiles.at(kBad)}};
    } else if (op.kind == "write") {
        // That one write is missing; the run goes on and ends with 255.
        e = {255, "write to " + file + " failed\r\n", cleanFiles, true};
        e.files[file].erase(faults::bytesWritten(clean.trace, i, file), static_cast<std::size_t>(op.bytes));
    } else if (op.kind == "close") {
        e = {255, "", cleanFiles, true};
    } else {
        ADD_FAILURE() << "callord made an operation not expected of it: " << op.kind << " " << file;
    }
    return e;
}

class CallordFaults : public ::testing::Test {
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

    FaultRun clean_;
};

TEST_F(CallordFaults, EachOperationFailingGivesItsMessageExitCodeAndFiles) {
    int injected = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        const Operation& op = clean_.trace[i];
        for (int error : op.kind == "write" ? std::vector<int>{EIO, ENOSPC} : std::vector<int>{EIO}) {
            SCOPED_TRACE(faults::describe(i, op) + ", errno " + std::to_string(error));
            const FaultRun r = run(Fault{"any", static_cast<long>(i + 1), error});
            ++injected;
            const Expected e = expectedAfterFault(clean_, i);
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
    std::cout << "callord: " << injected << " faults injected over " << clean_.trace.size()
              << " operations\n";
}

TEST_F(CallordFaults, KilledBeforeAnyOperationLosesNoRecord) {
    const std::string& cleanDat = clean_.files.at(kDat);
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        SCOPED_TRACE("killed before " + faults::describe(i, clean_.trace[i]));
        Fault kill{"any", static_cast<long>(i + 1)};
        kill.kill = true;
        const FaultRun r = run(kill);
        EXPECT_EQ(r.result.status, 128 + SIGKILL);
        const Files& files = r.files;
        expectRecordsWhole(files);
        // A new file cut short holds whole sorted records only.
        if (files.count(kDat) && files.at(kDat) != originalRecords()) {
            EXPECT_TRUE(faults::startsWith(cleanDat, files.at(kDat)));
            EXPECT_EQ(files.at(kDat).size() % faults::kRecordSize, 0u);
        }
        if (files.count(kBad) && files.at(kBad) != kStaleBad) {
            EXPECT_TRUE(faults::startsWith(clean_.files.at(kBad), files.at(kBad)));
        }
    }
    std::cout << "callord: killed at " << clean_.trace.size() << " points\n";
}

}  // namespace
