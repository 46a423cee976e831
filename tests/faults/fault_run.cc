/*
 * Turns a Fault into environment variables for a preloaded library, runs a program under it and
 * gathers the result, the trace of file operations and the files left behind. faultOptions does
 * the translation for the runs that wait, the runs that only start, and callers that launch the
 * program themselves. Trace and append files are named after the scratch folder but lie beside it,
 * so they don't show up among the files a test compares. The remaining helpers follow a halted
 * run's advice, check error reports and count over a trace.
 */
#include "tests/faults/fault_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace faults {

// Fields are split at white space, so a file name must hold none. Reading ends at the first entry
// that doesn't parse, and a trace that can't be opened gives an empty vector.
std::vector<Operation> readTrace(const std::string& path) {
    std::vector<Operation> trace;
    std::ifstream in(path);
    Operation op;
    while (in >> op.kind >> op.file >> op.bytes) trace.push_back(op);
    return trace;
}

bool shimAvailable() { return std::string(FAULT_SHIM_PATH) != ""; }

namespace {

harness::RunOptions faultOptions(const Fault& fault, const std::string& dir) {
    harness::RunOptions options;
    options.preload = {FAULT_SHIM_PATH};
    // An empty kind means no failing operation; the link and append settings below still apply.
    if (!fault.kind.empty()) {
        options.env.push_back("FAULT_OP=" + fault.kind);
        options.env.push_back("FAULT_N=" + std::to_string(fault.n));
        options.env.push_back("FAULT_ERRNO=" + std::to_string(fault.error));
        if (fault.kill) options.env.push_back("FAULT_KILL=1");
        if (fault.stop) options.env.push_back("FAULT_STOP=1");
        if (fault.cut == Cut::kOnce) options.env.push_back("FAULT_SHORT=once");
        if (fault.cut == Cut::kDiskFull) options.env.push_back("FAULT_SHORT=full");
    }
    if (fault.noLinks) options.env.push_back("FAULT_NO_LINK=1");
    if (!fault.appendTo.empty()) {
        // The bytes wait beside the scratch folder, not in it.
        const std::string from = dir + ".append";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the program starts.
        std::ofstream(from, std::ios::binary) << fault.appendBytes;
        options.env.push_back("FAULT_APPEND_TO=" + fault.appendTo);
        options.env.push_back("FAULT_APPEND_FROM=" + from);
        if (fault.writer == Fault::Writer::kSave) options.env.push_back("FAULT_WRITE_AS=save");
        if (fault.writer == Fault::Writer::kRewrite) options.env.push_back("FAULT_WRITE_AS=rewrite");
    }
    return options;
}

}  // namespace

std::vector<std::string> faultEnvironment(const Fault& fault) {
    // No bytes to append here: those wait beside a scratch folder.
    const harness::RunOptions options = faultOptions(fault, "");
    std::vector<std::string> env = options.env;
    // faultOptions keeps the library apart from env, so a caller that does its own exec needs it
    // added here.
    env.push_back("LD_PRELOAD=" + options.preload.front());
    return env;
}

FaultRun runWithFault(const std::string& program, const std::string& dir, const Fault& fault,
                      const std::string& fakeTime) {
    // The trace goes beside the scratch folder, not into it.
    const std::string log = dir + ".trace";
    // A trace left by an earlier run must not be read as this one's.
    std::remove(log.c_str());
    harness::RunOptions options = faultOptions(fault, dir);
    options.fakeTime = fakeTime;
    options.env.push_back("FAULT_LOG=" + log);
    FaultRun run;
    run.result = harness::runProgram(program, dir, options);
    run.trace = readTrace(log);
    std::remove(log.c_str());
    std::remove((dir + ".append").c_str());
    return run;
}

// Returns without waiting, so no trace is collected and the append file stays for the program to
// read.
pid_t startWithFault(const std::string& program, const std::string& dir, const Fault& fault) {
    return harness::startProgram(program, dir, faultOptions(fault, dir));
}

namespace {

// The advice of a halt over what an interrupted run left, or "" when the
// run did not halt so: a leftover new file (the halt line and one line of
// advice), or a back-up that is a second name of the input.
std::string leftoverAdvice(const harness::RunResult& run) {
    const std::string halt = "Can't open OPERNAM.DAT, halting program\r\n";
    if (run.err.rfind(halt + "interrupted run", 0) == 0) {
        const std::string advice = run.err.substr(halt.size());
        // The first line end must also be the last two bytes: advice of 40 bytes needs it at 38.
        EXPECT_EQ(advice.find("\r\n"), advice.size() - 2) << "not one line: " << advice;
        return advice;
    }
    if (run.err.rfind("OPERNAM.DAT and OPERNAM.OLD are the same file, halting program: ", 0) == 0) {
        EXPECT_EQ(run.err.find("\r\n"), run.err.size() - 2) << "not one line: " << run.err;
        return run.err;
    }
    return "";
}

}  // namespace

harness::RunResult rerunAsKeeper(const harness::ScratchDir& dir, bool& halted) {
    const std::string program = harness::programPath("callord");
    // Taken before the first run, since following the advice may remove the file. A halt over the
    // second name alone leaves this false.
    halted = dir.exists("OPERNAM.NEW");
    // At most two halts: the new file, then the second name of the input.
    for (int round = 0;; ++round) {
        const auto before = harness::readFiles(dir.path());
        const harness::RunResult next = harness::runProgram(program, dir.path());
        const std::string advice = leftoverAdvice(next);
        // Rounds 0 and 1 may type advice; round 2 returns whatever it got, so the loop ends even
        // if the program keeps halting.
        if (advice.empty() || round == 2) return next;
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(harness::readFiles(dir.path()), before) << "a run that halted changed a file";
        EXPECT_TRUE(harness::typeCommands(dir.path(), advice)) << advice;
    }
}

// Looks at the last report only and returns -1 if there is none or it isn't exact. at is set in
// either case, to npos when nothing is found.
int reportedError(const std::string& console, std::size_t& at, int& line) {
    at = console.rfind("\r\nError ");
    if (at == std::string::npos) return -1;
    int error = 0;
    if (std::sscanf(console.c_str() + at, "\r\nError %d  at pgm-ctr: %d", &error, &line) != 2) return -1;
    // sscanf is lax about white space and ignores what follows the numbers, so the report is
    // rebuilt and compared with the whole tail. Any text after it gives -1.
    return console.substr(at) == harness::errorReport(error, line) ? error : -1;
}

void writeFiles(const harness::ScratchDir& dir, const Files& files) {
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

FaultRun runOnFiles(const std::string& program, const Files& start, const Fault& fault, const std::string& fakeTime) {
    harness::ScratchDir dir;
    writeFiles(dir, start);
    FaultRun run = runWithFault(program, dir.path(), fault, fakeTime);
    // Read while the scratch folder's object still lives; the caller never learns its path.
    run.files = harness::readFiles(dir.path());
    return run;
}

std::string describe(std::size_t i, const Operation& op) {
    return "operation " + std::to_string(i + 1) + ": " + op.kind + " " + op.file;
}

// Looks at the first count operations, so count must not exceed the trace's size. With delete A,
// write B, write B, a count of 2 gives 1 for write B and a count of 3 gives 2.
std::size_t countBefore(const std::vector<Operation>& trace, std::size_t count, const std::string& kind,
                        const std::string& file) {
    std::size_t n = 0;
    for (std::size_t j = 0; j < count; ++j) n += trace[j].kind == kind && trace[j].file == file;
    return n;
}

std::size_t bytesWritten(const std::vector<Operation>& trace, std::size_t count, const std::string& file) {
    std::size_t total = 0;
    for (std::size_t j = 0; j < count; ++j)
        if (trace[j].kind == "write" && trace[j].file == file) total += static_cast<std::size_t>(trace[j].bytes);
    return total;
}

}  // namespace faults
