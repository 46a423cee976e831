// weedout and dedupe with each data-file operation of their run failing in
// turn: the error number of the report and a line that can raise it, exit
// status 0, the input unchanged, each output holding exactly the bytes
// written before the fault, and the outputs not yet opened left as an
// earlier run left them. Then the layer's rules for the files and streams
// a keeper's system may hand them: the modes of new outputs, an output
// linked to the input, outputs on a device, a console pipe with no reader,
// and no standard streams at all.
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    std::string input;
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
            "2026-06-15 12:00:00",
            "OPERNAM.ASC"};
}

ProgramCase dedupeCase() {
    const std::string lines =
        "QA1BC          first\r\nQA1BC          again\r\nQB2CD          once\r\n"
        "short\r\nshort\r\nQC3DE          one\r\nQC3DE          two\r\nQC3DE          three\r\nlast";
    return {"dedupe", {{"NEWOPER.STD", lines}, {"NEWOPER.DED", "output of an earlier run\r\n"}}, {"NEWOPER.DED"}, "", "NEWOPER.STD"};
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

// Outputs the run creates: their names reach the disk with a sync of the
// folder, after the outputs' own syncs and before the closing text, and a
// failing one stops the run with its error (72 for EIO). Outputs that
// existed already add no name, and no folder sync.
TEST_P(LayerFaults, NewOutputsAreSyncedWithTheirFolder) {
    auto folderSyncs = [](const std::vector<Operation>& trace, std::size_t& at) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (trace[i].kind == "sync" && trace[i].file == ".") at = i, ++n;
        return n;
    };
    std::size_t at = 0;
    EXPECT_EQ(folderSyncs(clean_.trace, at), 0u);

    const Files start = {{GetParam().input, GetParam().start.at(GetParam().input)}};
    const FaultRun created = faults::runOnFiles(harness::programPath(GetParam().program), start, Fault{},
                                                GetParam().fakeTime);
    ASSERT_EQ(created.result.err, clean_.result.err);
    ASSERT_EQ(folderSyncs(created.trace, at), 1u);
    std::size_t outputSyncs = 0;
    for (std::size_t i = 0; i < created.trace.size(); ++i) {
        if (created.trace[i].kind != "sync" || created.trace[i].file == ".") continue;
        EXPECT_LT(i, at) << created.trace[i].file;
        ++outputSyncs;
    }
    EXPECT_EQ(outputSyncs, GetParam().outputs.size());
    const FaultRun failed = faults::runOnFiles(harness::programPath(GetParam().program), start,
                                               Fault{"sync", static_cast<long>(outputSyncs + 1), EIO},
                                               GetParam().fakeTime);
    std::size_t reportAt = 0;
    int line = 0;
    EXPECT_EQ(faults::reportedError(failed.result.err, reportAt, line), 72) << failed.result.err;
    EXPECT_EQ(line, harness::sourceLine(source(), "syncOutputs("));
    for (const std::string& out : GetParam().outputs) EXPECT_EQ(failed.files.at(out), created.files.at(out)) << out;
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

// ---- the files and streams a keeper's system may hand the programs ----------

class LayerFiles : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        if (!GetParam().fakeTime.empty()) SKIP_WITHOUT_FAKETIME();
        harness::ScratchDir dir;
        faults::writeFiles(dir, GetParam().start);
        clean_ = run(dir);
        cleanFiles_ = harness::readFiles(dir.path());
        ASSERT_EQ(clean_.status, 0);
        ASSERT_EQ(clean_.err.find("Error"), std::string::npos) << clean_.err;
    }

    harness::RunResult run(const harness::ScratchDir& dir, harness::RunOptions options = {}) const {
        options.fakeTime = GetParam().fakeTime;
        return harness::runProgram(harness::programPath(GetParam().program), dir.path(), options);
    }

    // The program run by `script` through sh, where "$0" is the program.
    // On a 32-bit tree the host's 64-bit sh cannot load the target's faked
    // clock, which is for the program it starts: the loader's note that it
    // ignores the library there is not the shell's nor the program's text.
    harness::RunResult runScript(const harness::ScratchDir& dir, const std::string& script) const {
        harness::RunOptions options;
        options.fakeTime = GetParam().fakeTime;
        options.args = {"-c", script, harness::programPath(GetParam().program)};
        harness::RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
        const std::string start = "ERROR: ld.so: object '",
                          end = "' from LD_PRELOAD cannot be preloaded (wrong ELF class: ELFCLASS32): ignored.\n";
        const std::size_t noteEnd = r.err.find(end);
        if (sizeof(void*) == 4 && r.err.rfind(start, 0) == 0 && noteEnd != std::string::npos &&
            r.err.find('\n') == noteEnd + end.size() - 1)
            r.err.erase(0, noteEnd + end.size());
        return r;
    }

    const std::string& input() const { return GetParam().input; }
    const std::string& inputBytes() const { return GetParam().start.at(input()); }

    std::string source() const { return GetParam().program + "/main.cc"; }

    harness::RunResult clean_;
    Files cleanFiles_;
};

mode_t modeOf(const harness::ScratchDir& dir, const std::string& name) {
    struct stat st {};
    EXPECT_EQ(stat(dir.file(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// A new output gets no permission its input lacks, but the owner may always
// write it; the umask takes away what it takes away from any new file.
TEST_P(LayerFiles, NewOutputsAreNoMoreOpenThanTheInput) {
    struct Row {
        mode_t input, mask, output;
    };
    // clang-format off
    const Row rows[] = {
        {0600, 022, 0600}, {0600, 077, 0600}, {0600, 000, 0600},
        {0640, 022, 0640}, {0640, 077, 0600}, {0640, 000, 0640},
        {0444, 022, 0644}, {0444, 077, 0600}, {0444, 000, 0644},
        {0664, 022, 0644}, {0664, 077, 0600}, {0664, 000, 0664},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE("input " + octal(row.input) + ", umask " + octal(row.mask));
        harness::ScratchDir dir;
        dir.write(input(), inputBytes());
        ASSERT_EQ(chmod(dir.file(input()).c_str(), row.input), 0);
        const mode_t before = umask(row.mask);
        const harness::RunResult r = run(dir);
        umask(before);
        EXPECT_EQ(r.err, clean_.err);
        for (const std::string& out : GetParam().outputs) {
            EXPECT_EQ(octal(modeOf(dir, out)), octal(row.output)) << out;
            EXPECT_EQ(dir.read(out), cleanFiles_.at(out)) << out;
        }
        EXPECT_EQ(octal(modeOf(dir, input())), octal(row.input));
    }
}

TEST_P(LayerFiles, AnExistingOutputKeepsItsOwnMode) {
    harness::ScratchDir dir;
    faults::writeFiles(dir, GetParam().start);
    ASSERT_EQ(chmod(dir.file(input()).c_str(), 0600), 0);
    for (const std::string& out : GetParam().outputs) ASSERT_EQ(chmod(dir.file(out).c_str(), 0646), 0);
    EXPECT_EQ(run(dir).err, clean_.err);
    for (const std::string& out : GetParam().outputs) {
        EXPECT_EQ(octal(modeOf(dir, out)), "0646") << out;
        EXPECT_EQ(dir.read(out), cleanFiles_.at(out)) << out;
    }
}

// Each output in turn a second name of the input, by a symbolic or a hard
// link: the run stops at that output's open with 75, as for a file the
// system will not create; the input keeps every byte, the outputs opened
// before are empty, and those after are as an earlier run left them.
TEST_P(LayerFiles, AnOutputThatIsTheInputStopsWith75AndTouchesNothing) {
    const auto& outputs = GetParam().outputs;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (const bool hard : {false, true}) {
            SCOPED_TRACE(outputs[k] + (hard ? ": a hard link" : ": a symbolic link") + " to " + input());
            harness::ScratchDir dir;
            faults::writeFiles(dir, GetParam().start);
            std::filesystem::remove(dir.file(outputs[k]));
            if (hard) std::filesystem::create_hard_link(dir.file(input()), dir.file(outputs[k]));
            else std::filesystem::create_symlink(input(), dir.file(outputs[k]));
            const harness::RunResult r = run(dir);
            EXPECT_EQ(r.status, 0);
            std::size_t at = 0;
            int line = 0;
            EXPECT_EQ(faults::reportedError(r.err, at, line), 75) << r.err;
            EXPECT_EQ(line, harness::sourceLine(source(), "openForOutput(", static_cast<int>(k) + 1));
            EXPECT_EQ(r.err.substr(0, at), clean_.err.substr(0, at)) << "the console before the report";
            EXPECT_TRUE(dir.read(input()) == inputBytes());
            EXPECT_TRUE(std::filesystem::equivalent(dir.file(input()), dir.file(outputs[k])));
            for (std::size_t j = 0; j < outputs.size(); ++j) {
                if (j == k) continue;
                EXPECT_EQ(dir.read(outputs[j]), j < k ? "" : GetParam().start.at(outputs[j])) << outputs[j];
            }
        }
    }
}

// Accounts that no one uses, for runs as another user: the keeper, the
// station's group, and another account.
constexpr int kKeeper = 4100;
constexpr int kRadio = 4343;
constexpr int kOperator = 4242;

// What a run as another account needs: root, to make it, and setpriv.
bool canRunAsOthers(std::string& why) {
    if (geteuid() != 0) why = "runs as other accounts need root";
    else if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        why = "setpriv is missing (Debian package util-linux)";
    return why.empty();
}

// Gives every file of the folder, and the folder, to the keeper.
void giveToKeeper(const harness::ScratchDir& dir) {
    for (const auto& name : dir.names()) ASSERT_EQ(lchown(dir.file(name).c_str(), kKeeper, kRadio), 0) << name;
    ASSERT_EQ(chown(dir.path().c_str(), kKeeper, kRadio), 0);
}

// Each output in turn a symbolic link or a second name of another file, the
// keeper's in the keeper's folder or another account's plant in a shared
// sticky one, run by root and by the keeper: 75 at that output's open, and
// the file it leads to (root's own, or the keeper's private notes) keeps
// its bytes.
TEST_P(LayerFiles, AnOutputThroughALinkStopsWith75AndItsFileKeepsItsBytes) {
    SKIP_UNDER_EMULATOR("the shell that changes the account cannot start the target's programs");
    if (std::string why; !canRunAsOthers(why)) GTEST_SKIP() << why;
    const auto& outputs = GetParam().outputs;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (const bool asRoot : {true, false}) {
            for (const bool sticky : {false, true}) {
                for (const bool hard : {false, true}) {
                    SCOPED_TRACE(outputs[k] + (asRoot ? ", root's run" : ", the keeper's run") +
                                 (sticky ? ", a sticky folder, another account's " : ", the keeper's folder, the keeper's ") +
                                 (hard ? "hard link" : "symbolic link"));
                    harness::ScratchDir dir;
                    harness::ScratchDir elsewhere;
                    faults::writeFiles(dir, GetParam().start);
                    giveToKeeper(dir);
                    if (sticky) {
                        ASSERT_EQ(chown(dir.path().c_str(), 0, 0), 0);
                    }
                    ASSERT_EQ(chmod(dir.path().c_str(), sticky ? 01777 : 0755), 0);
                    ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
                    const std::string target = elsewhere.file("PRIVATE");
                    elsewhere.write("PRIVATE", "private\r\n");
                    ASSERT_EQ(chown(target.c_str(), asRoot ? 0 : kKeeper, asRoot ? 0 : kRadio), 0);
                    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
                    const std::string name = dir.file(outputs[k]);
                    std::filesystem::remove(name);
                    if (hard) {
                        ASSERT_EQ(link(target.c_str(), name.c_str()), 0);
                    } else {
                        ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
                        const int planter = sticky ? kOperator : kKeeper;
                        ASSERT_EQ(lchown(name.c_str(), planter, planter), 0);
                    }
                    // libfaketime's shared clock is root's: the keeper's run makes its own.
                    const harness::RunResult r =
                        asRoot ? run(dir)
                               : runScript(dir, "unset FAKETIME_SHARED; exec setpriv --reuid=" + std::to_string(kKeeper) +
                                                    " --regid=" + std::to_string(kRadio) + " --clear-groups -- \"$0\"");
                    EXPECT_EQ(r.status, 0);
                    std::size_t at = 0;
                    int line = 0;
                    EXPECT_EQ(faults::reportedError(r.err, at, line), 75) << r.err;
                    EXPECT_EQ(line, harness::sourceLine(source(), "openForOutput(", static_cast<int>(k) + 1));
                    EXPECT_EQ(elsewhere.read("PRIVATE"), "private\r\n");
                    EXPECT_TRUE(dir.read(input()) == inputBytes());
                    for (std::size_t j = 0; j < outputs.size(); ++j) {
                        if (j == k) continue;
                        EXPECT_EQ(dir.read(outputs[j]), j < k ? "" : GetParam().start.at(outputs[j])) << outputs[j];
                    }
                }
            }
        }
    }
}

// The input as a symbolic link is followed only where the link is the
// running account's or belongs to the owner of the file it leads to: the
// keeper's link to root's file stops root's run with 75 at the input's
// open, before any output is touched; the keeper's link to the keeper's
// own file is read as usual.
TEST_P(LayerFiles, AnInputThroughAnotherAccountsLinkIsNotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "links of other accounts need root to be made";
    for (const bool keepersFile : {false, true}) {
        SCOPED_TRACE(keepersFile ? "the keeper's link to the keeper's file" : "the keeper's link to root's file");
        harness::ScratchDir dir;
        harness::ScratchDir elsewhere;
        faults::writeFiles(dir, GetParam().start);
        std::filesystem::remove(dir.file(input()));
        elsewhere.write("LIST", inputBytes());
        const std::string target = elsewhere.file("LIST");
        ASSERT_EQ(chown(target.c_str(), keepersFile ? kKeeper : 0, keepersFile ? kRadio : 0), 0);
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        ASSERT_EQ(symlink(target.c_str(), dir.file(input()).c_str()), 0);
        giveToKeeper(dir);
        const harness::RunResult r = run(dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(elsewhere.read("LIST") == inputBytes());
        if (keepersFile) {
            EXPECT_EQ(r.err, clean_.err);
            for (const std::string& out : GetParam().outputs) EXPECT_EQ(dir.read(out), cleanFiles_.at(out)) << out;
            continue;
        }
        std::size_t at = 0;
        int line = 0;
        EXPECT_EQ(faults::reportedError(r.err, at, line), 75) << r.err;
        EXPECT_EQ(line, harness::sourceLine(source(), "openForInput("));
        for (const std::string& out : GetParam().outputs) EXPECT_EQ(dir.read(out), GetParam().start.at(out)) << out;
    }
}

// A folder whose default ACL opens new files to one more account: the new
// outputs carry no ACL, and no permission the input lacks.
TEST_P(LayerFiles, NewOutputsTakeNoAclFromTheFolder) {
    SKIP_UNDER_WINE("wine keeps no Windows security descriptor in a POSIX ACL");
    harness::ScratchDir dir;
    const std::string folderDefault = faults::defaultAclFor(kOperator);
    if (setxattr(dir.path().c_str(), "system.posix_acl_default", folderDefault.data(), folderDefault.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system holds no ACL";
    dir.write(input(), inputBytes());
    ASSERT_EQ(removexattr(dir.file(input()).c_str(), "system.posix_acl_access") == 0 || errno == ENODATA, true);
    ASSERT_EQ(chmod(dir.file(input()).c_str(), 0640), 0);
    const harness::RunResult r = run(dir);
    EXPECT_EQ(r.err, clean_.err);
    for (const std::string& out : GetParam().outputs) {
        EXPECT_EQ(faults::aclOf(dir.file(out)), "") << out;
        EXPECT_EQ(octal(modeOf(dir, out)), "0640") << out;
        EXPECT_EQ(dir.read(out), cleanFiles_.at(out)) << out;
    }
}

// A file-size limit (ulimit -f) reached while an output is written: the
// write fails as on a full disk, error 61, instead of SIGXFSZ ending the
// program without a report.
TEST_P(LayerFiles, AFileSizeLimitStopsWith61) {
    SKIP_UNDER_EMULATOR("the shell that sets the limit cannot start the target's programs");
    harness::ScratchDir dir;
    // Forty lines of 130 characters, all kept: more than the limit's 512 bytes.
    std::string lines = GetParam().program == "weedout" ? "CALL         NAME\r\n" : "";
    for (int i = 0; i < 40; ++i) {
        std::string line(130, ' ');
        line.replace(0, 5, "QA" + std::to_string(100 + i));
        line.replace(118, 8, "May-2026");
        lines += line + "\r\n";
    }
    dir.write(input(), lines);
    const harness::RunResult r = runScript(dir, "ulimit -f 1; exec \"$0\"");
    EXPECT_EQ(r.status, 0);
    std::size_t at = 0;
    int line = 0;
    EXPECT_EQ(faults::reportedError(r.err, at, line), 61) << r.err;
    EXPECT_LE(dir.read(GetParam().outputs.front()).size(), 512u);
    EXPECT_TRUE(dir.read(input()) == lines);
}

// An output that is a FIFO, read by no one: 75 at its open, at once,
// instead of a run that waits for ever (the shell ends it after 20 s).
TEST_P(LayerFiles, AFifoOutputStopsWith75AtOnce) {
    SKIP_UNDER_EMULATOR("the shell that bounds the run cannot start the target's programs");
    const auto& outputs = GetParam().outputs;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        SCOPED_TRACE(outputs[k]);
        harness::ScratchDir dir;
        faults::writeFiles(dir, GetParam().start);
        std::filesystem::remove(dir.file(outputs[k]));
        ASSERT_EQ(mkfifo(dir.file(outputs[k]).c_str(), 0644), 0);
        const harness::RunResult r = runScript(dir, "exec timeout 20 \"$0\"");
        EXPECT_EQ(r.status, 0);
        std::size_t at = 0;
        int line = 0;
        EXPECT_EQ(faults::reportedError(r.err, at, line), 75) << r.err;
        EXPECT_EQ(line, harness::sourceLine(source(), "openForOutput(", static_cast<int>(k) + 1));
        EXPECT_TRUE(dir.read(input()) == inputBytes());
    }
}

// Outputs on a device, which cannot be synced (/dev/null gives EINVAL): the
// run ends as usual. Two outputs may both be the same device.
TEST_P(LayerFiles, OutputsOnADeviceEndTheRunAsUsual) {
    harness::ScratchDir dir;
    dir.write(input(), inputBytes());
    for (const std::string& out : GetParam().outputs) MAKE_DEVICE_OR_SKIP(dir, out, "/dev/null");
    const harness::RunResult r = run(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, clean_.err);
    EXPECT_TRUE(dir.read(input()) == inputBytes());
}

// The console on a pipe whose reader has gone (weedout 2>&1 | head, with no
// terminal): the text is lost, the run is not. The reader closes its end
// before the program starts; the program's exit status goes to a file.
TEST_P(LayerFiles, AConsolePipeWithoutAReaderLosesOnlyTheText) {
    SKIP_UNDER_EMULATOR("the shell that sets up the streams cannot start the target's programs");
    harness::ScratchDir dir;
    faults::writeFiles(dir, GetParam().start);
    const std::string script =
        "{ until [ -e CLOSED ]; do sleep 0.01; done; \"$0\" 2>&1; echo $? >STATUS; } | { exec 0<&-; >CLOSED; }";
    // Started as a keeper's shell would, with SIGPIPE at its default action.
    harness::RunOptions options;
    options.fakeTime = GetParam().fakeTime;
    options.args = {"-c", script, harness::programPath(GetParam().program)};
    EXPECT_EQ(harness::waitProgram(harness::startProgram("/bin/sh", dir.path(), options)), 0);
    EXPECT_EQ(dir.read("STATUS"), "0\n");
    Files files = harness::readFiles(dir.path());
    files.erase("STATUS");
    files.erase("CLOSED");
    EXPECT_EQ(files, cleanFiles_);
}

// Started with standard input, output and error all closed (as some
// schedulers start a job): the data files take descriptors 0, 1 and 2, and
// no console text reaches them.
TEST_P(LayerFiles, NoStandardStreamsAtAllLeaveTheFilesAsUsual) {
    SKIP_UNDER_EMULATOR("the shell that sets up the streams cannot start the target's programs");
    harness::ScratchDir dir;
    faults::writeFiles(dir, GetParam().start);
    const harness::RunResult r = runScript(dir, "exec \"$0\" <&- >&- 2>&-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(harness::readFiles(dir.path()), cleanFiles_);
}

INSTANTIATE_TEST_SUITE_P(Programs, LayerFiles, ::testing::Values(weedoutCase(), dedupeCase()),
                         [](const auto& info) { return info.param.program; });

}  // namespace
