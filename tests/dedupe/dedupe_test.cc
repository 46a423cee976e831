// Whole-program tests of dedupe, run on real files in a scratch folder.
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using harness::RunResult;
using harness::ScratchDir;

const std::string kStdFile = "NEWOPER.STD";
const std::string kDedFile = "NEWOPER.DED";
const std::string kCRLF = "\r\n";

// Source lines of dedupe/main.cc that the error report names.
constexpr int kOpenDedLine = 53;
constexpr int kCountReadLine = 58;
constexpr int kWriteKeptLine = 62;
constexpr int kWriteLastLine = 68;

std::string errorReport(int error, int line) {
    return kCRLF + "Error " + std::to_string(error) + "  at pgm-ctr: " + std::to_string(line) + " ";
}

std::string countReport(int read, int duplicates, int written) {
    auto number = [](int n) { return std::string(" ").append(std::to_string(n)).append(" "); };
    return kCRLF + "Number of records read in     = " + number(read) + kCRLF +
           "Number of duplicates          = " + number(duplicates) + kCRLF +
           "Number of records written out = " + number(written) + kCRLF + kCRLF +
           "PROGRAM FINISHED." + kCRLF;
}

harness::RunOptions withArgs(std::vector<std::string> args) {
    harness::RunOptions options;
    options.args = std::move(args);
    return options;
}

RunResult runDedupe(const ScratchDir& dir, const harness::RunOptions& options = {}) {
    return harness::runProgram(harness::programPath("dedupe"), dir.path(), options);
}

// Distinct lines "OPERATOR 00001".."OPERATOR <count>", each with CR LF.
std::string numberedLines(int first, int last) {
    std::string text;
    char line[32];
    for (int i = first; i <= last; ++i) {
        std::snprintf(line, sizeof line, "OPERATOR %05d\r\n", i);
        text += line;
    }
    return text;
}

// ---- fixture cases: tests/dedupe/<case>/{in,out,stderr} ---------------------

class FixtureCase : public testing::TestWithParam<std::string> {};

TEST_P(FixtureCase, LeavesExpectedFilesAndConsole) {
    harness::checkCase("dedupe", harness::sourcePath("tests/dedupe/" + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Dedupe, FixtureCase,
                         testing::ValuesIn(harness::listCases(harness::sourcePath("tests/dedupe"))),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- failures that need a file a fixture cannot hold -------------------------

TEST(DedupeFailure, OutputNameIsADirectory) {
    ScratchDir dir;
    dir.write(kStdFile, "W1XYZ\r\n");
    std::filesystem::create_directory(dir.file(kDedFile));
    RunResult r = runDedupe(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, errorReport(75, kOpenDedLine));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(kDedFile)));
    EXPECT_EQ(dir.read(kStdFile), "W1XYZ\r\n");
}

// A disk that is full: the first write of a line fails, whichever step makes it.
TEST(DedupeFailure, DiskFullAtFirstWrite) {
    struct Row {
        std::string input;
        int line;
    };
    for (const Row& row : {Row{"W1XYZ\r\n", kWriteLastLine}, Row{"W1XYZ\r\nW2XYZ\r\n", kWriteKeptLine}}) {
        SCOPED_TRACE(row.input);
        ScratchDir dir;
        dir.write(kStdFile, row.input);
        ASSERT_EQ(symlink("/dev/full", dir.file(kDedFile).c_str()), 0);
        RunResult r = runDedupe(dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, errorReport(61, row.line));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(kDedFile)));
        EXPECT_EQ(dir.read(kStdFile), row.input);
    }
}

// ---- the line count's limit --------------------------------------------------

TEST(DedupeCounts, ReadsUpTo32767Lines) {
    ScratchDir dir;
    std::string lines = numberedLines(1, 32766) + numberedLines(32766, 32766);
    dir.write(kStdFile, lines);
    RunResult r = runDedupe(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, countReport(32767, 1, 32766));
    EXPECT_EQ(dir.read(kDedFile), numberedLines(1, 32766));
}

// The 32768th line stops the run before it is compared; the kept line that
// was waiting to be written (line 32767) is not written.
TEST(DedupeCounts, Line32768Overflows) {
    ScratchDir dir;
    dir.write(kStdFile, numberedLines(1, 32769));
    RunResult r = runDedupe(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, errorReport(6, kCountReadLine));
    EXPECT_EQ(dir.read(kDedFile), numberedLines(1, 32766));
}

// ---- command line ------------------------------------------------------------

TEST(DedupeCommandLine, OtherArgumentsAreIgnored) {
    ScratchDir dir;
    dir.write(kStdFile, "W1XYZ\r\nW1XYZ\r\n");
    RunResult r = runDedupe(dir, withArgs({"--help", kStdFile}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, countReport(2, 1, 1));
    EXPECT_EQ(dir.read(kDedFile), "W1XYZ\r\n");
}

// ---- against uniq -w 15 ------------------------------------------------------

// A CR LF file of lines of 15 to 60 bytes from a small alphabet, so that runs
// of equal first 15 bytes, and lines equal only up to column 15, are common.
std::string randomLineFile(unsigned seed) {
    std::mt19937 random(seed);
    const std::string alphabet = "AB ab\t\x80\xff,\"";
    const int last = static_cast<int>(alphabet.size()) - 1;
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    std::string text, key;
    for (int n = pick(1, 3000); n > 0; --n) {
        if (key.empty() || pick(0, 2) == 0) {
            key.clear();
            for (int i = 0; i < 15; ++i) key += alphabet[pick(0, i < 12 ? 1 : last)];
        }
        std::string line = key;
        for (int i = pick(0, 45); i > 0; --i) line += alphabet[pick(0, last)];
        text += line + kCRLF;
    }
    return text;
}

TEST(DedupeAgainstUniq, KeepsWhatUniqW15Keeps) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScratchDir dir;
        dir.write(kStdFile, randomLineFile(seed));
        harness::RunOptions options = withArgs({"-w", "15", kStdFile, "UNIQ.OUT"});
        options.env = {"LC_ALL=C"};
        RunResult uniq = harness::runProgram("/usr/bin/uniq", dir.path(), options);
        ASSERT_EQ(uniq.status, 0) << uniq.err;
        RunResult r = runDedupe(dir);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(dir.read(kDedFile), dir.read("UNIQ.OUT"));
    }
}

}  // namespace
