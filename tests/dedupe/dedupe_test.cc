// dedupe run whole on real files in a scratch folder: the failures that
// need a special file, the line limit, and the lines it keeps against
// those `uniq -w 15` keeps.
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using harness::RunResult;
using harness::ScratchDir;

const std::string kStdFile = "NEWOPER.STD";
const std::string kDedFile = "NEWOPER.DED";
const std::string kSource = "dedupe/main.cc";
const std::string kCRLF = "\r\n";

std::string countReport(int read, int duplicates, int written) {
    auto number = [](int n) { return std::string(" ").append(std::to_string(n)).append(" "); };
    return kCRLF + "Number of records read in     = " + number(read) + kCRLF +
           "Number of duplicates          = " + number(duplicates) + kCRLF +
           "Number of records written out = " + number(written) + kCRLF + kCRLF + "PROGRAM FINISHED." + kCRLF;
}

RunResult runDedupe(const ScratchDir& dir, const harness::RunOptions& options = {}) {
    return harness::runProgram(harness::programPath("dedupe"), dir.path(), options);
}

// ---- failures that need a file a fixture cannot hold -------------------------

TEST(DedupeFailure, OutputNameIsADirectory) {
    ScratchDir dir;
    dir.write(kStdFile, "W1XYZ\r\n");
    std::filesystem::create_directory(dir.file(kDedFile));
    RunResult r = runDedupe(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, harness::errorReportAt(75, kSource, "openForOutput("));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(kDedFile)));
    EXPECT_EQ(dir.read(kStdFile), "W1XYZ\r\n");
}

// A disk that is full: the first write of a line fails, whichever step makes
// it: the write of a kept line in the loop, or of the last one after it.
TEST(DedupeFailure, DiskFullAtFirstWrite) {
    struct Row {
        std::string input;
        int write;  // which writeText of the source raises
    };
    for (const Row& row : {Row{"W1XYZ\r\n", 2}, Row{"W1XYZ\r\nW2XYZ\r\n", 1}}) {
        SCOPED_TRACE(row.input);
        ScratchDir dir;
        dir.write(kStdFile, row.input);
        MAKE_DEVICE_OR_SKIP(dir, kDedFile, "/dev/full");
        RunResult r = runDedupe(dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, harness::errorReportAt(61, kSource, "writeText(", row.write));
        EXPECT_TRUE(std::filesystem::is_character_file(dir.file(kDedFile)));
        EXPECT_EQ(dir.read(kStdFile), row.input);
    }
}

// ---- the line limit ----------------------------------------------------------

// Lines in pairs that share their first 15 bytes: line 2k and 2k+1.
std::string pairedLine(int i) {
    char line[64];
    std::snprintf(line, sizeof line, "QA1B-%010d copy %d\r\n", i / 2, i % 2);
    return line;
}

// 32767 lines are counted and written; the 32768th stops the run with error
// 6 right after it is read, so the kept line still pending (line 32767) is
// not written and no count is shown.
TEST(DedupeLimit, Takes32767LinesAndStopsAtThe32768th) {
    constexpr int kMaxLines = 32767;
    for (int lines : {kMaxLines, kMaxLines + 1}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        std::string input, kept;
        for (int i = 0; i < lines; ++i) {
            input += pairedLine(i);
            if (i % 2 == 0 && (lines == kMaxLines || i < kMaxLines - 1)) kept += pairedLine(i);
        }
        ScratchDir dir;
        dir.write(kStdFile, input);
        RunResult r = runDedupe(dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, lines == kMaxLines ? countReport(kMaxLines, 16383, 16384)
                                            : harness::errorReportAt(6, kSource, "countUp(readCount)", 2));
        EXPECT_TRUE(dir.read(kDedFile) == kept);
        EXPECT_TRUE(dir.read(kStdFile) == input);
    }
}

// ---- command line ------------------------------------------------------------

TEST(DedupeCommandLine, OtherArgumentsAreIgnored) {
    ScratchDir dir;
    dir.write(kStdFile, "W1XYZ\r\nW1XYZ\r\n");
    harness::RunOptions options;
    options.args = {"--help", kStdFile};
    RunResult r = runDedupe(dir, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, countReport(2, 1, 1));
    EXPECT_EQ(dir.read(kDedFile), "W1XYZ\r\n");
}

// ---- the daily sort ----------------------------------------------------------

// `text` with each line that ends in a pipe joined to the next, as the
// shell reads a command written over two lines.
std::string joinedLines(std::string text) {
    for (std::size_t at; (at = text.find("|\n")) != std::string::npos;) {
        const std::size_t next = text.find_first_not_of(' ', at + 2);
        text.replace(at, next - at, "| ");
    }
    return text;
}

// The one indented command of `text` that sorts NEWOPER.ASC into NEWOPER.STD.
std::string sortCommand(const std::string& lines) {
    const std::string text = joinedLines(lines);
    std::string found;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.find("> NEWOPER.STD") == std::string::npos || line.find("NEWOPER.ASC") == std::string::npos) continue;
        const std::size_t command = line.find_first_not_of(' ');
        if (command < 4) continue;  // prose, not a command to type
        EXPECT_EQ(found, "") << "more than one sort command";
        found = line.substr(command);
    }
    return found;
}

// The sort the README and dedupe(1) give a keeper keeps each line whole (a
// lone LF stays in its line) and, within each run of equal first 15
// characters, the export's order, newest first: dedupe then keeps the line
// that came first in NEWOPER.ASC, whatever its columns 16 on hold.
TEST(DedupeDailySort, KeepsTheLineThatCameFirstInTheExport) {
    std::ifstream readme(harness::sourcePath("README.md"), std::ios::binary);
    const std::string command = sortCommand(std::string(std::istreambuf_iterator<char>(readme), {}));
    ASSERT_NE(command, "") << "README.md gives no command that sorts NEWOPER.ASC into NEWOPER.STD";
    const std::string page =
        harness::commandOutput("groff -man -Tascii -P-cbou -rLL=250n " +
                               harness::shellQuoted(harness::sourcePath("man/dedupe.1")) + " 2>/dev/null");
    if (!page.empty()) {
        EXPECT_NE(joinedLines(page).find(command), std::string::npos) << "dedupe(1) does not give the README's sort:\n"
                                                                      << command;
    }

    // The export's order: newest first within each call sign.
    const std::string exported =
        "CALL         LAST CONNECT\r\n"
        "QB2XYZ         Dec 26 Zeno\r\n"
        "QA1BC          Nov 26 Yvonne\r\n"
        "QB2XYZ         Oct 26 Anna, a lone LF\nin her line\r\n"
        "QA1BC          Sep 26 Bruno\r\n"
        "Q\xC4"
        "1BC          Aug 26 high byte\r\n"
        "QA1BC          Jul 26 Carla\r\n"
        "QC3\r\n"
        "QC3\r\n"
        "QB2XYZ         Jun 26 Beat\r\n";
    ScratchDir dir;
    dir.write("NEWOPER.ASC", exported);
    const std::string run = "cd " + harness::shellQuoted(dir.path()) + " && " + command;
    ASSERT_EQ(std::system(run.c_str()), 0) << command;
    EXPECT_EQ(dir.read("NEWOPER.ASC"), exported);
    EXPECT_EQ(dir.read(kStdFile),
              "CALL         LAST CONNECT\r\n"
              "QA1BC          Nov 26 Yvonne\r\n"
              "QA1BC          Sep 26 Bruno\r\n"
              "QA1BC          Jul 26 Carla\r\n"
              "QB2XYZ         Dec 26 Zeno\r\n"
              "QB2XYZ         Oct 26 Anna, a lone LF\nin her line\r\n"
              "QB2XYZ         Jun 26 Beat\r\n"
              "QC3\r\n"
              "QC3\r\n"
              "Q\xC4"
              "1BC          Aug 26 high byte\r\n");
    RunResult r = runDedupe(dir);
    EXPECT_EQ(r.err, countReport(10, 5, 5));
    EXPECT_EQ(dir.read(kDedFile),
              "CALL         LAST CONNECT\r\n"
              "QA1BC          Nov 26 Yvonne\r\n"
              "QB2XYZ         Dec 26 Zeno\r\n"
              "QC3\r\n"
              "Q\xC4"
              "1BC          Aug 26 high byte\r\n");
}

// ---- against uniq -w 15 ------------------------------------------------------

// A CR LF file of lines of 15 to 60 bytes from a small alphabet with high
// bytes, tabs and quotes: keys from a pool of six that mostly agree up to
// column 12, often repeated, so that runs of equal first 15 bytes, and lines
// equal only up to column 15, are common.
std::string randomLineFile(std::mt19937& random, int& lineCount) {
    const std::string alphabet = "AB ab\t\x80\xff,\"";
    const int last = static_cast<int>(alphabet.size()) - 1;
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    std::vector<std::string> keys(6);
    for (std::string& key : keys)
        for (int i = 0; i < 15; ++i) key += alphabet[static_cast<std::size_t>(pick(0, i < 12 ? 1 : last))];
    std::string text, key = keys[0];
    lineCount = pick(1, 2000);
    for (int n = 0; n < lineCount; ++n) {
        if (pick(0, 1) == 0) key = keys[static_cast<std::size_t>(pick(0, 5))];
        std::string line = key;
        for (int i = pick(0, 45); i > 0; --i) line += alphabet[static_cast<std::size_t>(pick(0, last))];
        text += line + kCRLF;
    }
    return text;
}

TEST(DedupeAgainstUniq, KeepsWhatUniqW15KeepsAndCountsIt) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        int lines = 0;
        const std::string input = randomLineFile(random, lines);
        ScratchDir dir;
        dir.write(kStdFile, input);
        harness::RunOptions options;
        options.args = {"-w", "15", kStdFile, "UNIQ.OUT"};
        options.env = {"LC_ALL=C"};
        RunResult uniq = harness::runProgram("/usr/bin/uniq", dir.path(), options);
        ASSERT_EQ(uniq.status, 0) << uniq.err;
        const std::string expected = dir.read("UNIQ.OUT");
        const auto kept = static_cast<int>(std::count(expected.begin(), expected.end(), '\n'));
        RunResult r = runDedupe(dir);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.err, countReport(lines, lines - kept, kept));
        EXPECT_TRUE(dir.read(kDedFile) == expected);
        EXPECT_TRUE(dir.read(kStdFile) == input);
    }
}

}  // namespace
