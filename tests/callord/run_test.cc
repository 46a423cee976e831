// Whole-program runs of callord in a scratch directory on real files.
#include "callord/callord.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using harness::RunOptions;
using harness::RunResult;
using harness::ScratchDir;
using namespace std::string_literals;

namespace {

// The most records callord keeps, as its limit note says.
constexpr std::size_t kCap = 16383;
const std::string kToday = "2026-12-22 10:00:00";

const std::string kOpening =
    "CALLORD sorts OPERNAM.DAT by date and removes many bad calls.\r\n"
    "CALLORD leaves an untouched copy of OPERNAM.DAT as OPERNAM.OLD\r\n";

// One record: two leading bytes, the NUL-ended call sign, the date text, a
// NUL, and operator details after it, NUL-padded.
std::string record(const std::string& call, const std::string& date, const std::string& details = "Op Name\0QTH"s,
                   const std::string& head = "\x07\x01") {
    std::string r(kRecordSize, '\0');
    r.replace(0, head.size(), head);
    r.replace(kCallOffset, call.size(), call);
    r.replace(kDateOffset, date.size(), date);
    r.replace(kDateOffset + 12, details.size(), details);
    return r.substr(0, kRecordSize);
}

std::string repeat(const std::string& bytes, std::size_t times) {
    std::string out;
    out.reserve(bytes.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += bytes;
    return out;
}

// Standard output from the count of records read to the bad-call count.
std::string countLines(std::size_t read, std::size_t rejected) {
    std::string count = std::to_string(read);
    if (count.size() < 3) count.insert(0, 3 - count.size(), ' ');
    return count +
           " records read\r\nsorting...\r\n"
           "CALLORD: renaming OPERNAM.DAT to OPERNAM.OLD\r\n" +
           std::to_string(rejected) + " bad calls kicked out and stored in OP.BAD for examination\r\n";
}

RunResult runCallord(const ScratchDir& dir, const std::string& fakeTime = kToday) {
    RunOptions options;
    options.fakeTime = fakeTime;
    return harness::runProgram(harness::programPath("callord"), dir.path(), options);
}

TEST(CallordRun, SortsKeptRecordsNewestFirstAndListsBadCalls) {
    SKIP_WITHOUT_FAKETIME();
    const std::string oldNinety = record("QA1BC", "15-Mar-1992", "Hans Muster\0Bern\0\x80\xFF"s);
    const std::string lower = record("qa1bc", "01/Jan/2025", "lower case");
    const std::string twoDigits = record("QA12BC", "12 Dec 2026");
    const std::string slashes = record("QB2CD/P", "03/Feb/2025", "Anna\0Basel"s, "\xFF\x00"s);
    const std::string early = record("QC3DE", "15-Mar-1987");
    const std::string noDigit = record("QABC", "24-Dec-1999");
    const std::string lastCentury = record("QD4EF", "24-Dec-1999", "", "\x00\x00"s);
    const std::string input = oldNinety + lower + twoDigits + slashes + early + noDigit + lastCentury;
    ScratchDir dir;
    dir.write("OPERNAM.DAT", input);

    RunResult r = runCallord(dir);

    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kOpening + countLines(4, 3) + "  4 records written\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}));
    EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
    // Separators become "-" and out-of-window years 1990 in kept records only.
    std::string slashesKept = slashes;
    slashesKept.replace(kDateOffset, 11, "03-Feb-2025");
    std::string earlyKept = early;
    earlyKept.replace(kDateOffset, 11, "15-Mar-1990");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), slashesKept + lastCentury + oldNinety + earlyKept);
    EXPECT_EQ(dir.read("OP.BAD"),
              "   1          qa1bc  01/Jan/2025   0\r\n"
              "   1         QA12BC  12 Dec 2026   0\r\n"
              "   3           QABC  24-Dec-1999   0\r\n");
}

TEST(CallordRun, PartialLastRecordStaysOnlyInOldFile) {
    const std::string good = record("QA1BC", "15-Mar-1992");
    const std::string input = good + good + std::string(100, 'Q');
    ScratchDir dir;
    dir.write("OPERNAM.DAT", input);
    dir.write("OPERNAM.OLD", "an earlier back-up");
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("OPERNAM.DAT"), good + good);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
}

TEST(CallordRun, CallSignWithoutNulIsShownWholeAndLfBecomesCrLf) {
    // No NUL after offset 1: the call sign runs to the end of the record.
    std::string noNul = std::string("\x01\x02") + std::string(kRecordSize - kCallOffset, 'x');
    const std::string withLf = record("QA\n1BC", "01-Jan-1995");
    ScratchDir dir;
    dir.write("OPERNAM.DAT", noNul + withLf);
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("OP.BAD"), "   0 " + std::string(kRecordSize - kCallOffset, 'x') + "  " +
                                      std::string(kRecordSize - kDateOffset, 'x') + "  0\r\n" +
                                      "   0         QA\r\n1BC  01-Jan-1995   0\r\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), "");
}

TEST(CallordRun, ProgressLineAtEachHundredKept) {
    const std::string good = record("QA1BC", "15-Mar-1992");
    const std::string bad = record("QA", "15-Mar-1992");
    const struct {
        std::size_t kept;
        std::string out;
    } cases[] = {
        {99, kOpening + countLines(99, 1) + " 99 records written\r\n"},
        {100,
         kOpening + "100 valid records read\r" + countLines(100, 1) + "100 records written\r100 records written\r\n"},
        {200, kOpening + "100 valid records read\r200 valid records read\r" + countLines(200, 1) +
                  "100 records written\r200 records written\r200 records written\r\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("OPERNAM.DAT", bad + repeat(good, c.kept));
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.out, c.out) << c.kept;
        EXPECT_EQ(r.status, 3);
    }
}

// Equal dates, in whatever form they were written, come out in their input
// order: one answer on every platform and for every run.
TEST(CallordRun, RecordsOfEqualDatesKeepTheirInputOrder) {
    // Three keys, each written in two forms, interleaved in the input.
    const char* const dates[] = {"15-Mar-1992", "01-Jan-2000", "15 Mar 1992", "15-Mar-1987", "01/Jan/2000",
                                 "15-Mar-1990"};
    const char* const stored[] = {"15-Mar-1992", "01-Jan-2000", "15-Mar-1992", "15-Mar-1990", "01-Jan-2000",
                                  "15-Mar-1990"};
    const int rank[] = {1, 0, 1, 2, 0, 2};  // newest first
    std::string input;
    std::string groups[3];
    for (int i = 0; i < 600; ++i) {
        const int d = (i * 7 + i / 5) % 6;
        const std::string details = "Op " + std::to_string(i);
        input += record("QA1BC", dates[d], details);
        groups[rank[d]] += record("QA1BC", stored[d], details);
    }
    ScratchDir dir;
    dir.write("OPERNAM.DAT", input);
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(dir.read("OPERNAM.DAT") == groups[0] + groups[1] + groups[2]);
}

// The records of a record file, sorted, to compare them whatever their order.
std::vector<std::string> recordsOf(const std::string& bytes) {
    std::vector<std::string> records;
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize)
        records.push_back(bytes.substr(at, kRecordSize));
    std::sort(records.begin(), records.end());
    return records;
}

// The line of OP.BAD for a rejected record dated 15-Mar-1992, after `keptBefore` kept ones.
std::string badCallLine(std::size_t keptBefore, const std::string& call) {
    char line[64];
    std::snprintf(line, sizeof line, "%4zu %14s  15-Mar-1992   0\r\n", keptBefore, call.c_str());
    return line;
}

// 16383 kept records (distinct ones, bad calls among them in one row):
// reading stops at the last, and what follows stays in OPERNAM.OLD only,
// with a note when whole records were left.
TEST(CallordRun, ReadingStopsAtTheRecordLimit) {
    auto good = [](std::size_t i) { return record("QA1BC", "15-Mar-1992", "Op " + std::to_string(i)); };
    const std::string bad = record("qa1bc", "15-Mar-1992");
    const std::string limitLine = "record limit of 16383 reached: the records after it are only in OPERNAM.OLD\r\n";
    const struct {
        const char* what;
        bool badCalls;      // a bad call before every 16th kept record
        std::string after;  // bytes after the 16383rd kept record
        std::string err;
    } cases[] = {
        {"nothing left", false, "", ""},
        {"a partial record left", false, std::string(100, 'Q'), ""},
        {"whole records left", true, good(kCap) + bad + std::string(50, 'x'), limitLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string input, kept, badCalls;
        std::size_t rejected = 0;
        for (std::size_t i = 0; i < kCap; ++i) {
            if (c.badCalls && i % 16 == 0) {
                input += bad;
                badCalls += badCallLine(i, "qa1bc");
                ++rejected;
            }
            input += good(i);
            kept += good(i);
        }
        input += c.after;
        ScratchDir dir;
        dir.write("OPERNAM.DAT", input);
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("16300 valid records read\r16383 records read\r\n"), std::string::npos);
        EXPECT_NE(r.out.find("\r\n" + std::to_string(rejected) + " bad calls kicked out"), std::string::npos);
        EXPECT_NE(r.out.find("16300 records written\r16383 records written\r\n"), std::string::npos);
        EXPECT_TRUE(recordsOf(dir.read("OPERNAM.DAT")) == recordsOf(kept));
        EXPECT_EQ(dir.read("OPERNAM.DAT").size(), kept.size());
        EXPECT_TRUE(dir.read("OPERNAM.OLD") == input);
        EXPECT_EQ(dir.read("OP.BAD"), badCalls);
    }
}

TEST(CallordRun, RejectedCountGoesPast32767) {
    ScratchDir dir;
    const std::string good = record("QA1BC", "01-Jan-1995");
    const std::string input = repeat(record("QABC", "01-Jan-1995"), 32768) + good;
    dir.write("OPERNAM.DAT", input);
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("\r\n32768 bad calls kicked out and stored in OP.BAD for examination\r\n"), std::string::npos);
    EXPECT_TRUE(dir.read("OP.BAD") == repeat("   0           QABC  01-Jan-1995   0\r\n", 32768));
    EXPECT_EQ(dir.read("OPERNAM.DAT"), good);
    EXPECT_TRUE(dir.read("OPERNAM.OLD") == input);
}

TEST(CallordRun, YearWindowEndsAtTheCurrentYear) {
    SKIP_WITHOUT_FAKETIME();
    const struct {
        std::string today;
        std::string year;
        std::string stored;
    } cases[] = {
        {"2026-12-22 10:00:00", "2026", "2026"}, {"2026-12-22 10:00:00", "2027", "1990"},
        {"2027-01-01 00:00:01", "2027", "2027"}, {"1995-06-01 12:00:00", "2000", "2000"},
        {"1995-06-01 12:00:00", "2001", "1990"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string input = record("QA1BC", "05-Jun-" + c.year);
        dir.write("OPERNAM.DAT", input);
        RunResult r = runCallord(dir, c.today);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(dir.read("OPERNAM.DAT").substr(kDateOffset, 11), "05-Jun-" + c.stored) << c.year << " on " << c.today;
    }
}

bool isPlainFile(const ScratchDir& dir, const std::string& name) {
    struct stat info {};
    return lstat(dir.file(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A halt: status 0, only the expected messages, the files as they were.
struct Halt {
    const char* what;
    void (*setUp)(const ScratchDir&);
    std::string out;
    std::string err;
    std::vector<std::string> namesAfter;
};

const std::string kOneGood = record("QA1BC", "15-Mar-1992");
const std::string kOneBad = record("qa1bc", "15-Mar-1992");

TEST(CallordRun, HaltsLeaveTheRecordFileUntouched) {
    const Halt halts[] = {
        {"no OPERNAM.DAT", [](const ScratchDir&) {}, kOpening, "Can't open OPERNAM.DAT, halting program\r\n", {}},
        {"OPERNAM.DAT is a directory",
         [](const ScratchDir& d) { mkdir(d.file("OPERNAM.DAT").c_str(), 0755); },
         kOpening,
         "Can't open OPERNAM.DAT, halting program\r\n",
         {"OPERNAM.DAT"}},
        {"OP.BAD cannot be created",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             mkdir(d.file("OP.BAD").c_str(), 0755);
         },
         kOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OPERNAM.DAT cannot be read",
         [](const ScratchDir& d) { std::filesystem::create_symlink("/proc/self/mem", d.file("OPERNAM.DAT")); },
         kOpening,
         "Can't read OPERNAM.DAT, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OPERNAM.OLD cannot be replaced",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             mkdir(d.file("OPERNAM.OLD").c_str(), 0755);
             d.write("OPERNAM.OLD/KEEP", "x");
         },
         kOpening + "  1 records read\r\nsorting...\r\n",
         "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}},
        // OP.BAD is the input under another name: halted before it is emptied.
        {"OP.BAD a symbolic link to OPERNAM.DAT",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(symlink("OPERNAM.DAT", d.file("OP.BAD").c_str()), 0);
         },
         kOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OP.BAD a hard link to OPERNAM.DAT",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(link(d.file("OPERNAM.DAT").c_str(), d.file("OP.BAD").c_str()), 0);
         },
         kOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        // No process writes to the FIFO: an open that waited would never return.
        {"OPERNAM.DAT a FIFO without a writer",
         [](const ScratchDir& d) { ASSERT_EQ(mkfifo(d.file("OPERNAM.DAT").c_str(), 0644), 0); },
         kOpening,
         "Can't open OPERNAM.DAT, halting program\r\n",
         {"OPERNAM.DAT"}},
    };
    for (const auto& h : halts) {
        ScratchDir dir;
        h.setUp(dir);
        const std::string before = isPlainFile(dir, "OPERNAM.DAT") ? dir.read("OPERNAM.DAT") : "";
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 0) << h.what;
        EXPECT_EQ(r.out, h.out) << h.what;
        EXPECT_EQ(r.err, h.err) << h.what;
        EXPECT_EQ(dir.names(), h.namesAfter) << h.what;
        if (isPlainFile(dir, "OPERNAM.DAT")) {
            EXPECT_EQ(dir.read("OPERNAM.DAT"), before) << h.what;
        }
    }
}

TEST(CallordRun, RenameFailureLeavesCompleteBadCallList) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneGood + kOneBad);
    mkdir(dir.file("OPERNAM.OLD").c_str(), 0755);
    dir.write("OPERNAM.OLD/KEEP", "x");
    runCallord(dir, "");
    EXPECT_EQ(dir.read("OP.BAD"), "   1          qa1bc  15-Mar-1992   0\r\n");
}

TEST(CallordRun, FailedWriteToBadCallListIsReportedOnce) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneBad + kOneGood + kOneBad);
    std::filesystem::create_symlink("/dev/full", dir.file("OP.BAD"));
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "write to OP.BAD failed\r\n");
    EXPECT_EQ(r.out, kOpening + countLines(1, 2) + "  1 records written\r\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), kOneBad + kOneGood + kOneBad);
}

TEST(CallordRun, FailedWriteToNewRecordFileIsReportedOnce) {
    // A file size limit of 512 bytes, with its signal ignored, makes the
    // third record's write fall short and every later one fail.
    ScratchDir dir;
    const std::string input = repeat(kOneGood, 5);
    dir.write("OPERNAM.DAT", input);
    RunOptions options;
    options.args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\"", harness::programPath("callord")};
    RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "write to OPERNAM.DAT failed\r\n");
    EXPECT_EQ(r.out, kOpening + countLines(5, 0) + "  5 records written\r\n");
    // The part written never takes the name: OPERNAM.DAT is the input.
    EXPECT_EQ(dir.read("OPERNAM.DAT"), input);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}));
}

TEST(CallordRun, ReaderClosingStandardOutputDoesNotCutTheRunShort) {
    // The reader of callord's output is gone before callord starts; the
    // shell hands callord's exit status out on the harness's output.
    ScratchDir dir;
    const std::string input = kOneBad + kOneGood;
    dir.write("OPERNAM.DAT", input);
    RunOptions options;
    options.args = {"-c", "exec 3>&1; { (sleep 0.2; exec \"$0\"); echo $? >&3; } | (exec 0<&-; sleep 1)",
                    harness::programPath("callord")};
    RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
}

TEST(CallordRun, EmptyDirectoryNamedLikeTheBackUpIsNotDeleted) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneGood);
    mkdir(dir.file("OPERNAM.OLD").c_str(), 0755);
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
    EXPECT_TRUE(dir.exists("OPERNAM.OLD"));
}

TEST(CallordRun, SecondRunHaltsWhileTheDirectoryIsLocked) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneGood + kOneBad);
    dir.write("OP.BAD", "an earlier list");
    const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kOpening);
    EXPECT_EQ(r.err, "another CALLORD is running in this directory, halting program\r\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood + kOneBad);
    EXPECT_EQ(dir.read("OP.BAD"), "an earlier list");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT"}));
    close(held);
    // The lock goes with the run that held it, and leaves no file.
    EXPECT_EQ(runCallord(dir, "").status, 3);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}));
}

TEST(CallordRun, NewFileLeftByAnInterruptedRunHaltsWithWhatToDo) {
    const std::string halt = "Can't open OPERNAM.DAT, halting program\r\n";
    const std::string partial = kOneGood.substr(0, 100);
    const struct {
        const char* what;
        std::vector<std::string> present;  // beside OPERNAM.NEW
        std::string advice;
    } cases[] = {
        {"the input untouched",
         {"OPERNAM.DAT", "OPERNAM.OLD"},
         "interrupted run, OPERNAM.DAT is whole: rm OPERNAM.NEW, then run again\r\n"},
        {"the input renamed",
         {"OPERNAM.OLD"},
         "interrupted run: mv OPERNAM.OLD OPERNAM.DAT; rm OPERNAM.NEW; then run again\r\n"},
        {"nothing else",
         {},
         "interrupted run, and no OPERNAM.DAT or OPERNAM.OLD: OPERNAM.NEW may hold the records\r\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        for (const auto& name : c.present) dir.write(name, kOneGood + kOneBad);
        dir.write("OPERNAM.NEW", partial);
        dir.write("OP.BAD", "an earlier list");
        const auto before = harness::readFiles(dir.path());
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, kOpening) << c.what;
        EXPECT_EQ(r.err, halt + c.advice) << c.what;
        EXPECT_EQ(harness::readFiles(dir.path()), before) << c.what;
    }
}

TEST(CallordRun, ClosedStandardStreamsNeverReceiveTheRecordFiles) {
    // A file opened on descriptor 1 or 2 would take the console text.
    ScratchDir dir;
    const std::string input = kOneBad + kOneGood;
    dir.write("OPERNAM.DAT", input);
    RunOptions options;
    options.args = {"-c", "exec \"$0\" >&- 2>&-", harness::programPath("callord")};
    RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), input);
    EXPECT_EQ(dir.read("OP.BAD"), "   0          qa1bc  15-Mar-1992   0\r\n");
}

// Standard output and standard error on one file that is no terminal, as
// in "callord >log 2>&1": each failure line stands where it happened among
// the progress lines.
TEST(CallordRun, OneFileForBothStreamsKeepsTheirOrder) {
    const std::string hundredKept = kOneBad + repeat(kOneGood, 100);
    const struct {
        const char* what;
        void (*setUp)(const ScratchDir&);
        int status;
        std::string console;
    } cases[] = {
        {"a halt after the progress lines",
         [](const ScratchDir& d) {
             mkdir(d.file("OPERNAM.OLD").c_str(), 0755);
             d.write("OPERNAM.OLD/KEEP", "x");
         },
         0,
         kOpening + "100 valid records read\r100 records read\r\nsorting...\r\n" +
             "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n"},
        {"a failed write between them",
         [](const ScratchDir& d) { std::filesystem::create_symlink("/dev/full", d.file("OP.BAD")); },
         255,
         kOpening + "100 valid records read\r" + "write to OP.BAD failed\r\n" + countLines(100, 1) +
             "100 records written\r100 records written\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("OPERNAM.DAT", hundredKept);
        c.setUp(dir);
        harness::ScratchDir logDir;
        const std::string log = logDir.file("console.log");
        RunOptions options;
        options.args = {"-c", "exec \"$0\" >\"$1\" 2>&1", harness::programPath("callord"), log};
        RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(logDir.read("console.log"), c.console);
    }
}

}  // namespace
