// callord under every address-space limit (RLIMIT_AS) from the smallest
// that lets it start up to one under which it completes, on a file of
// 16383 kept records: it never ends by a signal, its exit code is one of
// its own, and every record stays whole in OPERNAM.DAT or OPERNAM.OLD.
#include "callord/callord.h"
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

const std::string kOpening =
    "CALLORD sorts OPERNAM.DAT by date and removes many bad calls.\r\n"
    "CALLORD leaves an untouched copy of OPERNAM.DAT as OPERNAM.OLD\r\n";

TEST(CallordMemory, EveryAddressSpaceLimitEndsWithItsOwnExitCodeAndNoRecordLost) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer runtime cannot start under a small address-space limit";
#endif
    std::string input;
    for (unsigned i = 0; i < 16383 + 16383 / 9; ++i)
        input += faults::makeRecord(i % 10 == 9 ? "qa1bc" : "QA1BC", i % 2 ? "15-Mar-1992" : "01-Feb-1995", i);
    harness::ScratchDir cleanDir;
    cleanDir.write("OPERNAM.DAT", input);
    ASSERT_EQ(harness::runProgram(harness::programPath("callord"), cleanDir.path()).status, 3);
    const std::string cleanSorted = cleanDir.read("OPERNAM.DAT");

    constexpr long kStepKiB = 128;
    long firstStarted = 0, completed = 0;
    int outOfMemory = 0;
    for (long limit = 1024; limit <= 64 * 1024 && completed == 0; limit += kStepKiB) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        harness::ScratchDir dir;
        dir.write("OPERNAM.DAT", input);
        dir.write("OPERNAM.OLD", "back-up of an earlier run");
        harness::RunOptions options;
        options.args = {"-c", "ulimit -v " + std::to_string(limit) + " && exec \"$0\"",
                        harness::programPath("callord")};
        const harness::RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
        if (r.out.empty() && r.status == 127) {
            // The program's libraries could not be mapped: it never started.
            EXPECT_EQ(firstStarted, 0) << "a larger limit started it already";
            EXPECT_EQ(dir.read("OPERNAM.DAT"), input);
            continue;
        }
        if (firstStarted == 0) firstStarted = limit;
        EXPECT_TRUE(r.status == 0 || r.status == 3 || r.status == 255) << r.status << " " << r.err;
        EXPECT_EQ(r.out.rfind(kOpening, 0), 0u) << r.out;
        const std::string dat = dir.exists("OPERNAM.DAT") ? dir.read("OPERNAM.DAT") : "";
        const bool inOld = dir.exists("OPERNAM.OLD") && dir.read("OPERNAM.OLD") == input;
        EXPECT_TRUE(dat == input || inOld) << "the original records are in neither file";
        EXPECT_EQ(dat.size() % kRecordSize, 0u);
        EXPECT_FALSE(dir.exists("OPERNAM.NEW"));
        outOfMemory += r.err.find("out of memory") != std::string::npos;
        if (r.status == 3 && r.err.empty()) {
            completed = limit;
            EXPECT_EQ(dat, cleanSorted);
        }
    }
    std::cout << "callord starts under " << firstStarted << " KiB, completes under " << completed << " KiB; "
              << outOfMemory << " runs between ran out of memory\n";
    EXPECT_GT(firstStarted, 0);
    EXPECT_GT(completed, 0);
}

}  // namespace
