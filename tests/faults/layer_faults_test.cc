// weedout and dedupe with each data-file operation of their run failing in
// turn: the error number of the report and a line that can raise it, exit
// status 0, the input unchanged, each output holding exactly the bytes
// written before the fault, and the outputs not yet opened left as an
// earlier run left them.
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using faults::Fault;
using faults::FaultRun;
using faults::Files;
using faults::Operation;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// One program, its starting files and the outputs it writes.
struct ProgramCase {
    std::string program;
    Files start;                       // input and stale outputs
    std::vector<std::string> outputs;  // in the order the program opens them
    std::string fakeTime;
};

// A line of the exported operator list with its call sign, month and year
// in columns 1-12, 119-121 and 125-126.
std::string operatorLine(const std::string& call, const std::string& month, const std::string& year) {
    std::string line(130, ' ');
    line.replace(0, call.size(), call);
    line.replace(20, 20, "Somebody Operator   ");
    line.replace(118, 3, month);
    line.replace(121, 3, "-20");
    line.replace(124, 2, year);
    return line + "\r\n";
}

ProgramCase weedoutCase() {
    const std::string list = "CALL         NAME                                   LAST CONNECTED\r\n" +
                             operatorLine("QA1BC", "May", "26") + operatorLine("QB2CD", "Jan", "26") +
                             operatorLine("", "Jun", "26") + operatorLine("QC3DE", "Mar", "26") +
                             operatorLine("QD4EF", "Feb", "95") + "\x1a";
    return {"weedout",
            {{"OPERNAM.ASC", list},
             {"NEWOPER.ASC", "list of an earlier run\r\n"},
             {"DITCH.SUM", "report of an earlier run\r\n"}},
            {"NEWOPER.ASC", "DITCH.SUM"},
            "2026-06-15 12:00:00"};
}

ProgramCase dedupeCase() {
    const std::string lines =
        "QA1BC          first\r\nQA1BC          again\r\nQB2CD          once\r\n"
        "short\r\nshort\r\nQC3DE          one\r\nQC3DE          two\r\nQC3DE          three\r\nlast";
    return {"dedupe", {{"NEWOPER.STD", lines}, {"NEWOPER.DED", "output of an earlier run\r\n"}}, {"NEWOPER.DED"}, ""};
}

// The errnos tried at each kind of operation, with the report's error
// number; 0 for a fault the program must ride over (a retried EINTR, a
// failing close or cut at the end, a sync the file system does not do).
// "empty" is the truncate that empties an output as it is opened.
const std::map<std::string, std::vector<std::pair<int, int>>> kFaultsByKind = {
    {"open", {{EACCES, 75}, {ENOENT, 53}, {EROFS, 70}, {EMFILE, 67}, {EINTR, 0}}},
    {"read", {{EIO, 72}, {EINTR, 0}}},
    {"write", {{ENOSPC, 61}, {EIO, 72}, {EDQUOT, 61}, {EINTR, 0}}},
    {"seek", {{EIO, 72}, {ESPIPE, 51}}},
    {"empty", {{EIO, 72}, {EPERM, 75}, {EINTR, 0}}},
    {"sync", {{EIO, 72}, {ENOSPC, 61}, {EDQUOT, 61}, {EINVAL, 0}, {EROFS, 0}, {ENOTSUP, 0}, {EINTR, 0}}},
    {"truncate", {{EIO, 0}}},
    {"close", {{EIO, 0}}},
};

// The kind of fault to try at operation `i` of `trace`: a seek on an output
// finds the place to cut it at the end, and fails as quietly as the cut;
// the first truncate of an output empties it at its open.
std::string faultKind(const std::vector<Operation>& trace, std::size_t i, const std::vector<std::string>& outputs) {
    const Operation& op = trace[i];
    const bool output = std::count(outputs.begin(), outputs.end(), op.file) != 0;
    if (op.kind == "seek" && output) return "truncate";
    if (op.kind == "truncate" && faults::countBefore(trace, i, "truncate", op.file) == 0) return "empty";
    return op.kind;
}

class LayerFaults : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        if (!faults::shimAvailable()) GTEST_SKIP() << "the fault library is not built in sanitizer builds";
        if (!GetParam().fakeTime.empty()) SKIP_WITHOUT_FAKETIME();
        clean_ = run(Fault{});
        ASSERT_EQ(clean_.result.status, 0);
        ASSERT_EQ(clean_.result.err.find("Error"), std::string::npos) << clean_.result.err;
        ASSERT_FALSE(clean_.trace.empty());

        // The library itself changes nothing.
        harness::ScratchDir plain;
        faults::writeFiles(plain, GetParam().start);
        harness::RunOptions options;
        options.fakeTime = GetParam().fakeTime;
        const harness::RunResult r =
            harness::runProgram(harness::programPath(GetParam().program), plain.path(), options);
        ASSERT_EQ(r.err, clean_.result.err);
        ASSERT_EQ(harness::readFiles(plain.path()), clean_.files);
    }

    FaultRun run(const Fault& fault) const {
        return faults::runOnFiles(harness::programPath(GetParam().program), GetParam().start, fault,
                                  GetParam().fakeTime);
    }

    // Checks a run whose operation `i` failed with a reported error.
    void expectStoppedAt(std::size_t i, const FaultRun& r, int error, bool shortWrite) const {
        EXPECT_EQ(r.result.status, 0);
        EXPECT_EQ(r.result.out, "");
        std::size_t at = 0;
        int line = 0;
        EXPECT_EQ(faults::reportedError(r.result.err, at, line), error) << r.result.err;
        // Reported once, however many later operations would fail too.
        EXPECT_EQ(occurrences(r.result.err, "at pgm-ctr:"), 1u) << r.result.err;
        const std::vector<int> calls = callsThatCanMeet(clean_.trace[i]);
        EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end())
            << "the report names line " << line << " of " << source();
        EXPECT_TRUE(faults::startsWith(clean_.result.err, r.result.err.substr(0, at)))
            << "the console before the report differs from a clean run's";

        Files expected = GetParam().start;
        for (const std::string& out : GetParam().outputs) {
            // An output not yet created, or not emptied, is left as it was.
            if (faults::countBefore(clean_.trace, i, "truncate", out) == 0) continue;
            std::size_t size = faults::bytesWritten(clean_.trace, i, out);
            const Operation& op = clean_.trace[i];
            if (shortWrite && op.file == out) size += static_cast<std::size_t>(op.bytes) / 2;
            expected[out] = clean_.files.at(out).substr(0, size);
        }
        EXPECT_EQ(r.files, expected);
    }

    std::string source() const { return GetParam().program + "/main.cc"; }

    // The source lines whose call can meet operation `op`: an open, the one
    // that opens its file (the input first, then the outputs in order); any
    // other, each line that opens, reads or writes a file.
    std::vector<int> callsThatCanMeet(const Operation& op) const {
        const auto& outputs = GetParam().outputs;
        if (op.kind == "open") {
            const auto output = std::find(outputs.begin(), outputs.end(), op.file);
            if (output == outputs.end()) return {harness::sourceLine(source(), "openForInput(")};
            return {harness::sourceLine(source(), "openForOutput(", static_cast<int>(output - outputs.begin()) + 1)};
        }
        std::vector<int> lines;
        for (const char* call :
             {"openForInput(", "openForOutput(", "readLine(", "atEnd(", "writeText(", "endLine(", "syncOutputs("}) {
            const std::vector<int> more = harness::sourceLines(source(), call);
            lines.insert(lines.end(), more.begin(), more.end());
        }
        return lines;
    }

    FaultRun clean_;
};

TEST_P(LayerFaults, EachOperationFailingStopsWithItsErrorAndKeepsTheBytesWritten) {
    int injected = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        const Operation& op = clean_.trace[i];
        const std::string kind = faultKind(clean_.trace, i, GetParam().outputs);
        ASSERT_TRUE(kFaultsByKind.count(kind)) << "operation not expected: " << op.kind;
        for (const auto& [errnoValue, error] : kFaultsByKind.at(kind)) {
            SCOPED_TRACE(faults::describe(i, op) + ", errno " + std::to_string(errnoValue));
            const FaultRun r = run(Fault{"any", static_cast<long>(i + 1), errnoValue});
            ++injected;
            if (error != 0) {
                expectStoppedAt(i, r, error, false);
            } else {
                EXPECT_EQ(r.result.status, clean_.result.status);
                EXPECT_EQ(r.result.err, clean_.result.err);
                EXPECT_EQ(r.files, clean_.files);
            }
        }
    }
    std::cout << GetParam().program << ": " << injected << " faults injected over " << clean_.trace.size()
              << " operations\n";
}

// Every output is synced after its last write and before it is closed; the
// walk above shows that a failing sync stops the run before its closing text.
TEST_P(LayerFaults, EachOutputIsSyncedAfterItsLastWrite) {
    const auto& trace = clean_.trace;
    for (const std::string& out : GetParam().outputs) {
        SCOPED_TRACE(out);
        std::size_t lastWrite = 0, sync = 0, close = 0;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            if (trace[i].file != out) continue;
            if (trace[i].kind == "write") lastWrite = i;
            if (trace[i].kind == "sync") sync = i;
            if (trace[i].kind == "close") close = i;
        }
        EXPECT_EQ(faults::countBefore(trace, trace.size(), "sync", out), 1u);
        EXPECT_LT(lastWrite, sync);
        EXPECT_LT(sync, close);
    }
}

// A disk that fills up in the middle of a write: the bytes it stored stay,
// the rest is retried and fails, error 61.
TEST_P(LayerFaults, DiskFillingMidWriteKeepsTheStoredPart) {
    int injected = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        const Operation& op = clean_.trace[i];
        if (op.kind != "write") continue;
        SCOPED_TRACE("write " + std::to_string(i + 1) + " to " + op.file);
        Fault fault{"any", static_cast<long>(i + 1), ENOSPC};
        fault.cut = faults::Cut::kDiskFull;
        const FaultRun r = run(fault);
        ++injected;
        expectStoppedAt(i, r, 61, true);
    }
    std::cout << GetParam().program << ": " << injected << " writes cut by a full disk\n";
}

// A write that stores only part of its bytes (as when a signal comes) is
// finished with the rest: the run is as if nothing happened.
TEST_P(LayerFaults, WriteCutShortIsFinishedWithTheRest) {
    int injected = 0;
    for (std::size_t i = 0; i < clean_.trace.size(); ++i) {
        const Operation& op = clean_.trace[i];
        if (op.kind != "write" || op.bytes < 2) continue;
        SCOPED_TRACE("write " + std::to_string(i + 1) + " to " + op.file);
        Fault fault{"any", static_cast<long>(i + 1)};
        fault.cut = faults::Cut::kOnce;
        const FaultRun r = run(fault);
        ++injected;
        EXPECT_EQ(r.result.err, clean_.result.err);
        EXPECT_EQ(r.files, clean_.files);
    }
    std::cout << GetParam().program << ": " << injected << " writes cut short once\n";
}

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.program; }

INSTANTIATE_TEST_SUITE_P(Programs, LayerFaults, ::testing::Values(weedoutCase(), dedupeCase()),
                         [](const auto& info) { return info.param.program; });

}  // namespace
