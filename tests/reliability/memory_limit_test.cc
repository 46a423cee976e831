// callord under every address-space limit (RLIMIT_AS) from the smallest
// that lets it start up to one under which it completes, on a file of
// 16383 kept records: it never ends by a signal, and it either completes or
// halts with its memory lines and both record files as they were, never a
// shortened OPERNAM.DAT.
#include "callord/callord.h"
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using faults::kCallordOpening;

// AddressSanitizer as g++ (__SANITIZE_ADDRESS__) and clang (__has_feature) tell it.
#if defined(__SANITIZE_ADDRESS__)
#define OPERNAM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OPERNAM_ASAN 1
#endif
#endif

TEST(CallordMemory, EveryAddressSpaceLimitEndsWithItsOwnExitCodeAndNoRecordLost) {
#if defined(OPERNAM_ASAN)
    GTEST_SKIP() << "a sanitizer runtime cannot start under a small address-space limit";
#endif
    SKIP_UNDER_EMULATOR("an address-space limit binds the emulator itself");
    std::string input;
    // Each rejected record's line of OP.BAD, with the records kept before it.
    std::vector<std::pair<unsigned, std::string>> badLines;
    for (unsigned i = 0, kept = 0; i < 16383 + 16383 / 9; ++i) {
        const bool bad = i % 10 == 9;
        const char* const date = i % 2 ? "15-Mar-1992" : "01-Feb-1995";
        input += harness::taggedRecord(bad ? "qa1bc" : "QA1BC", date, i);
        if (bad) badLines.emplace_back(kept, harness::opBadLine(kept, "qa1bc", date));
        else ++kept;
    }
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
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r.status << " " << r.err;
        EXPECT_EQ(r.out.rfind(kCallordOpening, 0), 0u) << r.out;
        EXPECT_FALSE(dir.exists("OPERNAM.NEW"));
        if (r.status == 3) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(dir.read("OPERNAM.DAT"), cleanSorted);
            EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
            completed = limit;
            continue;
        }
        EXPECT_EQ(dir.read("OPERNAM.DAT"), input);
        EXPECT_EQ(dir.read("OPERNAM.OLD"), "back-up of an earlier run");
        unsigned kept = 0;
        char rest[512] = "";
        if (r.err != "can't allocate array\r\n") {
            ++outOfMemory;
            EXPECT_EQ(std::sscanf(r.err.c_str(), "out of memory: calloc failed %u\r\n%511[^\n]", &kept, rest), 2)
                << r.err;
            EXPECT_EQ(std::string(rest) + "\n",
                      "out of memory, halting program: OPERNAM.DAT and OPERNAM.OLD are untouched; "
                      "free some memory, then run again\r\n");
            EXPECT_LT(kept, 16383u);
            // The list of the records read is whole on disk.
            std::string listed;
            for (const auto& [keptBefore, line] : badLines)
                if (keptBefore < kept) listed += line;
            EXPECT_EQ(dir.read("OP.BAD"), listed);
        }
    }
    std::cout << "callord starts under " << firstStarted << " KiB, completes under " << completed << " KiB; "
              << outOfMemory << " runs between ran out of memory\n";
    EXPECT_GT(firstStarted, 0);
    EXPECT_GT(completed, 0);
}

}  // namespace
