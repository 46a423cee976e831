// callord killed with SIGKILL at moments spread over its run on a file large
// enough to be caught in the middle of its work: every original record
// survives whole in OPERNAM.DAT or OPERNAM.OLD.
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <thread>

namespace {

// Starts callord in `dir` with no terminal and its output discarded.
pid_t startCallord(const std::string& dir) {
    const std::string program = harness::programPath("callord");
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

TEST(CallordInterrupted, KilledAtAnyMomentLosesNoRecord) {
    std::string input;
    for (unsigned i = 0; i < 16000; ++i) {
        char call[16], date[16];
        std::snprintf(call, sizeof call, i % 7 == 0 ? "qa%ubc" : "QA%uBC", i % 10);
        std::snprintf(date, sizeof date, "%02u-Mar-%04u", i % 28 + 1, 1988 + i % 30);
        input += faults::makeRecord(call, date, i);
    }
    // A clean run: how long it takes and what it writes.
    harness::ScratchDir cleanDir;
    cleanDir.write("OPERNAM.DAT", input);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(WEXITSTATUS(waitFor(startCallord(cleanDir.path()))), 3);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::string cleanSorted = cleanDir.read("OPERNAM.DAT");

    std::mt19937 rng(6);
    int killedMidRun = 0;
    for (int round = 0; round < 40; ++round) {
        harness::ScratchDir dir;
        dir.write("OPERNAM.DAT", input);
        dir.write("OPERNAM.OLD", "back-up of an earlier run\r\n");
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, static_cast<long>(runTime.count()))(rng));
        const pid_t pid = startCallord(dir.path());
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        const int status = waitFor(pid);
        killedMidRun += WIFSIGNALED(status);

        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        const bool inData = dir.exists("OPERNAM.DAT") && dir.read("OPERNAM.DAT") == input;
        const bool inOld = dir.exists("OPERNAM.OLD") && dir.read("OPERNAM.OLD") == input;
        EXPECT_TRUE(inData || inOld) << "the original records are in neither file";
        if (!inData && dir.exists("OPERNAM.DAT")) {
            EXPECT_TRUE(faults::startsWith(cleanSorted, dir.read("OPERNAM.DAT")));
        }
    }
    std::cout << "callord killed in the middle of its run " << killedMidRun << " times of 40 (a run takes "
              << runTime.count() << " us)\n";
    EXPECT_GT(killedMidRun, 0);
}

}  // namespace
