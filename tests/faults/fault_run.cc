#include "tests/faults/fault_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace faults {
namespace {

const char* const kFakeTimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

std::vector<Operation> readTrace(const std::string& path) {
    std::vector<Operation> trace;
    std::ifstream in(path);
    Operation op;
    while (in >> op.kind >> op.file >> op.bytes) trace.push_back(op);
    return trace;
}

}  // namespace

bool shimAvailable() { return std::string(FAULT_SHIM_PATH) != ""; }

FaultRun runWithFault(const std::string& program, const std::string& dir, const Fault& fault,
                      const std::string& fakeTime) {
    // The trace goes beside the scratch folder, not into it.
    const std::string log = dir + ".trace";
    std::remove(log.c_str());
    harness::RunOptions options;
    std::string preload = std::string("LD_PRELOAD=") + FAULT_SHIM_PATH;
    if (!fakeTime.empty()) {
        preload += std::string(":") + kFakeTimeLib;
        options.env.push_back("FAKETIME=@" + fakeTime);
        options.env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    }
    options.env.push_back(preload);
    options.env.push_back("FAULT_LOG=" + log);
    if (!fault.kind.empty()) {
        options.env.push_back("FAULT_OP=" + fault.kind);
        options.env.push_back("FAULT_N=" + std::to_string(fault.n));
        options.env.push_back("FAULT_ERRNO=" + std::to_string(fault.error));
        if (fault.kill) options.env.push_back("FAULT_KILL=1");
        if (fault.cut == Cut::kOnce) options.env.push_back("FAULT_SHORT=once");
        if (fault.cut == Cut::kDiskFull) options.env.push_back("FAULT_SHORT=full");
    }
    FaultRun run;
    run.result = harness::runProgram(program, dir, options);
    run.trace = readTrace(log);
    std::remove(log.c_str());
    return run;
}

int reportedError(const std::string& console, std::size_t& at) {
    at = console.rfind("\r\nError ");
    if (at == std::string::npos) return -1;
    const std::string report = console.substr(at + 8);
    int error = 0, place = 0, length = 0;
    if (std::sscanf(report.c_str(), "%d  at pgm-ctr: %d %n", &error, &place, &length) != 2) return -1;
    const bool exact = static_cast<std::size_t>(length) == report.size() &&
                       report == std::to_string(error) + "  at pgm-ctr: " + std::to_string(place) + " ";
    return exact ? error : -1;
}

std::map<std::string, std::string> filesIn(const std::string& dir) { return harness::readFiles(dir); }

}  // namespace faults
