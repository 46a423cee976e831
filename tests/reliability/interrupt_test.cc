// callord killed with SIGKILL, or stopped by SIGINT, SIGTERM or SIGHUP, at
// moments spread over its run on a file large enough to be caught in the
// middle of its work, then run again the next day as a keeper would: every
// original record survives whole, OPERNAM.DAT is never a part of a file,
// and the runs after it end as a complete run would.
#include "tests/faults/fault_run.h"
#include "tests/harness/program_run.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace {

// Starts callord in `dir` with no terminal and its output discarded.
pid_t startCallord(const std::string& dir) { return harness::startProgram(harness::programPath("callord"), dir); }

std::string signalName(int signal) { return std::string("SIG") + sigabbrev_np(signal); }

TEST(CallordInterrupted, KilledOrStoppedAtAnyMomentThenRunAgainLosesNoRecord) {
    SKIP_UNDER_WINE(
        "Unix signals reach it only as wine turns them into its own; the Windows fault tests end it "
        "at each step of the replace instead");
    std::string input;
    for (unsigned i = 0; i < 16000; ++i) {
        char call[16], date[16];
        std::snprintf(call, sizeof call, i % 7 == 0 ? "qa%ubc" : "QA%uBC", i % 10);
        std::snprintf(date, sizeof date, "%02u-Mar-%04u", i % 28 + 1, 1988 + i % 30);
        input += harness::taggedRecord(call, date, i);
    }
    // A clean run: how long it takes and what it writes.
    harness::ScratchDir cleanDir;
    cleanDir.write("OPERNAM.DAT", input);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(harness::waitProgram(startCallord(cleanDir.path())), 3);
    const auto runTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::string cleanSorted = cleanDir.read("OPERNAM.DAT");

    std::mt19937 rng(6);
    std::map<int, int> endedMidRun;
    int leftovers = 0;
    for (int round = 0; round < 80; ++round) {
        const int signal = std::array{SIGKILL, SIGINT, SIGTERM, SIGHUP}[round % 4];
        harness::ScratchDir dir;
        dir.write("OPERNAM.DAT", input);
        dir.write("OPERNAM.OLD", "back-up of an earlier run\r\n");
        const auto delay =
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, static_cast<long>(runTime.count()))(rng));
        const pid_t pid = startCallord(dir.path());
        std::this_thread::sleep_for(delay);
        kill(pid, signal);
        const int status = harness::waitProgram(pid);
        endedMidRun[signal] += status == 128 + signal;
        SCOPED_TRACE(signalName(signal) + " after " + std::to_string(delay.count()) + " us");
        EXPECT_TRUE(status == 128 + signal || status == 3) << status;

        // OPERNAM.DAT is the input or the whole new file, never a part.
        ASSERT_TRUE(dir.exists("OPERNAM.DAT"));
        const std::string dat = dir.read("OPERNAM.DAT");
        EXPECT_TRUE(dat == input || dat == cleanSorted) << "OPERNAM.DAT holds " << dat.size() << " bytes";
        const bool inOld = dir.exists("OPERNAM.OLD") && dir.read("OPERNAM.OLD") == input;
        EXPECT_TRUE(dat == input || inOld) << "the original records are in neither file";
        // Only a kill leaves the new file behind.
        if (signal != SIGKILL) {
            EXPECT_FALSE(dir.exists("OPERNAM.NEW"));
        }

        bool halted = false;
        const harness::RunResult next = faults::rerunAsKeeper(dir, halted);
        leftovers += halted;
        EXPECT_EQ(next.status, 3) << next.err;
        if (dat == input) {
            EXPECT_EQ(dir.read("OPERNAM.DAT"), cleanSorted);
            EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
        } else {
            EXPECT_EQ(dir.read("OPERNAM.OLD"), cleanSorted);
        }
    }
    std::cout << "callord ended in the middle of its run by SIGKILL " << endedMidRun[SIGKILL] << ", SIGINT "
              << endedMidRun[SIGINT] << ", SIGTERM " << endedMidRun[SIGTERM] << ", SIGHUP " << endedMidRun[SIGHUP]
              << " times of 20 each (a run takes " << runTime.count() << " us); " << leftovers
              << " kills left the new file\n";
    EXPECT_GT(endedMidRun[SIGKILL], 0);
}

}  // namespace
