// Whole-program runs of callord in a scratch directory on real files.
#include "callord/callord.h"
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using harness::RunOptions;
using harness::RunResult;
using harness::ScratchDir;
using namespace std::string_literals;

namespace {

// The most records callord keeps, as its limit note says.
constexpr std::size_t kCap = 16383;
const std::string kToday = "2026-12-22 10:00:00";

using faults::aclBytes;
using faults::aclOf;
using faults::kCallordOpening;

// One record, with operator details and leading bytes unless given.
std::string record(const std::string& call, const std::string& date, const std::string& details = "Op Name\0QTH"s,
                   const std::string& head = "\x07\x01") {
    return harness::recordBytes({.head = head, .call = call, .date = date, .details = details});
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
    EXPECT_EQ(r.out, kCallordOpening + countLines(4, 3) + "  4 records written\r\n");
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
        {99, kCallordOpening + countLines(99, 1) + " 99 records written\r\n"},
        {100,
         kCallordOpening + "100 valid records read\r" + countLines(100, 1) + "100 records written\r100 records written\r\n"},
        {200, kCallordOpening + "100 valid records read\r200 valid records read\r" + countLines(200, 1) +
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

// The progress lines of reading `kept` records.
std::string readProgress(std::size_t kept) {
    std::string out;
    for (std::size_t n = 100; n <= kept; n += 100) out += std::to_string(n) + " valid records read\r";
    return out;
}

// 16383 kept records (distinct ones, bad calls among them in one row): the
// run reads on to the end, lists every later bad call in OP.BAD, and halts
// with nothing changed when one more record would be kept.
TEST(CallordRun, RecordLimitCompletesOnlyWhenNothingMoreIsToKeep) {
    auto good = [](std::size_t i) { return record("QA1BC", "15-Mar-1992", "Op " + std::to_string(i)); };
    const std::string bad = record("qa1bc", "15-Mar-1992");
    const std::string olderBackUp = "an earlier back-up";
    const std::string limitLine =
        "record limit of 16383 reached, halting program: OPERNAM.DAT and OPERNAM.OLD are untouched; "
        "remove records, then run again\r\n";
    const struct {
        const char* what;
        bool badCalls;      // a bad call before every 16th kept record
        std::string after;  // bytes after the 16383rd kept record
        std::size_t badAfter;  // of them, bad calls listed
        bool halts;
    } cases[] = {
        {"nothing left", false, "", 0, false},
        {"a partial record left", false, std::string(100, 'Q'), 0, false},
        {"only bad calls left", true, bad + bad + std::string(50, 'x'), 2, false},
        {"a record to keep left", true, bad + good(kCap) + bad, 1, true},
        {"a record to keep last", false, bad + bad + good(kCap), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string input, kept, badCalls;
        std::size_t rejected = 0;
        for (std::size_t i = 0; i < kCap; ++i) {
            if (c.badCalls && i % 16 == 0) {
                input += bad;
                badCalls += harness::opBadLine(i, "qa1bc", "15-Mar-1992");
                ++rejected;
            }
            input += good(i);
            kept += good(i);
        }
        for (std::size_t i = 0; i < c.badAfter; ++i) badCalls += harness::opBadLine(kCap, "qa1bc", "15-Mar-1992");
        rejected += c.badAfter;
        input += c.after;
        ScratchDir dir;
        dir.write("OPERNAM.DAT", input);
        dir.write("OPERNAM.OLD", olderBackUp);
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(dir.read("OP.BAD"), badCalls);
        if (c.halts) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, limitLine);
            EXPECT_EQ(r.out, kCallordOpening + readProgress(kCap));
            EXPECT_TRUE(dir.read("OPERNAM.DAT") == input);
            EXPECT_EQ(dir.read("OPERNAM.OLD"), olderBackUp);
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}));
            continue;
        }
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("16300 valid records read\r16383 records read\r\n"), std::string::npos);
        EXPECT_NE(r.out.find("\r\n" + std::to_string(rejected) + " bad calls kicked out"), std::string::npos);
        EXPECT_NE(r.out.find("16300 records written\r16383 records written\r\n"), std::string::npos);
        EXPECT_TRUE(recordsOf(dir.read("OPERNAM.DAT")) == recordsOf(kept));
        EXPECT_EQ(dir.read("OPERNAM.DAT").size(), kept.size());
        EXPECT_TRUE(dir.read("OPERNAM.OLD") == input);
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

// The window reaches one year past the later of the clock's year and the
// year this version was made (2026): a record of early next year (another
// machine's clock, a clock a few minutes slow at New Year) stands, and so
// does every current one under a clock that is behind or has reset. A
// clock set back on purpose still runs.
TEST(CallordRun, YearWindowReachesAYearPastTheClockAndTheRelease) {
    SKIP_WITHOUT_FAKETIME();
    const struct {
        std::string today;
        std::string year;
        std::string stored;
    } cases[] = {
        {"2026-12-22 10:00:00", "2026", "2026"}, {"2026-12-31 23:00:00", "2027", "2027"},
        {"2026-12-31 23:00:00", "2028", "1990"}, {"2027-01-01 00:00:01", "2028", "2028"},
        {"2000-01-01 00:00:00", "2026", "2026"}, {"2000-01-01 00:00:00", "2027", "2027"},
        {"2000-01-01 00:00:00", "2028", "1990"}, {"1970-01-01 00:00:00", "2027", "2027"},
        {"1995-06-01 12:00:00", "2001", "2001"}, {"2031-06-01 12:00:00", "2032", "2032"},
        {"2031-06-01 12:00:00", "2033", "1990"},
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
const std::string kBadListHalt =
    "OP.BAD is not whole, halting program: OPERNAM.DAT and OPERNAM.OLD are untouched; make room, then run again\r\n";
const std::string kOneBad = record("qa1bc", "15-Mar-1992");

TEST(CallordRun, HaltsLeaveTheRecordFileUntouched) {
    const Halt halts[] = {
        {"no OPERNAM.DAT", [](const ScratchDir&) {}, kCallordOpening, "Can't open OPERNAM.DAT, halting program\r\n", {}},
        {"OPERNAM.DAT is a directory",
         [](const ScratchDir& d) { mkdir(d.file("OPERNAM.DAT").c_str(), 0755); },
         kCallordOpening,
         "Can't open OPERNAM.DAT, halting program\r\n",
         {"OPERNAM.DAT"}},
        {"OP.BAD cannot be created",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             mkdir(d.file("OP.BAD").c_str(), 0755);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OPERNAM.DAT cannot be read",
         [](const ScratchDir& d) { std::filesystem::create_symlink("/proc/self/mem", d.file("OPERNAM.DAT")); },
         kCallordOpening,
         "Can't read OPERNAM.DAT, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OPERNAM.OLD cannot be replaced",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             mkdir(d.file("OPERNAM.OLD").c_str(), 0755);
             d.write("OPERNAM.OLD/KEEP", "x");
         },
         kCallordOpening + "  1 records read\r\nsorting...\r\n",
         "delete of OPERNAM.OLD failed (Is a directory)\r\nCan't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}},
        // OP.BAD is the input under another name: halted before it is emptied.
        {"OP.BAD a symbolic link to OPERNAM.DAT",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(symlink("OPERNAM.DAT", d.file("OP.BAD").c_str()), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OP.BAD a hard link to OPERNAM.DAT",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(link(d.file("OPERNAM.DAT").c_str(), d.file("OP.BAD").c_str()), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        // Not through a symbolic link, nor over a file with a second name:
        // the list would overwrite the file they lead to.
        {"OP.BAD a symbolic link to another file",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             d.write("NOTES", "private");
             ASSERT_EQ(symlink("NOTES", d.file("OP.BAD").c_str()), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"NOTES", "OP.BAD", "OPERNAM.DAT"}},
        {"OP.BAD a dangling symbolic link",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(symlink("NOTES", d.file("OP.BAD").c_str()), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
        {"OP.BAD a hard link to another file",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             d.write("NOTES", "private");
             ASSERT_EQ(link(d.file("NOTES").c_str(), d.file("OP.BAD").c_str()), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"NOTES", "OP.BAD", "OPERNAM.DAT"}},
        // A second name of any file: the back-up is never emptied through it.
        {"OP.BAD a hard link to OPERNAM.OLD",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             d.write("OPERNAM.OLD", kOneGood);
             ASSERT_EQ(link(d.file("OPERNAM.OLD").c_str(), d.file("OP.BAD").c_str()), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}},
        // No process writes to the FIFO: an open that waited would never return.
        {"OPERNAM.DAT a FIFO without a writer",
         [](const ScratchDir& d) { ASSERT_EQ(mkfifo(d.file("OPERNAM.DAT").c_str(), 0644), 0); },
         kCallordOpening,
         "Can't open OPERNAM.DAT, halting program\r\n",
         {"OPERNAM.DAT"}},
        // Nor an open of the list that waited for a reader.
        {"OP.BAD a FIFO without a reader",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(mkfifo(d.file("OP.BAD").c_str(), 0644), 0);
         },
         kCallordOpening,
         "Can't open OP.BAD, halting program\r\n",
         {"OP.BAD", "OPERNAM.DAT"}},
    };
    for (const auto& h : halts) {
        // A Windows program sees a Windows link as one; wine shows it a Unix
        // one as the file, and a FIFO, which no Windows folder holds, as one.
        const std::string what = h.what;
        const char* const onlyOnLinux = !harness::underWine()                              ? nullptr
                                        : what == "OP.BAD a symbolic link to another file" ? "a Unix symbolic link"
                                        : what == "OP.BAD a FIFO without a reader"         ? "a FIFO"
                                                                                           : nullptr;
        if (onlyOnLinux != nullptr) {
            std::cout << "skipped \"" << h.what << "\": wine shows " << onlyOnLinux << " as a file\n";
            continue;
        }
        ScratchDir dir;
        h.setUp(dir);
        const std::string before = isPlainFile(dir, "OPERNAM.DAT") ? dir.read("OPERNAM.DAT") : "";
        const std::string oldBefore = isPlainFile(dir, "OPERNAM.OLD") ? dir.read("OPERNAM.OLD") : "";
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 0) << h.what;
        EXPECT_EQ(r.out, h.out) << h.what;
        EXPECT_EQ(r.err, h.err) << h.what;
        EXPECT_EQ(dir.names(), h.namesAfter) << h.what;
        if (isPlainFile(dir, "OPERNAM.DAT")) {
            EXPECT_EQ(dir.read("OPERNAM.DAT"), before) << h.what;
        }
        if (isPlainFile(dir, "OPERNAM.OLD")) {
            EXPECT_EQ(dir.read("OPERNAM.OLD"), oldBefore) << h.what;
        }
        if (dir.exists("NOTES")) {
            EXPECT_EQ(dir.read("NOTES"), "private") << h.what;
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

// OP.BAD is whole before anything is renamed: a list that cannot be
// written halts the run with the record files untouched.
TEST(CallordRun, FailedWriteToBadCallListHaltsBeforeTheReplace) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneBad + kOneGood + kOneBad);
    dir.write("OPERNAM.OLD", kOneGood);
    MAKE_DEVICE_OR_SKIP(dir, "OP.BAD", "/dev/full");
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "write to OP.BAD failed\r\n" + kBadListHalt);
    EXPECT_EQ(r.out, kCallordOpening);
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneBad + kOneGood + kOneBad);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), kOneGood);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}));
}

TEST(CallordRun, FailedWriteToNewRecordFileIsReportedOnce) {
    SKIP_UNDER_EMULATOR("the shell that sets up the run cannot start the target's programs");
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
    EXPECT_EQ(r.out, kCallordOpening + countLines(5, 0) + "  5 records written\r\n");
    // The part written never takes the name: OPERNAM.DAT alone names the input.
    EXPECT_EQ(dir.read("OPERNAM.DAT"), input);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT"}));
}

TEST(CallordRun, ReaderClosingStandardOutputDoesNotCutTheRunShort) {
    SKIP_UNDER_EMULATOR("the shell that sets up the run cannot start the target's programs");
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
    EXPECT_EQ(r.err, "delete of OPERNAM.OLD failed (Is a directory)\r\n"
                     "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
    EXPECT_TRUE(dir.exists("OPERNAM.OLD"));
}

TEST(CallordRun, SecondRunHaltsWhileTheDirectoryIsLocked) {
    SKIP_UNDER_WINE("its lock is a Windows one, which a second Windows run holds in its own tests");
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneGood + kOneBad);
    dir.write("OP.BAD", "an earlier list");
    const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    RunResult r = runCallord(dir, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCallordOpening);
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
        bool oldLinked = false;  // OPERNAM.OLD a hard link of OPERNAM.DAT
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
        {"the input with its second name",
         {"OPERNAM.DAT"},
         "interrupted run, OPERNAM.DAT is whole: rm OPERNAM.NEW OPERNAM.OLD, then run again\r\n",
         true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        for (const auto& name : c.present) dir.write(name, kOneGood + kOneBad);
        if (c.oldLinked) {
            ASSERT_EQ(link(dir.file("OPERNAM.DAT").c_str(), dir.file("OPERNAM.OLD").c_str()), 0);
        }
        dir.write("OPERNAM.NEW", partial);
        dir.write("OP.BAD", "an earlier list");
        const auto before = harness::readFiles(dir.path());
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, kCallordOpening) << c.what;
        EXPECT_EQ(r.err, harness::callordLines(halt + c.advice)) << c.what;
        EXPECT_EQ(harness::readFiles(dir.path()), before) << c.what;

        // The commands the line names, typed as they stand, let the next run
        // complete on the whole records.
        if (c.advice.find("run again") == std::string::npos) continue;
        EXPECT_TRUE(harness::typeCommands(dir.path(), r.err)) << r.err;
        EXPECT_EQ(runCallord(dir, "").status, 3) << r.err;
        EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood) << c.what;
        EXPECT_EQ(dir.read("OPERNAM.OLD"), kOneGood + kOneBad) << c.what;
        EXPECT_FALSE(dir.exists("OPERNAM.NEW")) << c.what;
    }
}

TEST(CallordRun, ClosedStandardStreamsNeverReceiveTheRecordFiles) {
    SKIP_UNDER_EMULATOR("the shell that sets up the run cannot start the target's programs");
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

// What the directory holds, symbolic links by their targets.
std::map<std::string, std::string> entries(const ScratchDir& dir) {
    std::map<std::string, std::string> all;
    for (const auto& name : dir.names()) {
        const std::string path = dir.file(name);
        if (std::filesystem::is_symlink(path)) all[name] = "-> " + std::filesystem::read_symlink(path).string();
        else if (std::filesystem::is_regular_file(path)) all[name] = dir.read(name);
        else all[name] = "(directory)";
    }
    return all;
}

// Halts that change no file at all, OP.BAD included: the line and status 0.
TEST(CallordRun, HaltsBeforeAnyChange) {
    const struct {
        const char* what;
        void (*setUp)(const ScratchDir&);
        std::string err;
    } halts[] = {
        {"an empty OPERNAM.DAT beside a full OPERNAM.OLD",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", "");
             d.write("OPERNAM.OLD", kOneGood);
         },
         "OPERNAM.DAT is empty and OPERNAM.OLD is not, halting program: cp OPERNAM.OLD OPERNAM.DAT, then run "
         "again\r\n"},
        {"OPERNAM.DAT a symbolic link to OPERNAM.OLD",
         [](const ScratchDir& d) {
             d.write("OPERNAM.OLD", kOneGood + kOneBad);
             ASSERT_EQ(symlink("OPERNAM.OLD", d.file("OPERNAM.DAT").c_str()), 0);
         },
         "OPERNAM.DAT is a link to OPERNAM.OLD, halting program: mv OPERNAM.OLD OPERNAM.DAT, then run again\r\n"},
        {"OPERNAM.OLD a symbolic link to OPERNAM.DAT",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(symlink("OPERNAM.DAT", d.file("OPERNAM.OLD").c_str()), 0);
         },
         "OPERNAM.DAT and OPERNAM.OLD are the same file, halting program: rm OPERNAM.OLD, then run again\r\n"},
        {"OPERNAM.OLD a hard link to OPERNAM.DAT",
         [](const ScratchDir& d) {
             d.write("OPERNAM.DAT", kOneGood + kOneBad);
             ASSERT_EQ(link(d.file("OPERNAM.DAT").c_str(), d.file("OPERNAM.OLD").c_str()), 0);
         },
         "OPERNAM.DAT and OPERNAM.OLD are the same file, halting program: rm OPERNAM.OLD, then run again\r\n"},
        {"both symbolic links to one file",
         [](const ScratchDir& d) {
             d.write("STATION.DAT", kOneGood + kOneBad);
             ASSERT_EQ(symlink("STATION.DAT", d.file("OPERNAM.DAT").c_str()), 0);
             ASSERT_EQ(symlink("STATION.DAT", d.file("OPERNAM.OLD").c_str()), 0);
         },
         "OPERNAM.DAT and OPERNAM.OLD are links to the same file, halting program: rm OPERNAM.OLD, then run "
         "again\r\n"},
    };
    for (const auto& h : halts) {
        SCOPED_TRACE(h.what);
        // Wine shows a Windows program a Unix symbolic link as the file it names.
        if (harness::underWine() && std::string(h.what).find("symbolic") != std::string::npos) continue;
        ScratchDir dir;
        h.setUp(dir);
        dir.write("OP.BAD", "an earlier list");
        const auto before = entries(dir);
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kCallordOpening);
        EXPECT_EQ(r.err, harness::callordLines(h.err));
        EXPECT_EQ(entries(dir), before);

        // The commands the line names, typed as they stand, let the next run complete.
        const std::string tail = ", then run again\r\n";
        ASSERT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
        EXPECT_TRUE(harness::typeCommands(dir.path(), r.err)) << r.err;
        EXPECT_EQ(runCallord(dir, "").status, 3) << r.err;
    }
}

// An input with no record to keep (less than one record, as a save cut
// short leaves, or only records that fail the screen) never replaces a
// back-up that holds one, run after run; the back-up copied over it, as
// the manual says, is then sorted.
TEST(CallordRun, InputWithNoRecordToKeepNeverReplacesAFullBackUp) {
    const std::string backUp = repeat(kOneGood, 50);
    const std::string halt = "OPERNAM.DAT holds no record to keep and OPERNAM.OLD does, halting program: "
                             "cp OPERNAM.OLD OPERNAM.DAT, then run again\r\n";
    const struct {
        const char* what;
        std::string input;
        std::string list;  // OP.BAD afterwards
    } cases[] = {
        {"1 byte", "x", "an earlier list"},
        {"100 bytes", kOneGood.substr(0, 100), "an earlier list"},
        {"195 bytes", kOneGood.substr(0, 195), "an earlier list"},
        {"4096 zero bytes", std::string(4096, '\0'), repeat(harness::opBadLine(0, "", ""), 4096 / kRecordSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("OPERNAM.DAT", c.input);
        dir.write("OPERNAM.OLD", backUp);
        dir.write("OP.BAD", "an earlier list");
        for (int run = 1; run <= 2; ++run) {
            RunResult r = runCallord(dir, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, kCallordOpening);
            EXPECT_EQ(r.err, harness::callordLines(halt));
            EXPECT_EQ(harness::readFiles(dir.path()),
                      (std::map<std::string, std::string>{
                          {"OP.BAD", c.list}, {"OPERNAM.DAT", c.input}, {"OPERNAM.OLD", backUp}}));
        }
        ASSERT_TRUE(harness::typeCommands(dir.path(), harness::callordLines(halt)));
        EXPECT_EQ(runCallord(dir, "").status, 3);
        EXPECT_EQ(dir.read("OPERNAM.DAT"), backUp);
        EXPECT_EQ(dir.read("OPERNAM.OLD"), backUp);
    }
}

// Another program holds the input open for writing (its lease is
// refused): the run halts before it changes any file, OP.BAD included,
// and goes on once that program has closed it.
TEST(CallordRun, WriterHoldingTheInputOpenHaltsBeforeAnyChange) {
    SKIP_UNDER_WINE("a Linux writer is no Windows holder; the holders' tests are the Windows ones");
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneGood + kOneBad);
    dir.write("OPERNAM.OLD", kOneGood);
    dir.write("OP.BAD", "an earlier list");
    const auto before = harness::readFiles(dir.path());
    for (int flags : {O_WRONLY, O_WRONLY | O_APPEND, O_RDWR}) {
        const int writer = open(dir.file("OPERNAM.DAT").c_str(), flags);
        ASSERT_GE(writer, 0);
        RunResult r = runCallord(dir, "");
        close(writer);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kCallordOpening);
        EXPECT_EQ(r.err, "another program has OPERNAM.DAT open for writing: close it, then run again\r\n");
        EXPECT_EQ(harness::readFiles(dir.path()), before);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT", "OPERNAM.OLD"}));
    }
    // A reader holds no lease back.
    const int reader = open(dir.file("OPERNAM.DAT").c_str(), O_RDONLY);
    EXPECT_EQ(runCallord(dir, "").status, 3);
    close(reader);
    EXPECT_EQ(dir.read("OPERNAM.OLD"), kOneGood + kOneBad);
}

// A logging program adds a record every few milliseconds, by turns saving
// a copy under another name and renaming it over OPERNAM.DAT and appending
// in place, beside a few hundred runs: after each run, complete or halted,
// every record it had added is in OPERNAM.DAT.
TEST(CallordRun, LoggerSavingBesideManyRunsLosesNoRecord) {
    SKIP_UNDER_WINE("the logger here is a Linux program");
    ScratchDir dir;
    unsigned tag = 1;
    std::string start;
    for (; tag <= 20; ++tag) start += harness::taggedRecord("QA1BC", "15-Mar-1992", tag);
    dir.write("OPERNAM.DAT", start);
    const std::string data = dir.file("OPERNAM.DAT");
    const std::string saved = dir.file("LOGGER.TMP");
    std::mutex lock;
    std::set<std::string> added = harness::recordSet(start);
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        for (; !stop; ++tag) {
            const std::string record = harness::taggedRecord("QB2CD", "01-Jan-2020", tag);
            bool done = false;
            if (tag % 2 == 0) {
                std::ifstream in(data, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                std::ofstream(saved, std::ios::binary) << bytes << record;
                done = in.good() || in.eof() ? std::rename(saved.c_str(), data.c_str()) == 0 : false;
            } else {
                const int fd = open(data.c_str(), O_WRONLY | O_APPEND);
                done = fd >= 0 && write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
                if (fd >= 0) close(fd);
            }
            if (done) {
                std::lock_guard<std::mutex> held(lock);
                added.insert(record);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const std::string changed = "OPERNAM.DAT changed while it was read, halting program: run again\r\n";
    const std::string savedLine = "another program saved OPERNAM.DAT during the run, halting program: run again\r\n";
    const std::string kept =
        "the records read are kept, sorted, in OPERNAM.SRT: compare it with OPERNAM.DAT (opdump), then run again\r\n";
    std::map<int, int> statuses;
    for (int run = 0; run < 200 && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        std::set<std::string> before;
        {
            std::lock_guard<std::mutex> held(lock);
            before = added;
        }
        const RunResult r = runCallord(dir, "");
        ++statuses[r.status];
        if (r.status == 0) {
            const bool keptSorted = dir.exists("OPERNAM.SRT");
            // Or the logger had the file open for writing as the run began.
            EXPECT_TRUE(r.err == changed + (keptSorted ? kept : "") || r.err == savedLine + (keptSorted ? kept : "") ||
                        r.err == "another program has OPERNAM.DAT open for writing: close it, then run again\r\n")
                << r.err;
            // The keeper looks, and finds nothing in it that OPERNAM.DAT lacks.
            if (keptSorted) {
                std::set<std::string> now = harness::recordSet(dir.read("OPERNAM.DAT"));
                for (const std::string& record : harness::recordSet(dir.read("OPERNAM.SRT"))) EXPECT_TRUE(now.count(record));
                std::remove(dir.file("OPERNAM.SRT").c_str());
            }
        } else {
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_EQ(r.err, "");
        }
        const std::set<std::string> now = harness::recordSet(dir.read("OPERNAM.DAT"));
        std::size_t missing = 0;
        for (const std::string& record : before) missing += now.count(record) == 0;
        EXPECT_EQ(missing, 0u) << "records lost after a run of status " << r.status;
    }
    stop = true;
    logger.join();
    const std::set<std::string> now = harness::recordSet(dir.read("OPERNAM.DAT"));
    std::size_t missing = 0;
    for (const std::string& record : added) missing += now.count(record) == 0;
    EXPECT_EQ(missing, 0u) << "of " << added.size() << " records";
    // Under an emulator a run can outlast every pause of the logger.
    if (!harness::underEmulator()) {
        EXPECT_GT(statuses[3], 0);
    }
    std::cout << "beside a logger of " << added.size() << " records: " << statuses[3] << " complete runs, "
              << statuses[0] << " halts\n";
}

TEST(CallordRun, EmptyInputIsACompleteRunBesideNoOrAnEmptyBackUp) {
    for (bool emptyBackUp : {false, true}) {
        ScratchDir dir;
        dir.write("OPERNAM.DAT", "");
        if (emptyBackUp) dir.write("OPERNAM.OLD", "");
        RunResult r = runCallord(dir, "");
        EXPECT_EQ(r.status, 3) << emptyBackUp;
        EXPECT_EQ(r.out, kCallordOpening + countLines(0, 0) + "  0 records written\r\n");
        EXPECT_EQ(harness::readFiles(dir.path()),
                  (std::map<std::string, std::string>{{"OP.BAD", ""}, {"OPERNAM.DAT", ""}, {"OPERNAM.OLD", ""}}));
    }
}

struct stat statOf(const ScratchDir& dir, const std::string& name) {
    struct stat info {};
    EXPECT_EQ(lstat(dir.file(name).c_str(), &info), 0) << name;
    return info;
}

unsigned modeOf(const ScratchDir& dir, const std::string& name) { return statOf(dir, name).st_mode & 07777; }

// Whether a set-user-ID file keeps that bit when this process writes to it:
// the system clears it for a writer that may not set it (not really root;
// fakeroot's root is not), as it then does for the new OPERNAM.DAT, which is
// written after it takes the input's mode.
bool setIdSurvivesAWrite() {
    ScratchDir dir;
    dir.write("PROBE", "");
    chmod(dir.file("PROBE").c_str(), 04755);
    const int fd = open(dir.file("PROBE").c_str(), O_WRONLY | O_APPEND);
    const bool wrote = fd >= 0 && write(fd, "x", 1) == 1;
    if (fd >= 0) close(fd);
    return wrote && (modeOf(dir, "PROBE") & 04000) != 0;
}

// Runs callord in `dir` under `umask`, as the given user, group and
// supplementary groups when `asUid` is not negative (the test must then be
// root).
RunResult runWith(const ScratchDir& dir, unsigned umask, int asUid = -1, int asGid = -1,
                  const std::string& groups = "") {
    char mask[8];
    std::snprintf(mask, sizeof mask, "%03o", umask);
    std::string command = std::string("umask ") + mask + "; exec ";
    if (asUid >= 0)
        command += "setpriv --reuid=" + std::to_string(asUid) + " --regid=" + std::to_string(asGid) +
                   (groups.empty() ? " --clear-groups" : " --groups=" + groups) + " -- ";
    RunOptions options;
    options.args = {"-c", command + harness::programCommand("callord")};
    return harness::runProgram("/bin/sh", dir.path(), options);
}

// The new OPERNAM.DAT has the input's mode whatever the umask; a new OP.BAD
// has no permission the input lacks but the owner's write, less the umask;
// an existing one keeps its own.
TEST(CallordRun, NewFilesAreNeverMoreOpenThanTheInput) {
    SKIP_UNDER_WINE("a Windows file has no Unix mode; wine gives its own");
    const std::string input = kOneBad + kOneGood;
    const bool keepsSetId = setIdSurvivesAWrite();
    // The exec and set-ID bits of the input never reach the list.
    for (unsigned mode : {0600u, 0640u, 0444u, 0664u, 0755u, 04755u}) {
        for (unsigned umask : {022u, 077u, 000u}) {
            char octal[32];
            std::snprintf(octal, sizeof octal, "mode %04o, umask %03o", mode, umask);
            SCOPED_TRACE(octal);
            ScratchDir dir;
            dir.write("OPERNAM.DAT", input);
            chmod(dir.file("OPERNAM.DAT").c_str(), mode);
            RunResult r = runWith(dir, umask);
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
            EXPECT_EQ(modeOf(dir, "OPERNAM.DAT"), keepsSetId ? mode : mode & ~06000u);
            EXPECT_EQ(modeOf(dir, "OPERNAM.OLD"), mode);
            EXPECT_EQ(modeOf(dir, "OP.BAD"), ((mode & 0666) | 0200) & ~umask);
        }
    }
    ScratchDir dir;
    dir.write("OPERNAM.DAT", input);
    chmod(dir.file("OPERNAM.DAT").c_str(), 0600);
    dir.write("OP.BAD", "an earlier list");
    chmod(dir.file("OP.BAD").c_str(), 0606);
    EXPECT_EQ(runWith(dir, 022).status, 3);
    EXPECT_EQ(modeOf(dir, "OP.BAD"), 0606u);
    EXPECT_EQ(dir.read("OP.BAD"), "   0          qa1bc  15-Mar-1992   0\r\n");
}

// Accounts that no one uses, for runs as another user.
constexpr int kKeeper = 4100;    // owns the station's files
constexpr int kRadio = 4343;     // the station's group
constexpr int kOperator = 4242;  // another account, with a group of its own

// The new OPERNAM.DAT keeps the input's group, and its owner where the run
// may set it (as root); a group the run cannot give leaves the new file no
// more open to its own group than to others.
TEST(CallordRun, NewFilesKeepTheInputsOwnerAndGroup) {
    SKIP_UNDER_WINE("wine keeps no Windows security descriptor in a Unix owner or group");
    if (geteuid() != 0) GTEST_SKIP() << "runs as other users need root";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
    const struct {
        const char* what;
        int uid;  // the account that runs callord (-1: root)
        std::string groups;
        unsigned umask;
        unsigned dirMode;
        unsigned mode;
        // What the new OPERNAM.DAT and the new OP.BAD get.
        unsigned newUid, newGid, newMode, badMode;
    } cases[] = {
        {"root on the keeper's file", -1, "", 022, 0755, 0640, kKeeper, kRadio, 0640, 0640},
        {"a member of the group, not the owner", kOperator, std::to_string(kRadio), 022, 0770, 0660, kOperator,
         kRadio, 0660, 0640},
        {"not a member of the group", kOperator, "", 022, 0777, 0664, kOperator, kOperator, 0644, 0644},
        // The list's own group is cut too where the umask leaves it more.
        {"not a member of the group, umask 000", kOperator, "", 000, 0777, 0664, kOperator, kOperator, 0644,
         0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("OPERNAM.DAT", kOneBad + kOneGood);
        ASSERT_EQ(chown(dir.path().c_str(), kKeeper, kRadio), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.dirMode), 0);
        ASSERT_EQ(chown(dir.file("OPERNAM.DAT").c_str(), kKeeper, kRadio), 0);
        ASSERT_EQ(chmod(dir.file("OPERNAM.DAT").c_str(), c.mode), 0);
        RunResult r = c.uid < 0 ? runWith(dir, c.umask) : runWith(dir, c.umask, c.uid, kOperator, c.groups);
        ASSERT_EQ(r.status, 3) << r.err;
        const struct stat made = statOf(dir, "OPERNAM.DAT");
        EXPECT_EQ(made.st_uid, c.newUid);
        EXPECT_EQ(made.st_gid, c.newGid);
        EXPECT_EQ(made.st_mode & 07777, c.newMode);
        const struct stat old = statOf(dir, "OPERNAM.OLD");
        EXPECT_EQ(old.st_uid, unsigned{kKeeper});
        EXPECT_EQ(old.st_gid, unsigned{kRadio});
        EXPECT_EQ(old.st_mode & 07777, c.mode);
        const struct stat bad = statOf(dir, "OP.BAD");
        EXPECT_EQ(bad.st_uid, c.newUid);
        EXPECT_EQ(bad.st_gid, c.newGid);
        EXPECT_EQ(bad.st_mode & 07777, c.badMode);
    }
    // An OP.BAD that stands already keeps its owner, group and mode.
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneBad + kOneGood);
    ASSERT_EQ(chown(dir.file("OPERNAM.DAT").c_str(), kKeeper, kRadio), 0);
    dir.write("OP.BAD", "an earlier list");
    ASSERT_EQ(chown(dir.file("OP.BAD").c_str(), kOperator, kOperator), 0);
    ASSERT_EQ(chmod(dir.file("OP.BAD").c_str(), 0604), 0);
    ASSERT_EQ(runWith(dir, 022).status, 3);
    const struct stat bad = statOf(dir, "OP.BAD");
    EXPECT_EQ(bad.st_uid, unsigned{kOperator});
    EXPECT_EQ(bad.st_gid, unsigned{kOperator});
    EXPECT_EQ(bad.st_mode & 07777, 0604u);
}

TEST(CallordRun, NewFileKeepsTheInputsAcl) {
    SKIP_UNDER_WINE("wine keeps no Windows security descriptor in a POSIX ACL");
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneBad + kOneGood);
    const std::string& path = dir.file("OPERNAM.DAT");
    chmod(path.c_str(), 0600);
    // The owner reads and writes, one more account reads, the mask lets it,
    // the group and others get nothing.
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    const std::string acl = aclBytes({{0x01, 6, kNoId}, {0x02, 4, kOperator}, {0x04, 0, kNoId}, {0x10, 4, kNoId},
                                      {0x20, 0, kNoId}});
    if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system holds no ACL";
    const unsigned mode = modeOf(dir, "OPERNAM.DAT");
    EXPECT_EQ(mode, 0640u);  // the mask shows as the group's bits
    RunResult r = runWith(dir, 022);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(aclOf(dir.file("OPERNAM.DAT")), acl);
    EXPECT_EQ(modeOf(dir, "OPERNAM.DAT"), mode);
    EXPECT_EQ(aclOf(dir.file("OPERNAM.OLD")), acl);
    // The group's bits show the mask; the group itself may not read, nor
    // may it read the new list.
    EXPECT_EQ(modeOf(dir, "OP.BAD"), 0600u);
}

// Linux opens no directory for a lock and a sync with search permission
// alone: the run halts before it changes anything.
TEST(CallordRun, DirectoryWithoutReadPermissionHaltsBeforeAnyChange) {
    SKIP_UNDER_WINE("wine itself cannot start in a folder it cannot read");
    const bool root = geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneBad + kOneGood);
    dir.write("OP.BAD", "an earlier list");
    // Root reads every directory: the run is made by another account then.
    if (root) {
        for (const char* name : {"", "OPERNAM.DAT", "OP.BAD"})
            ASSERT_EQ(chown((dir.path() + "/" + name).c_str(), kKeeper, kRadio), 0);
    }
    const auto before = entries(dir);
    ASSERT_EQ(chmod(dir.path().c_str(), 0300), 0);
    RunResult r = root ? runWith(dir, 022, kKeeper, kRadio) : runWith(dir, 022);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCallordOpening);
    EXPECT_EQ(r.err, "can't open this directory to lock and sync it (no read permission), halting program\r\n");
    EXPECT_EQ(entries(dir), before);
}

// What a run as another account needs: root, to make it, and setpriv.
bool canRunAsOthers(std::string& why) {
    if (geteuid() != 0) why = "runs as other accounts need root";
    else if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        why = "setpriv is missing (Debian package util-linux)";
    return why.empty();
}

// Root's run and the keeper's, in the keeper's own folder and in a shared
// sticky one: an OP.BAD that is a symbolic link or a second name of
// another file, planted by the keeper or by another account, is never
// written through. The run halts before anything changes, and the file it
// leads to (root's own, or the keeper's private notes) keeps its bytes.
TEST(CallordRun, NoListIsWrittenThroughALinkOrASecondName) {
    SKIP_UNDER_WINE("wine keeps no Unix owner on a Windows file");
    if (std::string why; !canRunAsOthers(why)) GTEST_SKIP() << why;
    for (const bool asRoot : {true, false}) {
        for (const bool sticky : {false, true}) {
            for (const bool hard : {false, true}) {
                SCOPED_TRACE(std::string(asRoot ? "root's run" : "the keeper's run") +
                             (sticky ? ", a sticky folder, another account's " : ", the keeper's folder, the keeper's ") +
                             (hard ? "hard link" : "symbolic link"));
                ScratchDir dir;
                ScratchDir elsewhere;
                ASSERT_EQ(chown(dir.path().c_str(), sticky ? 0 : kKeeper, sticky ? 0 : kRadio), 0);
                ASSERT_EQ(chmod(dir.path().c_str(), sticky ? 01777 : 0755), 0);
                ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
                dir.write("OPERNAM.DAT", kOneGood + kOneBad);
                ASSERT_EQ(chown(dir.file("OPERNAM.DAT").c_str(), kKeeper, kRadio), 0);
                const std::string target = elsewhere.file(asRoot ? "ROOT.KEY" : "NOTES");
                elsewhere.write(asRoot ? "ROOT.KEY" : "NOTES", "private\n");
                ASSERT_EQ(chown(target.c_str(), asRoot ? 0 : kKeeper, asRoot ? 0 : kRadio), 0);
                ASSERT_EQ(chmod(target.c_str(), 0600), 0);
                const int planter = sticky ? kOperator : kKeeper;
                if (hard) {
                    ASSERT_EQ(link(target.c_str(), dir.file("OP.BAD").c_str()), 0);
                } else {
                    ASSERT_EQ(symlink(target.c_str(), dir.file("OP.BAD").c_str()), 0);
                    ASSERT_EQ(lchown(dir.file("OP.BAD").c_str(), planter, planter), 0);
                }
                RunResult r = asRoot ? runWith(dir, 022) : runWith(dir, 022, kKeeper, kRadio);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "Can't open OP.BAD, halting program\r\n");
                EXPECT_EQ(elsewhere.read(asRoot ? "ROOT.KEY" : "NOTES"), "private\n");
                EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood + kOneBad);
                EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT"}));
            }
        }
    }
}

// The record files' other names, planted by another account in a shared
// sticky folder as links to root's file: root's run never writes through
// them. An OPERNAM.OLD is deleted as a name (the run completes, and the
// file it led to keeps its bytes); an OPERNAM.NEW is taken for a file left
// by an interrupted run, and the run halts before it changes anything.
TEST(CallordRun, NoRecordFileIsWrittenThroughAPlantedLink) {
    SKIP_UNDER_WINE("wine keeps no Unix owner on a Windows file");
    if (geteuid() != 0) GTEST_SKIP() << "links of other accounts need root to be made";
    for (const char* name : {"OPERNAM.OLD", "OPERNAM.NEW"}) {
        for (const bool hard : {false, true}) {
            SCOPED_TRACE(std::string(name) + (hard ? ", a hard link" : ", a symbolic link"));
            ScratchDir dir;
            ScratchDir elsewhere;
            ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
            dir.write("OPERNAM.DAT", kOneGood + kOneBad);
            ASSERT_EQ(chown(dir.file("OPERNAM.DAT").c_str(), kKeeper, kRadio), 0);
            elsewhere.write("ROOT.KEY", "private\n");
            const std::string target = elsewhere.file("ROOT.KEY");
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
            if (hard) {
                ASSERT_EQ(link(target.c_str(), dir.file(name).c_str()), 0);
            } else {
                ASSERT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0);
                ASSERT_EQ(lchown(dir.file(name).c_str(), kOperator, kOperator), 0);
            }
            RunResult r = runWith(dir, 022);
            EXPECT_EQ(elsewhere.read("ROOT.KEY"), "private\n");
            if (std::string(name) == "OPERNAM.OLD") {
                EXPECT_EQ(r.status, 3) << r.err;
                EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
                EXPECT_TRUE(isPlainFile(dir, "OPERNAM.OLD"));
                EXPECT_EQ(dir.read("OPERNAM.OLD"), kOneGood + kOneBad);
            } else {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "Can't open OPERNAM.DAT, halting program\r\n"
                                 "interrupted run, OPERNAM.DAT is whole: rm OPERNAM.NEW, then run again\r\n");
                EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood + kOneBad);
            }
        }
    }
}

// OPERNAM.DAT as a symbolic link is followed only where the link is the
// running account's or belongs to the owner of the file it leads to: a
// link the keeper (or anyone) planted never hands root's files to the
// keeper's OP.BAD, while the keeper's own link to the keeper's own file
// works for root's run and the keeper's.
TEST(CallordRun, InputThroughAnotherAccountsLinkIsNotRead) {
    SKIP_UNDER_WINE("wine keeps no Unix owner on a Windows file");
    if (std::string why; !canRunAsOthers(why)) GTEST_SKIP() << why;
    const struct {
        const char* what;
        int linkOwner, fileOwner;
        bool asRoot, sticky;
        int status;
    } cases[] = {
        {"the keeper's link to root's file, root's run", kKeeper, 0, true, false, 0},
        {"another account's link to root's file, root's run, a sticky folder", kOperator, 0, true, true, 0},
        {"another account's link to the keeper's file, the keeper's run", kOperator, kKeeper, false, true, 0},
        {"the keeper's link to the keeper's file, root's run", kKeeper, kKeeper, true, false, 3},
        {"the keeper's link to the keeper's file, the keeper's run", kKeeper, kKeeper, false, false, 3},
        {"root's own link to root's file, root's run", 0, 0, true, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ScratchDir elsewhere;
        ASSERT_EQ(chown(dir.path().c_str(), c.sticky ? 0 : kKeeper, c.sticky ? 0 : kRadio), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.sticky ? 01777 : 0755), 0);
        ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
        const std::string records = kOneGood + kOneBad;
        elsewhere.write("RECORDS", records);
        ASSERT_EQ(chown(elsewhere.file("RECORDS").c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : kRadio), 0);
        ASSERT_EQ(chmod(elsewhere.file("RECORDS").c_str(), c.fileOwner == 0 ? 0600 : 0644), 0);
        ASSERT_EQ(symlink(elsewhere.file("RECORDS").c_str(), dir.file("OPERNAM.DAT").c_str()), 0);
        ASSERT_EQ(lchown(dir.file("OPERNAM.DAT").c_str(), c.linkOwner, c.linkOwner), 0);
        dir.write("OP.BAD", "an earlier list");
        ASSERT_EQ(chown(dir.file("OP.BAD").c_str(), kKeeper, kRadio), 0);
        ASSERT_EQ(chmod(dir.file("OP.BAD").c_str(), 0666), 0);
        RunResult r = c.asRoot ? runWith(dir, 022) : runWith(dir, 022, kKeeper, kRadio);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(elsewhere.read("RECORDS"), records);
        if (c.status == 0) {
            EXPECT_EQ(r.err, "Can't open OPERNAM.DAT, halting program\r\n");
            EXPECT_EQ(dir.read("OP.BAD"), "an earlier list");
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT"}));
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(dir.read("OP.BAD"), "   1          qa1bc  15-Mar-1992   0\r\n");
            EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneGood);
        }
    }
}

// A folder whose default ACL opens new files to one more account: the new
// OPERNAM.DAT carries the input's ACL or none, and OP.BAD none; neither
// takes the folder's.
TEST(CallordRun, NewFilesTakeNoAclFromTheFolder) {
    SKIP_UNDER_WINE("wine keeps no Windows security descriptor in a POSIX ACL");
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    const std::string folderDefault = faults::defaultAclFor(kOperator);
    const std::string inputAcl = aclBytes({{0x01, 6, kNoId}, {0x02, 4, kKeeper}, {0x04, 0, kNoId},
                                           {0x10, 4, kNoId}, {0x20, 0, kNoId}});
    for (const bool inputHasAcl : {false, true}) {
        SCOPED_TRACE(inputHasAcl ? "an input with an ACL" : "an input without one");
        ScratchDir dir;
        if (setxattr(dir.path().c_str(), "system.posix_acl_default", folderDefault.data(), folderDefault.size(), 0) !=
            0)
            GTEST_SKIP() << "the temporary folder's file system holds no ACL";
        // Written before the default ACL counts: made, then stripped of it.
        dir.write("OPERNAM.DAT", kOneBad + kOneGood);
        const std::string input = dir.file("OPERNAM.DAT");
        ASSERT_EQ(removexattr(input.c_str(), "system.posix_acl_access") == 0 || errno == ENODATA, true);
        ASSERT_EQ(chmod(input.c_str(), 0640), 0);
        if (inputHasAcl) {
            ASSERT_EQ(setxattr(input.c_str(), "system.posix_acl_access", inputAcl.data(), inputAcl.size(), 0), 0);
        }
        RunResult r = runWith(dir, 022);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(aclOf(dir.file("OPERNAM.DAT")), inputHasAcl ? inputAcl : "");
        EXPECT_EQ(aclOf(dir.file("OPERNAM.OLD")), inputHasAcl ? inputAcl : "");
        EXPECT_EQ(aclOf(dir.file("OP.BAD")), "");
        EXPECT_EQ(modeOf(dir, "OPERNAM.DAT"), 0640u);
        EXPECT_EQ(modeOf(dir, "OP.BAD"), inputHasAcl ? 0600u : 0640u);
    }
}

// An OPERNAM.DAT that may not be renamed (immutable): the line names the
// rename and its error, the new file is removed, the input keeps its name.
TEST(CallordRun, ImmutableInputSaysTheRenameFailed) {
    SKIP_UNDER_WINE("a Windows file has no immutable flag");
    ScratchDir dir;
    dir.write("OPERNAM.DAT", kOneBad + kOneGood);
    const std::string q = harness::shellQuoted(dir.file("OPERNAM.DAT"));
    if (std::system(("chattr +i " + q + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the immutable flag needs root, chattr (Debian package e2fsprogs) and a file system that has it";
    RunResult r = runCallord(dir, "");
    ASSERT_EQ(std::system(("chattr -i " + q).c_str()), 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "rename of OPERNAM.DAT to OPERNAM.OLD failed (Operation not permitted), halting program: "
              "OPERNAM.DAT is untouched\r\n");
    EXPECT_EQ(dir.read("OPERNAM.DAT"), kOneBad + kOneGood);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OP.BAD", "OPERNAM.DAT"}));
}

// A whole run on a FAT file system, mounted from an image through FUSE: no
// hard links, no modes, owners or ACLs. The files are those of a run on the
// scratch folder's own file system. fusefat ends with status 0 also when it
// mounted nothing (no /dev/fuse, as in a package build's chroot): the mount
// is there when the folder's device is not its parent's.
TEST(CallordRun, RunsWholeOnAFatFileSystem) {
    const std::string fusefat = harness::toolPath("fusefat"), mkfs = harness::toolPath("mkfs.fat"),
                      fusermount = harness::toolPath("fusermount");
    if (fusefat.empty() || mkfs.empty() || fusermount.empty())
        GTEST_SKIP() << "fusefat, fusermount or mkfs.fat is missing (Debian packages fusefat, fuse, dosfstools)";
    const std::string input = kOneBad + repeat(kOneGood, 300) + record("QB2CD", "01/Feb/2025") + kOneBad;
    ScratchDir native;
    native.write("OPERNAM.DAT", input);
    native.write("OPERNAM.OLD", "an earlier back-up");
    const RunResult expected = runCallord(native, "");
    ASSERT_EQ(expected.status, 3);

    ScratchDir dir;
    const std::string image = dir.file("station.img");
    const std::string mount = dir.file("station");
    ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
    const std::string q = harness::shellQuoted(image), m = harness::shellQuoted(mount);
    ASSERT_EQ(std::system((harness::shellQuoted(mkfs) + " -C " + q + " 2048 >/dev/null").c_str()), 0);
    std::string said = harness::commandOutput(harness::shellQuoted(fusefat) + " -o rw+ " + q + " " + m + " 2>&1");
    struct stat folder{}, parent{};
    ASSERT_EQ(stat(dir.path().c_str(), &parent), 0);
    ASSERT_EQ(stat(mount.c_str(), &folder), 0);
    if (folder.st_dev == parent.st_dev) {
        // Its last line says why; those before tell the image's layout.
        while (!said.empty() && said.back() == '\n') said.pop_back();
        said.erase(0, said.rfind('\n') + 1);
        GTEST_SKIP() << "fusefat mounted nothing (no /dev/fuse, or no right to use it): "
                     << (said.empty() ? "it said nothing" : said);
    }
    {
        harness::RunResult r;
        const std::string station = mount;
        std::ofstream(station + "/OPERNAM.DAT", std::ios::binary) << input;
        std::ofstream(station + "/OPERNAM.OLD", std::ios::binary) << "an earlier back-up";
        r = harness::runProgram(harness::programPath("callord"), station);
        EXPECT_EQ(r.status, expected.status) << r.err;
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.err, expected.err);
        EXPECT_EQ(harness::readFiles(station), harness::readFiles(native.path()));
    }
    EXPECT_EQ(std::system((harness::shellQuoted(fusermount) + " -u " + m).c_str()), 0);
}

// Standard output and standard error on one file that is no terminal, as
// in "callord >log 2>&1": each failure line stands where it happened among
// the progress lines.
TEST(CallordRun, OneFileForBothStreamsKeepsTheirOrder) {
    SKIP_UNDER_EMULATOR("the shell that points both streams at one file cannot start the target's callord");
    const std::string hundredKept = kOneBad + repeat(kOneGood, 100);
    const struct {
        const char* what;
        bool (*setUp)(const ScratchDir&);  // false: the case cannot be set up here
        int status;
        std::string console;
    } cases[] = {
        {"a halt after the progress lines",
         [](const ScratchDir& d) {
             mkdir(d.file("OPERNAM.OLD").c_str(), 0755);
             d.write("OPERNAM.OLD/KEEP", "x");
             return true;
         },
         0,
         kCallordOpening + "100 valid records read\r100 records read\r\nsorting...\r\n" +
             "delete of OPERNAM.OLD failed (Is a directory)\r\n" +
             "Can't rename OPERNAM.DAT to OPERNAM.OLD, halting program\r\n"},
        {"a failed write between them", [](const ScratchDir& d) { return d.makeDevice("OP.BAD", "/dev/full"); },
         255,
         kCallordOpening + "100 valid records read\r" + "write to OP.BAD failed\r\n" + kBadListHalt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("OPERNAM.DAT", hundredKept);
        if (!c.setUp(dir)) {
            std::cout << "skipped \"" << c.what << "\": a device node needs root to be made\n";
            continue;
        }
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
